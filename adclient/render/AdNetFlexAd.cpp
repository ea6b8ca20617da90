/*
 * A flex ad, kept in a shared_ptr, first reads the markup's container settings and hands its asset
 * list to the loader. The loader's callbacks lead either to assetsDidFinishLoading, which builds
 * the views through the view builder, or to didFailWithError. Both check and set finished_, so the
 * delegate hears exactly one outcome, and both then drop the markup and the assets.
 */
#include "adclient/render/AdNetFlexAd.h"

#include "adclient/render/AdNetFlexAdContainerView.h"
#include "adclient/render/AdNetFlexValueReader.h"

#include <utility>

namespace zindle {

std::shared_ptr<AdNetFlexAd> AdNetFlexAd::create(const Value& markup,
                                                 std::weak_ptr<AdNetFlexAdDelegate> delegate,
                                                 std::weak_ptr<AdNetDelegate> adNetDelegate,
                                                 const Rect& frame) {
    // Token is private, so only create can call the public constructor that make_shared needs, and
    // every flex ad is owned by a shared_ptr, which shared_from_this requires.
    return std::make_shared<AdNetFlexAd>(Token{}, markup, std::move(delegate),
                                         std::move(adNetDelegate), frame);
}

AdNetFlexAd::AdNetFlexAd(Token, const Value& markup, std::weak_ptr<AdNetFlexAdDelegate> delegate,
                         std::weak_ptr<AdNetDelegate> adNetDelegate, const Rect& frame)
    : delegate_(std::move(delegate)),
      containerView_(std::make_shared<AdNetFlexAdContainerView>(frame)),
      loader_(AdNetFlexAssetLoader::create()),
      viewBuilder_(
          containerView_, std::move(adNetDelegate),
          [loader = loader_](const std::string& name) { return loader->imageForAsset(name); }),
      decodedMarkup_(markup) {}

AdNetFlexAd::~AdNetFlexAd() {
    loader_->cancel();
}

AdNetFlexAdLoader::Maker AdNetFlexAd::maker() {
    return [](const Value& markup, std::weak_ptr<AdNetFlexAdDelegate> delegate,
              std::weak_ptr<AdNetDelegate> adNetDelegate,
              const Rect& frame) -> std::shared_ptr<AdNetFlexAdLoader> {
        return create(markup, std::move(delegate), std::move(adNetDelegate), frame);
    };
}

void AdNetFlexAd::buildFlexAd() {
    if (started_) {
        return;
    }
    started_ = true;
    // This reference holds the ad alive even if a delegate callback below drops its last owner.
    auto self = shared_from_this();

    const Value assetList = decodedMarkup_["$"];
    // A missing "$" means no assets; any other non-dictionary value fails at once.
    if (!assetList.isNone() && !assetList.isDictionary()) {
        didFailWithError(Error(kErrorDomain, kErrorMalformedAssets, Value()));
        return;
    }

    // The container's settings come before any download: a download that fails at once
    // ends the loading, and nothing is done after the outcome.
    const Rect area = AdNetFlexValueReader::rectWithValue(decodedMarkup_["ta"], Rect());
    // The touchable area is "ta" only if both sides are at least 44; for example, a 320x30 area
    // falls back to the whole bounds.
    if (area.width() < kMinimumTouchableSide || area.height() < kMinimumTouchableSide) {
        containerView_->setTouchableArea(containerView_->bounds());
    } else {
        containerView_->setTouchableArea(area);
    }
    containerView_->setInitialTouchIgnoreDuration(
        AdNetFlexValueReader::floatWithValue(decodedMarkup_["itid"], 0.0f));
    containerView_->setUseCATransaction(
        AdNetFlexValueReader::boolWithValue(decodedMarkup_["ucat"], true));

    // The callbacks hold the ad weakly, so pending downloads do not keep it alive.
    const std::weak_ptr<AdNetFlexAd> weakSelf = self;
    loader_->load(
        assetList,
        [weakSelf] {
            if (auto ad = weakSelf.lock()) {
                ad->assetsDidFinishLoading();
            }
        },
        [weakSelf](const Error& error) {
            if (auto ad = weakSelf.lock()) {
                ad->didFailWithError(error);
            }
        });
}

void AdNetFlexAd::assetsDidFinishLoading() {
    if (finished_) {
        return;
    }
    auto self = shared_from_this();
    // The pixel-budget check runs before finished_ is set, so didFailWithError still reports the
    // failure.
    if (auto error = loader_->pixelBudgetError()) {
        didFailWithError(*error);
        return;
    }
    // Nothing may report again while the views are built.
    finished_ = true;
    loader_->cancel();
    for (const auto& view : viewBuilder_.viewsFromArray(decodedMarkup_["v"])) {
        containerView_->addSubview(view);
    }
    // The views are already built, so the markup and the assets are no longer needed.
    dropLoadingState();
    if (auto delegate = delegate_.lock()) {
        delegate->flexAdDidLoad(self);
    }
}

void AdNetFlexAd::didFailWithError(const Error& error) {
    if (finished_) {
        return;
    }
    auto self = shared_from_this();
    finished_ = true;
    loader_->cancel();
    dropLoadingState();
    if (auto delegate = delegate_.lock()) {
        delegate->flexAd(self, error);
    }
}

void AdNetFlexAd::dropLoadingState() {
    loader_->dropAssets();
    decodedMarkup_ = Value();
}

} // namespace zindle
