/*
 * Keeps callbacks that are scheduled on the main run loop, which both creates and removes them.
 * fire runs the callback and invalidates a one-shot timer, and invalidate unregisters a timer only
 * once.
 */
#include "platform/foundation/Timer.h"

#include "platform/foundation/RunLoop.h"

namespace zindle {

Timer::Timer(Badge<RunLoop>, double interval, bool repeats, Callback callback, double fireDate,
             uint64_t sequence)
    : interval_(interval), repeats_(repeats), callback_(std::move(callback)), fireDate_(fireDate),
      sequence_(sequence) {}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Callback callback) {
    return RunLoop::main().addTimer({}, interval, repeats, std::move(callback));
}

void Timer::invalidate() {
    if (!valid_) {
        return;
    }
    valid_ = false;
    RunLoop::main().removeTimer({}, this);
}

void Timer::fire() {
    if (!valid_) {
        return;
    }
    // Holds a reference so the timer outlives its callback and the invalidate below, even if the
    // run loop lets go of its own.
    auto self = shared_from_this();
    // Copy: the callback may invalidate the timer or replace it.
    Callback callback = callback_;
    if (callback) {
        firing_ = true;
        callback(*this);
        firing_ = false;
    }
    if (!repeats_) {
        invalidate();
    }
}

} // namespace zindle
