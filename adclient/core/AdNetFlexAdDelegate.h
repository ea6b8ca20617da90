#pragma once
// AdNetFlexAdDelegate: how a flex ad reports the end of its loading. The ad that owns the flex
// ad implements it; the flex ad holds it weakly. Exactly one of the two operations is called
// per flex ad, never while the flex ad is still being made.

#include "platform/foundation/Error.h"

#include <memory>

namespace zindle {

class AdNetFlexAdLoader;

class AdNetFlexAdDelegate {
public:
    virtual ~AdNetFlexAdDelegate() = default;

    // Every asset is in and the views are built inside the flex ad's container view.
    virtual void flexAdDidLoad(const std::shared_ptr<AdNetFlexAdLoader>& flexAd) = 0;
    // The markup was malformed or an asset download failed.
    virtual void flexAd(const std::shared_ptr<AdNetFlexAdLoader>& flexAd, const Error& error) = 0;
};

} // namespace zindle
