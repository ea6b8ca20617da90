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
// the views from back to front. A view description names its kind in "t" ("l" label, "i"
// image, "bg" gradient, "p" pages, "P" plain box), its frame in "f" and its background colour
// in "bgc"; "cav" makes it the view that pulses on a click, "a" and "ag" are its animations
// and "ut" the tag of its interaction history. An animation description names its kind in
// "t" ("B" basic, "K" keyframe) and carries the media timing keys.
//
// The class also holds the readers of single markup values: rectangles, points, sizes,
// colours, 2-D and 3-D transforms (arrays of numbers), floats, integers and booleans (numbers
// or strings), timing functions and fill modes (short string codes), and animation values of
// a type code. Every reader takes the raw markup value (none when the key is missing) and a
// default, and never fails: whatever it cannot read gives the default, whole.
//
//   Rect frame = AdNetFlexAd::rectWithValue(description["f"], Rect());
//   float delay = AdNetFlexAd::floatWithValue(description["d"], 0.0f);
//
// Markup comes from outside, so numbers are made safe before they reach geometry, drawing or
// integer conversions: a NaN counts as unreadable, and infinities and magnitudes beyond
// kNumberLimit are saturated to +-kNumberLimit (floats) or to the integer range (integers).
// Assets load over http and https only, at most kMaximumAssetCount of them, of at most
// kMaximumAssetBytes together, whose pictures hold at most kMaximumPixels pixels together;
// paged views nest at most kMaximumPageNesting deep. Each downloaded asset is decoded on the
// background task as it arrives (its bytes are let go then); one that is no picture, or over
// a decoding bound of Image, fails alone: its image views are left out.

#include "adclient/core/AdNetDelegate.h"
#include "adclient/core/AdNetFlexAdDelegate.h"
#include "adclient/core/AdNetFlexAdLoader.h"
#include "adclient/core/AdNetURLDownload.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/AnimationValue.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/TimingFunction.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

class AdNetFlexAdContainerView;
class AdNetGradientView;
class AdNetImageView;
class AdNetLabelView;
class AdNetPagingScrollView;
class AdNetPlainView;

class AdNetFlexAd : public AdNetFlexAdLoader, public std::enable_shared_from_this<AdNetFlexAd> {
    struct Token {};

public:
    static constexpr const char* kErrorDomain = "kAdNetFlexAdErrorDomain";
    // "$" is present but no dictionary.
    static constexpr long kErrorMalformedAssets = -1;
    // The assets' pictures hold more pixels, together, than kMaximumPixels.
    static constexpr long kErrorTooManyPixels = -2;
    // Asset entries beyond this many are skipped, like entries without a usable URL.
    static constexpr size_t kMaximumAssetCount = 16;
    // The pixels that the pictures of one ad's assets may hold together (64 MiB decoded), as
    // their headers declare them; an ad whose assets declare more fails as soon as the one
    // that goes over has arrived, as if it could not be fetched. Bytes that are no picture the
    // decoder takes count nothing (they decode to no picture).
    static constexpr int64_t kMaximumPixels = int64_t(16) * 1024 * 1024;
    // The bytes one ad's asset downloads may receive together, pictures or not; a download
    // that would go over fails, and the ad with it.
    static constexpr size_t kMaximumAssetBytes = 8 * 1024 * 1024;
    // A paged view inside this many others yields no view, so no markup exhausts the stack.
    static constexpr int kMaximumPageNesting = 4;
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
    // The callbacks of the asset downloads.
    void downloadDidSucceed(const std::shared_ptr<AdNetURLDownload>& download);
    void downloadDidFail(const std::shared_ptr<AdNetURLDownload>& download);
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
    const std::set<std::shared_ptr<AdNetURLDownload>>& downloads() const { return downloads_; }
    // Asset bytes given in place of downloads (setAssets), by asset name, until the views are
    // built. Downloaded assets are decoded as they arrive and are not kept here.
    const std::map<std::string, std::vector<uint8_t>>& assets() const { return assets_; }
    void setAssets(std::map<std::string, std::vector<uint8_t>> assets) {
        assets_ = std::move(assets);
        decodedImages_.clear();
    }
    // Whether the asset of the name has arrived and been decoded (to a picture or none), or
    // was given; until the views are built.
    bool hasAsset(const std::string& name) const {
        return decodedImages_.count(name) != 0 || assets_.count(name) != 0;
    }
    // Whether the delegate has heard the outcome.
    bool hasFinished() const { return finished_; }

    // The colours the views default to: the app's answer to the operation of the same name,
    // or white, white and (0.443, 0.514, 0.631). Fixed for the process by the first use.
    Color primaryTextColor() const;
    Color secondaryTextColor() const;
    Color adBackgroundColor() const;
    static void resetDefaultColorsForTesting();

    // Views of an array of view descriptions, in order, skipping those that yield none.
    std::vector<std::shared_ptr<View>> viewsFromArray(const Value& array);
    // The factories; none when the description yields no view.
    std::shared_ptr<AdNetLabelView> labelFromDictionary(const Value& description,
                                                        const Rect& frame) const;
    std::shared_ptr<AdNetImageView> imageViewFromDictionary(const Value& description,
                                                            const Rect& frame);
    std::shared_ptr<AdNetGradientView> gradientViewFromDictionary(const Value& description,
                                                                  const Rect& frame) const;
    std::shared_ptr<AdNetPagingScrollView> pagesViewFromDictionary(const Value& description,
                                                                   const Rect& frame);
    std::shared_ptr<AdNetPlainView> plainViewFromDictionary(const Value& description,
                                                            const Rect& frame) const;

