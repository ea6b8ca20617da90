#pragma once
// Touch: one finger on the screen, from the moment it lands until it lifts. It keeps the
// view it first hit: every later phase of the touch goes to that view.

#include "platform/graphics/Geometry.h"

#include <memory>

namespace zindle {

class View;
class Window;

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

class Touch {
public:
    Touch(Point screenLocation, double timestamp, int tapCount);

    TouchPhase phase() const { return phase_; }
    int tapCount() const { return tapCount_; }
    double timestamp() const { return timestamp_; }
    // The view hit when the touch began (none once that view is gone).
    std::shared_ptr<View> view() const { return view_.lock(); }
    std::shared_ptr<Window> window() const { return window_.lock(); }

    // Where the finger is, in the coordinates of the given view (nullptr: its window's).
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    Point locationInView(const std::shared_ptr<View>& view) const {
        return locationInView(view.get());
    }
    Point previousLocationInView(const std::shared_ptr<View>& view) const {
        return previousLocationInView(view.get());
    }
    Point screenLocation() const { return location_; }

    // Used by the application's dispatch.
    void setPhase(TouchPhase phase) { phase_ = phase; }
    void moveTo(Point screenLocation, double timestamp);
    void setView(const std::shared_ptr<View>& view, const std::shared_ptr<Window>& window);

private:
    Point location_;
    Point previous_;
    double timestamp_;
    int tapCount_;
    TouchPhase phase_ = TouchPhase::Began;
    std::weak_ptr<View> view_;
    std::weak_ptr<Window> window_;
};

} // namespace zindle
