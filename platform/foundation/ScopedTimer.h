#pragma once
// ScopedTimer: holds a scheduled Timer and invalidates it when dropped or replaced, so a
// timer that belongs to an object stops with it (a plain shared_ptr<Timer> does not: the
// run loop keeps a scheduled timer alive until it is invalidated or, for a one-shot timer,
// has fired). Move-only.
//
//   ScopedTimer refresh_;
//   refresh_ = Timer::scheduled(60, weakSelf, &AdView::refresh, false);
//   refresh_.reset();               // stops it now; so does dropping the holder

#include "platform/foundation/Timer.h"

#include <memory>

namespace zindle {

class ScopedTimer {
public:
    ScopedTimer() = default;
    ScopedTimer(std::shared_ptr<Timer> timer) : timer_(std::move(timer)) {}
    ~ScopedTimer() { reset(); }
    ScopedTimer(ScopedTimer&& other) noexcept = default;
    ScopedTimer& operator=(ScopedTimer&& other) noexcept {
        if (this != &other) {
            reset();
            timer_ = std::move(other.timer_);
        }
        return *this;
    }
    ScopedTimer& operator=(std::shared_ptr<Timer> timer) {
        if (timer != timer_) {
            reset();
            timer_ = std::move(timer);
        }
        return *this;
    }
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;

    // Invalidates the timer (if any) and lets it go.
    void reset() {
        if (auto timer = std::move(timer_)) {
            timer->invalidate();
        }
    }
    // Holds a timer that has not been invalidated (a fired one-shot timer no longer is).
    bool isValid() const { return timer_ && timer_->isValid(); }
    explicit operator bool() const { return isValid(); }
    Timer* get() const { return timer_.get(); }
    const std::shared_ptr<Timer>& timer() const { return timer_; }
    Timer* operator->() const { return timer_.get(); }

private:
    std::shared_ptr<Timer> timer_;
};

} // namespace zindle
