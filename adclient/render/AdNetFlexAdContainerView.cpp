/*
 * The root view of a flex ad. On its first draw it records the time and sends viewDidAppear down
 * its whole tree, optionally inside one transaction; on every draw it asks its ad to load the
 * accounting pixel. Touches count only inside the touchable area and only after the initial ignore
 * time has passed since that first draw. A touch that ends inside records itself, gathers every
 * tagged subview's interaction history, and reports a click to the controller with that data.
 */
#include "adclient/render/AdNetFlexAdContainerView.h"

#include "platform/ui/Touch.h"
#include "platform/ui/Transaction.h"

namespace zindle {

AdNetFlexAdContainerView::AdNetFlexAdContainerView(const Rect& frame) : AdNetSingleAdView(frame) {
    setHoldsAdWeakly();
    setOpaque(true);
    // Markup may place views anywhere: the ad paints its banner and nothing of the app.
    setClipsToBounds(true);
    state_.uiTag = kDefaultUiTag;
    // The touchable area starts as the whole bounds until the flex ad sets it from the markup.
    touchableArea_ = bounds();
}

void AdNetFlexAdContainerView::describe(
    std::vector<std::pair<std::string, Value>>& properties) const {
    AdNetSingleAdView::describe(properties);
    const Rect area = touchableArea_;
    properties.emplace_back(
        "touchableArea", Value::array({Value::number(area.x()), Value::number(area.y()),
                                       Value::number(area.width()), Value::number(area.height())}));
    properties.emplace_back("initialTouchIgnoreDuration",
                            Value::number(initialTouchIgnoreDuration_));
    properties.emplace_back("firstRendered", Value::boolean(dateOfFirstRender_.has_value()));
    properties.emplace_back("uiTag", state_.uiTag ? Value::string(*state_.uiTag) : Value::null());
}

double AdNetFlexAdContainerView::timeIntervalSinceFirstRender() const {
    // timeIntervalSinceNow is negative for a past date, so negating it gives the elapsed seconds;
    // before the first draw the result is 0.
    return dateOfFirstRender_ ? -dateOfFirstRender_->timeIntervalSinceNow() : 0.0;
}

void AdNetFlexAdContainerView::drawRect(Context&, const Rect&) {
    if (!dateOfFirstRender_) {
        dateOfFirstRender_ = Date::now();
        // Inside one transaction, the animations started by every viewDidAppear begin together.
        const bool inTransaction = useCATransaction_;
        if (inTransaction) {
            Transaction::begin();
        }
        recursivelySendViewDidAppearToView(*this);
        if (inTransaction) {
            Transaction::commit();
        }
    }
    // This runs on every draw, not only the first.
    if (auto theAd = ad()) {
        theAd->loadAccountingPixel();
    }
}

// The walk is depth-first with each view before its children, starting with the container, whose
// own viewDidAppear starts its animation.
void AdNetFlexAdContainerView::recursivelySendViewDidAppearToView(View& view) {
    if (auto* flexView = dynamic_cast<AdNetFlexAdViewProtocol*>(&view)) {
        flexView->viewDidAppear();
    }
    // A copy: a view's appearance may change the subviews of its parent.
    const auto subviews = view.subviews();
    for (const auto& subview : subviews) {
        recursivelySendViewDidAppearToView(*subview);
    }
}

void AdNetFlexAdContainerView::recursivelyGatherUserInteractionHistoryFromView(const View& view) {
    if (const auto* flexView = dynamic_cast<const AdNetFlexAdViewProtocol*>(&view)) {
        const Value history = flexView->userInteractionHistory();
        const auto& tag = flexView->uiTag();
        if (!history.isNone() && tag) {
            // A later view with the same tag replaces an earlier one, in its place.
            bool replaced = false;
            for (auto& entry : gatheredUserInteractionHistory_) {
                if (entry.first == *tag) {
                    entry.second = history;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) {
                gatheredUserInteractionHistory_.emplace_back(*tag, history);
            }
        }
    }
    for (const auto& subview : view.subviews()) {
        recursivelyGatherUserInteractionHistoryFromView(*subview);
    }
}

void AdNetFlexAdContainerView::click() {
    // The controller may drop this view while it handles the click.
    const auto self = std::dynamic_pointer_cast<AdNetSingleAdView>(weak_from_this().lock());
    gatheredUserInteractionHistory_.clear();
    // Space is reserved for one entry per direct subview plus the container; deeper views may grow
    // the list further.
    gatheredUserInteractionHistory_.reserve(subviews().size() + 1);
    recursivelyGatherUserInteractionHistoryFromView(*this);
    const Value data =
        Value::dictionary({{"interactions", Value::dictionary(gatheredUserInteractionHistory_)}});
    // The list is cleared again so no history outlives the click that gathered it.
    gatheredUserInteractionHistory_.clear();
    if (auto handler = controller()) {
        handler->click(self, data);
    }
}

bool AdNetFlexAdContainerView::touchIsInSelf(const Touch& touch) const {
    // The elapsed time must strictly exceed the ignore time. With an ignore time of 0, a view not
    // yet drawn has elapsed time 0, and 0 > 0 is false, so its touches are ignored.
    return touchableArea_.contains(touch.locationInView(this)) &&
           timeIntervalSinceFirstRender() > static_cast<double>(initialTouchIgnoreDuration_);
}

void AdNetFlexAdContainerView::touchesBegan(const TouchSet& touches, const Event&) {
    // Only the first touch of the set is considered.
    if (touches.empty() || !touches.front() || !touchIsInSelf(*touches.front())) {
        return;
    }
    setTouched(true);
    AdNetFlexAdViewProtocol::recordTouch(touches, false, *this, timeIntervalSinceFirstRender(),
                                         state_);
}

void AdNetFlexAdContainerView::touchesMoved(const TouchSet& touches, const Event&) {
    if (touches.empty() || !touches.front()) {
        return;
    }
    // The view stays highlighted only while the touch remains inside the touchable area.
    setTouched(touchIsInSelf(*touches.front()));
}

void AdNetFlexAdContainerView::touchesEnded(const TouchSet& touches, const Event&) {
    // The highlight is cleared first, even when the touch ends outside and causes no click.
    setTouched(false);
    if (touches.empty() || !touches.front() || !touchIsInSelf(*touches.front())) {
        return;
    }
    AdNetFlexAdViewProtocol::recordTouch(touches, true, *this, timeIntervalSinceFirstRender(),
                                         state_);
    click();
}

void AdNetFlexAdContainerView::touchesCancelled(const TouchSet&, const Event&) {
    setTouched(false);
}

void AdNetFlexAdContainerView::viewDidAppear() {
    startAnimation(*this, state_.animation);
}

} // namespace zindle
