/*
 * Runs a load's idle and deadline timers; whichever fires first cancels both, records the time-out
 * for takeTimedOut and calls the expired action.
 */
#include "platform/web/webkit/WebKitLoadLimits.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zindle {

namespace {

// Seconds to whole milliseconds, rounded up and kept between 1 ms and 1e6 s: 0.0004 s gives 1, and
// 2.5 s gives 2500.
unsigned milliseconds(double seconds) {
    return static_cast<unsigned>(std::ceil(std::clamp(seconds, 0.001, 1e6) * 1000));
}

} // namespace

void WebKitLoadLimits::started() {
    timedOut_ = false;
    restartIdle();
    deadline_.start(milliseconds(deadlineSeconds_), [this] { expire(); });
}

void WebKitLoadLimits::restartIdle() {
    idle_.start(milliseconds(idleSeconds_), [this] { expire(); });
}

void WebKitLoadLimits::progressed() {
    if (idle_.isActive()) {
        restartIdle();
    }
}

void WebKitLoadLimits::ended() {
    idle_.cancel();
    deadline_.cancel();
}

bool WebKitLoadLimits::takeTimedOut() {
    return std::exchange(timedOut_, false);
}

void WebKitLoadLimits::expire() {
    ended();
    timedOut_ = true;
    if (expired_) {
        expired_();
    }
}

} // namespace zindle
