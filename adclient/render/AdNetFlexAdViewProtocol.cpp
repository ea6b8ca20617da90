/*
 * Implements the shared helpers of the flex view protocol: starting a view's animation on its
 * layer, reading the time since the container's first drawing, appending touch records to a view's
 * State, and turning those records into the history dictionary that a click gathers. The helpers
 * are static and work only on the State the calling view passes in, so each view keeps its own
 * records.
 */
#include "adclient/render/AdNetFlexAdViewProtocol.h"

#include "adclient/render/AdNetFlexAdContainerView.h"
#include "adclient/render/AdNetSingleAdView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace zindle {

void AdNetFlexAdViewProtocol::startAnimation(View& view,
                                             const std::shared_ptr<Animation>& animation) {
    if (animation) {
        view.layer()->addAnimation(animation);
    }
}

double AdNetFlexAdViewProtocol::timeSinceFirstRender(const State& state) {
    // The container is held weakly; once it has gone, records are timed at 0.
    const auto container = state.containerView.lock();
    return container ? container->timeIntervalSinceFirstRender() : 0.0;
}

void AdNetFlexAdViewProtocol::recordTouch(const TouchSet& touches, bool isTouchEnd,
                                          const View& view, double time, State& state) {
    // Only the first touch of the set is recorded; an empty set or a null first entry records
    // nothing.
    if (touches.empty() || !touches.front()) {
        return;
    }
    // The list is moved out and the result assigned back, so the first touch creates the list and
    // later ones extend it without a copy.
    state.storedTouches = AdNetSingleAdView::recordTouch(
        *touches.front(), isTouchEnd, view, time,
        std::move(state.storedTouches).value_or(std::vector<std::string>()));
}

Value AdNetFlexAdViewProtocol::touchHistory(const State& state) {
    if (!state.storedTouches) {
        return Value();
    }
    std::vector<Value> records;
    records.reserve(state.storedTouches->size());
    for (const auto& record : *state.storedTouches) {
        records.push_back(Value::string(record));
    }
    return Value::dictionary({{"touches", Value::array(records)}});
}

} // namespace zindle
