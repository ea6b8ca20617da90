#pragma once
// AdNetClickHandler: where an ad view reports a tap. The ad controller implements it; ad views
// hold it weakly (the controller owns the views' ad, the banner owns the views).

#include "platform/foundation/Value.h"

#include <memory>

namespace zindle {

class AdNetSingleAdView;

class AdNetClickHandler {
public:
    virtual ~AdNetClickHandler() = default;

    // The view's ad was clicked without recorded interactions.
    virtual void click(const std::shared_ptr<AdNetSingleAdView>& view) = 0;
    // The view's ad was clicked; data is the click data dictionary ({"interactions": ...}).
    virtual void click(const std::shared_ptr<AdNetSingleAdView>& view, const Value& data) = 0;
};

} // namespace zindle