    // One group of the animation descriptions of a view, with the group properties (none or
    // a dictionary); none when no description yields an animation. By default the group
    // lasts until its last animation ends.
    static std::shared_ptr<AnimationGroup> animationGroupFromArray(const Value& array,
                                                                   const Value& properties);
    static std::shared_ptr<BasicAnimation> basicAnimationFromDictionary(const Value& description);
    static std::shared_ptr<KeyframeAnimation>
    keyframeAnimationFromDictionary(const Value& description);

    // The largest magnitude a float read from markup may have. Far beyond any sensible
    // coordinate, duration or scale, yet small enough that sums and products of a few such
    // numbers stay finite in single precision.
    static constexpr float kNumberLimit = 1.0e9f;

    // Arrays of 4, 2, 2, 4, 6 and 16 numbers (or strings with a numeric beginning); extra
    // elements are ignored; anything short or unreadable gives the default.
    static Rect rectWithValue(const Value& value, Rect defaultValue);
    static Point pointWithValue(const Value& value, Point defaultValue);
    static Size sizeWithValue(const Value& value, Size defaultValue);
    // Red, green, blue, alpha, passed on unchanged. The default may be no colour.
    static std::optional<Color> colorWithValue(const Value& value,
                                               std::optional<Color> defaultValue);
    // a, b, c, d, tx, ty.
    static AffineTransform affineTransformWithValue(const Value& value,
                                                    AffineTransform defaultValue);
    // m11 ... m44, row by row.
    static Transform3D transform3DWithValue(const Value& value, Transform3D defaultValue);

    // A number, or the decimal number at the start of a string (0 when there is none).
    static float floatWithValue(const Value& value, float defaultValue);
    // A number without its fraction, or the decimal integer at the start of a string (0 when
    // there is none); saturated to the range of the result.
    static int64_t integerWithValue(const Value& value, int64_t defaultValue);
    // A non-zero number; a string whose first character after white space, sign and leading
    // zeros is "Y", "y", "T", "t" or 1 to 9.
    static bool boolWithValue(const Value& value, bool defaultValue);

    // Codes "l" linear, "i" ease in, "o" ease out, "io" ease in and out. Anything else gives
    // the function of the default code (linear when that is no code either); never null.
    static std::shared_ptr<const TimingFunction>
    timingFunctionWithValue(const Value& value, std::string_view defaultValue);
    // Codes "r" removed, "f" forwards, "b" backwards, "fb" both. Anything else gives the fill
    // mode of the default code (removed when that is no code either).
    static FillMode fillModeWithValue(const Value& value, std::string_view defaultValue);

    // Gives the default animation value of a value-type code.
    using DefaultValueProvider = AnimationValue (*)(std::string_view valueType);

    // Reads a value of a value-type code: "F" float, "R" rectangle, "P" point, "S" size, "AT"
    // affine transform, "T3" 3-D transform, with the provider's default of that type. Any
    // other code gives no value (an empty AnimationValue). A provider that is missing or
    // answers with another kind counts as the kind's zero (identity for transforms).
    static AnimationValue valueOfType(std::string_view valueType, const Value& value,
                                      DefaultValueProvider defaultValueProvider);
    // The defaults of animations' "from" and "to" values: "F" 0.0 and 1.0; zero rectangles,
    // points and sizes and identity transforms for both; no value for another code.
    static AnimationValue defaultAnimationFromValueWithValueType(std::string_view valueType);
    static AnimationValue defaultAnimationToValueWithValueType(std::string_view valueType);

private:
    // The remembered colour, else the delegate's answer to ask (the fallback when it has none),
    // remembered from then on.
    Color defaultColor(std::optional<Color>& remembered,
                       AdNetDelegateAnswer<Color> (AdNetDelegate::*ask)(),
                       const Color& fallback) const;
    std::vector<std::shared_ptr<View>> viewsFromArray(const Value& array, int pageNesting);
    std::shared_ptr<AdNetPagingScrollView>
    pagesViewFromDictionary(const Value& description, const Rect& frame, int pageNesting);
    // The decoded picture of an asset (decoded once); none when missing or undecodable.
    std::shared_ptr<Image> imageForAsset(const std::string& name);
    // The failure of an ad whose assets declare more than kMaximumPixels pixels, if they do.
    std::optional<Error> pixelBudgetError() const;
    void cancelDownloads();
    // The loading is over: nothing of it is kept but the container.
    void dropLoadingState();

    // Decodes a downloaded asset on the background task and files the picture (or none).
    void decodeAsset(const std::string& name, std::vector<uint8_t> bytes);

    std::map<std::string, std::vector<uint8_t>> assets_;
    std::map<std::string, std::shared_ptr<Image>> decodedImages_;
    // What the downloaded assets' headers declare, together (setAssets' are counted apart).
    int64_t downloadedPixels_ = 0;
    // Bytes left to the asset downloads, shared with each of them.
    std::shared_ptr<size_t> assetBytesLeft_ = std::make_shared<size_t>(kMaximumAssetBytes);
    // Downloaded assets still being decoded: the views wait for them as for downloads.
    size_t pendingDecodes_ = 0;
    std::weak_ptr<AdNetFlexAdDelegate> delegate_;
    std::weak_ptr<AdNetDelegate> adNetDelegate_;
    std::shared_ptr<AdNetFlexAdContainerView> containerView_;
    Value decodedMarkup_;
    std::set<std::shared_ptr<AdNetURLDownload>> downloads_;
    bool started_ = false;
    bool startingDownloads_ = false;
    bool finished_ = false;
};

} // namespace zindle
