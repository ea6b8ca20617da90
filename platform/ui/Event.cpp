/*
 * Filters the event's touches to those whose view is the given one, compared by pointer, keeping
 * their order.
 */
#include "platform/ui/Event.h"

#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace zindle {

TouchSet Event::touchesForView(const View* view) const {
    TouchSet result;
    for (const auto& touch : touches_) {
        if (touch->view().get() == view) {
            result.push_back(touch);
        }
    }
    return result;
}

} // namespace zindle
