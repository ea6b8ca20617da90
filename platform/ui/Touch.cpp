/*
 * Records a touch's screen positions and maps them into view coordinates, trying the given view,
 * then the touch's window, and otherwise returning the screen point unchanged.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace zindle {

// Previous and current location start equal, so a touch that has not moved yet reports no movement
// between them.
Touch::Touch(Point screenLocation, double timestamp, int tapCount)
    : location_(screenLocation), previous_(screenLocation), timestamp_(timestamp),
      tapCount_(tapCount) {}

namespace {

// A point on screen in a view's coordinates; with no view, in the touch's window's.
Point locate(Point screen, const View* view, const std::shared_ptr<Window>& window) {
    if (view) {
        return view->convertPointFromScreen(screen);
    }
    return window ? window->convertPointFromScreen(screen) : screen;
}

} // namespace

Point Touch::locationInView(const View* view) const {
    return locate(location_, view, window());
}

Point Touch::previousLocationInView(const View* view) const {
    return locate(previous_, view, window());
}

void Touch::moveTo(Point screenLocation, double timestamp) {
    // Saved before overwriting, so previous always trails current by exactly one move.
    previous_ = location_;
    location_ = screenLocation;
    timestamp_ = timestamp;
}

void Touch::setView(const std::shared_ptr<View>& view, const std::shared_ptr<Window>& window) {
    view_ = view;
    window_ = window;
}

} // namespace zindle
