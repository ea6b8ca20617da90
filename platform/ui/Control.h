#pragma once
// Control: a view that turns touches into actions. Targets register for control events;
// a touch that lands and lifts inside the control sends TouchUpInside, one that lifts
// outside TouchUpOutside; controls with a value send ValueChanged. The sender is passed to
// every action.
//
//   button->addTarget<BallView>(weakSelf, &BallView::switchView, ControlEventTouchUpInside);
//   button->addAction([](Control& sender) { ... }, ControlEventTouchUpInside);

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <vector>

namespace zindle {

enum ControlEvents : unsigned {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchDownRepeat = 1 << 1,
    ControlEventTouchDragInside = 1 << 2,
    ControlEventTouchDragOutside = 1 << 3,
    ControlEventTouchDragEnter = 1 << 4,
    ControlEventTouchDragExit = 1 << 5,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventAllTouchEvents = 0x0FFF,
};

class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    explicit Control(const Rect& frame = Rect()) : View(frame) {}

    std::string className() const override { return "Control"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool isTracking() const { return tracking_; }

    // Adds an action for the events (a mask of ControlEvents); answers an id for removal.
    int addAction(Action action, unsigned events);
    template <class T>
    int addTarget(std::weak_ptr<T> target, void (T::*method)(Control&), unsigned events) {
        return addAction(
            [target, method](Control& sender) {
                if (auto strong = target.lock()) {
                    ((*strong).*method)(sender);
                }
            },
            events);
    }
    void removeAction(int id);
    void removeAllActions() { actions_.clear(); }
    void sendActionsForControlEvents(unsigned events);

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    std::shared_ptr<View> hitTest(Point point, const Event* event) override;

protected:
    // Hooks for subclasses, in the control's coordinates.
    virtual void beginTracking(Point point) {}
    virtual void continueTracking(Point point, bool inside) {}
    virtual void endTracking(Point point, bool inside) {}
    // Whether a finger at the point counts as inside (the bounds, with a margin).
    virtual bool isTouchInside(Point point) const;

private:
    struct Entry {
        int id;
        unsigned events;
        Action action;
    };
    std::vector<Entry> actions_;
    int nextActionId_ = 1;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool wasInside_ = false;
};

} // namespace zindle
