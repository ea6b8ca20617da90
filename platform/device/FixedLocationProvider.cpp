/*
 * Reports one fix synchronously from start; a sink without a location callback gets nothing.
 */
#include "platform/device/FixedLocationProvider.h"

namespace zindle {

void FixedLocationProvider::start(Sink sink) {
    if (sink.location) {
        sink.location(Location{latitude_, longitude_, accuracy_, Date::now()});
    }
}

} // namespace zindle
