#pragma once
// Event: one touch event as delivered to responders. allTouches() lists every finger on the
// screen at that moment (in the order they landed), including those that change now.

#include "platform/ui/Responder.h"

#include <memory>

namespace zindle {

class View;

class Event {
public:
    Event(TouchSet allTouches, double timestamp)
        : touches_(std::move(allTouches)), timestamp_(timestamp) {}

    const TouchSet& allTouches() const { return touches_; }
    TouchSet touchesForView(const View* view) const;
    double timestamp() const { return timestamp_; }

private:
    TouchSet touches_;
    double timestamp_;
};

} // namespace zindle
