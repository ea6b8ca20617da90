/*
 * Tracks one touch, the first in each set, from touch-down to lift or cancel. The highlight
 * follows whether the finger is inside the bounds widened by a margin, and the matching control
 * events go to the registered actions. Actions run in the order they were added, each once per
 * send when any of its event bits match. Subclass hooks run before the events of the same step are
 * sent.
 */
#include "platform/ui/Control.h"

#include "platform/ui/Touch.h"

#include <algorithm>

namespace zindle {

namespace {

// How far outside its bounds a lifted finger still counts as inside the control.
constexpr float TouchMargin = 20;

} // namespace

void Control::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    View::describe(properties);
    properties.emplace_back("enabled", Value::boolean(enabled_));
    properties.emplace_back("selected", Value::boolean(selected_));
    properties.emplace_back("highlighted", Value::boolean(highlighted_));
}

void Control::setEnabled(bool enabled) {
    enabled_ = enabled;
    setNeedsDisplay();
}

void Control::setSelected(bool selected) {
    selected_ = selected;
    setNeedsDisplay();
}

// Only a real change redraws, since touchesMoved sets the highlight on every move.
void Control::setHighlighted(bool highlighted) {
    if (highlighted_ != highlighted) {
        highlighted_ = highlighted;
        setNeedsDisplay();
    }
}

// Ids start at 1 and grow by one per call, so an id removes only the action it was given for.
int Control::addAction(Action action, unsigned events) {
    const int id = nextActionId_++;
    actions_.push_back({id, events, std::move(action)});
    return id;
}

void Control::removeAction(int id) {
    std::erase_if(actions_, [id](const Entry& e) { return e.id == id; });
}

void Control::sendActionsForControlEvents(unsigned events) {
    // An action may release the control or change its actions: keep both for the loop.
    auto self = shared_from_this();
    const auto actions = actions_;
    for (const auto& entry : actions) {
        // An entry runs when any bit of its mask is among the events sent, and only once even if
        // several bits match.
        if ((entry.events & events) && entry.action) {
            entry.action(*this);
        }
    }
}

std::shared_ptr<View> Control::hitTest(Point point, const Event* event) {
    // A disabled control answers no hit, neither for itself nor for its subviews.
    if (!enabled_) {
        return nullptr;
    }
    return View::hitTest(point, event);
}

// Example: bounds 0,0,100,40 accept points from -20,-20 to 120,60.
bool Control::isTouchInside(Point point) const {
    const Rect b = bounds();
    return Rect(b.x() - TouchMargin, b.y() - TouchMargin, b.width() + 2 * TouchMargin,
                b.height() + 2 * TouchMargin)
        .contains(point);
}

void Control::touchesBegan(const TouchSet& touches, const Event&) {
    // A touch on a disabled control starts no tracking, so the later moved, ended and cancelled
    // calls return at once.
    if (!enabled_ || touches.empty()) {
        return;
    }
    // Holds the control alive while the hooks and actions run.
    auto self = shared_from_this();
    const Point p = touches.front()->locationInView(this);
    tracking_ = true;
    wasInside_ = true;
    setHighlighted(true);
    beginTracking(p);
    // A touch with a tap count above one also sends TouchDownRepeat together with TouchDown.
    sendActionsForControlEvents(touches.front()->tapCount() > 1
                                    ? ControlEventTouchDown | ControlEventTouchDownRepeat
                                    : ControlEventTouchDown);
}

void Control::touchesMoved(const TouchSet& touches, const Event&) {
    if (!tracking_ || touches.empty()) {
        return;
    }
    auto self = shared_from_this();
    const Point p = touches.front()->locationInView(this);
    const bool inside = isTouchInside(p);
    setHighlighted(inside);
    continueTracking(p, inside);
    unsigned events = inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    // Enter or Exit is added only on the move that crosses the edge. Leaving sends DragOutside
    // with DragExit once, then DragOutside alone.
    if (inside != wasInside_) {
        events |= inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
    }
    wasInside_ = inside;
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchSet& touches, const Event&) {
    if (!tracking_ || touches.empty()) {
        return;
    }
    auto self = shared_from_this();
    const Point p = touches.front()->locationInView(this);
    const bool inside = isTouchInside(p);
    // Tracking ends before endTracking and the actions run, so they already see isTracking() as
    // false.
    tracking_ = false;
    setHighlighted(false);
    endTracking(p, inside);
    sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

// A cancel calls no endTracking hook and sends only TouchCancel.
void Control::touchesCancelled(const TouchSet&, const Event&) {
    if (!tracking_) {
        return;
    }
    auto self = shared_from_this();
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

} // namespace zindle
