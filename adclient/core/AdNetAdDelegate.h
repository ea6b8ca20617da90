#pragma once
// AdNetAdDelegate: how an ad reports to its controller. The controller implements it; the ad
// holds it weakly, so a controller that is gone hears nothing.

#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <optional>
#include <string>

namespace zindle {

class AdNetAd;

class AdNetAdDelegate {
public:
    virtual ~AdNetAdDelegate() = default;

    // The size of a flex ad's frame: the banner's current bounds size.
    virtual Size adSize() = 0;
    // The ad reached state Ready after a load, or state Failed.
    virtual void adDidLoad(const std::shared_ptr<AdNetAd>& ad) = 0;
    virtual void adDidFailToLoad(const std::shared_ptr<AdNetAd>& ad) = 0;
    // A click report came back with a non-empty body: its JSON (none when it did not parse).
    virtual void clickDidSucceed(const std::shared_ptr<AdNetAd>& ad, const Value& response) = 0;
    // A click report failed or came back empty.
    virtual void clickDidFail(const std::shared_ptr<AdNetAd>& ad) = 0;

    // Optional: a search ad was tapped. False when not implemented.
    virtual bool displaySearchWithAd(const std::shared_ptr<AdNetAd>& ad,
                                     const std::optional<std::string>& placeholderText,
                                     const std::optional<std::string>& webpageURL) {
        return false;
    }
};

} // namespace zindle
