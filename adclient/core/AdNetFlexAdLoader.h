#pragma once
// AdNetFlexAdLoader: a flex ad as the ad that owns it sees it. The flex ad itself (its assets,
// views and animations) lives in the rendering layer above this one, so the ad is handed a
// Maker that makes one from the answer's markup; the ad stores what the maker gives back and
// only then starts it, so an outcome reported at once finds the flex ad in place.
//
//   ad->setFlexAdMaker(AdNetFlexAd::maker());           // the controller, before request()
//   ...
//   flexAd_ = maker(markup, weakSelf, appDelegate, Rect(0, 0, 320, 48));
//   flexAd_->buildFlexAd();   // reports through AdNetFlexAdDelegate, perhaps before returning

#include "adclient/core/AdNetDelegate.h"
#include "adclient/core/AdNetFlexAdDelegate.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>

namespace zindle {

class AdNetFlexAdLoader {
public:
    // Makes a flex ad for the markup dictionary, reporting to delegate, asking adNetDelegate
    // for its default colours, its root view of the given frame. Nothing starts yet; none
    // when no flex ad can be made.
    using Maker = std::function<std::shared_ptr<AdNetFlexAdLoader>(
        const Value& markup, std::weak_ptr<AdNetFlexAdDelegate> delegate,
        std::weak_ptr<AdNetDelegate> adNetDelegate, const Rect& frame)>;

    virtual ~AdNetFlexAdLoader() = default;

    // Reads the markup and starts the asset downloads; called once.
    virtual void buildFlexAd() = 0;
};

} // namespace zindle
