#pragma once
// AdNetFlexAd: a flex ad, an ad whose views, pictures and animations are described by the
// "markup" dictionary of the ad server's answer. It downloads the pictures the markup names
// (its assets, all at once), then builds the views and their animations inside its root view,
// an AdNetFlexAdContainerView, and tells its delegate, exactly once, that it loaded or failed.
//
//   auto flexAd = AdNetFlexAd::create(markup, weakAd, appDelegate, Rect(0, 0, 320, 48));
//   flexAd->buildFlexAd();                   // the outcome may come before this returns
//   ...
//   banner->addSubview(flexAd->containerView());
//
// The markup's top level: "$" the assets ({name: {"u": URL}}), "ta" the touchable area, "itid"
// the initial touch ignore time, "ucat" whether the animations start in one transaction, "v"
// the views from back to front. AdNetFlexAssetLoader fetches the assets, AdNetFlexViewBuilder
// builds the views and animations, AdNetFlexValueReader reads single markup values.

#include "adclient/core/AdNetDelegate.h"
#include "adclient/core/AdNetFlexAdDelegate.h"
#include "adclient/core/AdNetFlexAdLoader.h"
#include "adclient/core/AdNetURLDownload.h"
#include "adclient/render/AdNetFlexAssetLoader.h"
#include "adclient/render/AdNetFlexViewBuilder.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zindle {

class AdNetFlexAdContainerView;

class AdNetFlexAd : public AdNetFlexAdLoader, public std::enable_shared_from_this<AdNetFlexAd> {
    struct Token {};

public:
    // The failures the delegate hears of the flex ad's own (the loader's, see there).
    static constexpr const char* kErrorDomain = AdNetFlexAssetLoader::kErrorDomain;
    static constexpr long kErrorMalformedAssets = AdNetFlexAssetLoader::kErrorMalformedAssets;
    static constexpr long kErrorTooManyPixels = AdNetFlexAssetLoader::kErrorTooManyPixels;
    // The touchable area "ta" counts only when both its sides are at least this long.
    static constexpr float kMinimumTouchableSide = 44.0f;

    // A flex ad for the markup, with its (empty) container view of the frame; the delegates
    // are held weakly. Nothing loads until buildFlexAd().
    static std::shared_ptr<AdNetFlexAd> create(const Value& markup,
                                               std::weak_ptr<AdNetFlexAdDelegate> delegate,
                                               std::weak_ptr<AdNetDelegate> adNetDelegate,
                                               const Rect& frame);
    AdNetFlexAd(Token, const Value& markup, std::weak_ptr<AdNetFlexAdDelegate> delegate,
                std::weak_ptr<AdNetDelegate> adNetDelegate, const Rect& frame);
    ~AdNetFlexAd() override;
    AdNetFlexAd(const AdNetFlexAd&) = delete;
    AdNetFlexAd& operator=(const AdNetFlexAd&) = delete;

    // The maker an ad is given, so that it makes flex ads of this class.
    static AdNetFlexAdLoader::Maker maker();

    // Reads the top-level keys and starts the asset downloads; with nothing to download the
    // views are built and success reported at once. Acts only the first time.
    void buildFlexAd() override;
    // Builds the views into the container, drops what loading needed, reports success.
    void assetsDidFinishLoading();
    // Stops every download and reports the failure.
    void didFailWithError(const Error& error);

    const std::shared_ptr<AdNetFlexAdContainerView>& containerView() const {
        return containerView_;
    }
    // The markup, until the views are built.
    const Value& decodedMarkup() const { return decodedMarkup_; }
    // Downloads still under way.
    const std::set<std::shared_ptr<AdNetURLDownload>>& downloads() const {
        return loader_->downloads();
    }
    // Asset bytes given in place of downloads (setAssets), by asset name, until the views are
    // built. Downloaded assets are decoded as they arrive and are not kept here.
    const std::map<std::string, std::vector<uint8_t>>& assets() const { return loader_->assets(); }
    void setAssets(std::map<std::string, std::vector<uint8_t>> assets) {
        loader_->setAssets(std::move(assets));
    }
    // Whether the asset of the name has arrived and been decoded (to a picture or none), or
    // was given; until the views are built.
    bool hasAsset(const std::string& name) const { return loader_->hasAsset(name); }
    // Whether the delegate has heard the outcome.
    bool hasFinished() const { return finished_; }

    // The colours the views default to (see AdNetFlexViewBuilder).
    Color primaryTextColor() const { return viewBuilder_.primaryTextColor(); }
    Color secondaryTextColor() const { return viewBuilder_.secondaryTextColor(); }
    Color adBackgroundColor() const { return viewBuilder_.adBackgroundColor(); }
    static void resetDefaultColorsForTesting() {
        AdNetFlexViewBuilder::resetDefaultColorsForTesting();
    }

    // Views of an array of view descriptions with this ad's assets, for its container.
    std::vector<std::shared_ptr<View>> viewsFromArray(const Value& array) const {
        return viewBuilder_.viewsFromArray(array);
    }

private:
    // The loading is over: nothing of it is kept but the container.
    void dropLoadingState();

    std::weak_ptr<AdNetFlexAdDelegate> delegate_;
    std::shared_ptr<AdNetFlexAdContainerView> containerView_;
    std::shared_ptr<AdNetFlexAssetLoader> loader_;
    AdNetFlexViewBuilder viewBuilder_;
    Value decodedMarkup_;
    bool started_ = false;
    bool finished_ = false;
};

} // namespace zindle
