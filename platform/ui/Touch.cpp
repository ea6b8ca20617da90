#include "platform/ui/Touch.h"

#include "platform/ui/View.h"

namespace zindle {

Touch::Touch(Point screenLocation, double timestamp, int tapCount)
    : location_(screenLocation), previous_(screenLocation), timestamp_(timestamp),
      tapCount_(tapCount) {}

Point Touch::locationInView(const View* view) const {
    return view ? view->convertPointFromScreen(location_) : location_;
}

Point Touch::previousLocationInView(const View* view) const {
    return view ? view->convertPointFromScreen(previous_) : previous_;
}

void Touch::moveTo(Point screenLocation, double timestamp) {
    previous_ = location_;
    location_ = screenLocation;
    timestamp_ = timestamp;
}

void Touch::setView(const std::shared_ptr<View>& view, const std::shared_ptr<Window>& window) {
    view_ = view;
    window_ = window;
}

} // namespace zindle
