#pragma once
// Timer: a one-shot or repeating callback on the main run loop. The run loop keeps a
// scheduled timer alive until it is invalidated (a one-shot timer invalidates itself after
// firing), so dropping the shared_ptr does not stop it: hold one that belongs to an object
// in a ScopedTimer, which invalidates it when dropped. A timer made with a weak target does
// nothing once its target is gone.
//
//   auto t = Timer::scheduled(0.1, true, [](Timer&) { tick(); });
//   auto t = Timer::scheduled(0.1, weakSelf, &BallView::onTick, true);

#include "platform/foundation/Badge.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace zindle {

class RunLoop;

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Callback callback);

    template <class T>
    static std::shared_ptr<Timer> scheduled(double interval, std::weak_ptr<T> target,
                                            void (T::*method)(Timer&), bool repeats) {
        return scheduled(interval, repeats, [target, method](Timer& timer) {
            if (auto strong = target.lock()) {
                ((*strong).*method)(timer);
            }
        });
    }

    void invalidate();
    bool isValid() const { return valid_; }
    double fireDate() const { return fireDate_; }
    double timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }
    // Fires at once, out of schedule; a one-shot timer is invalidated afterwards.
    void fire();

    // Made and scheduled by RunLoop only.
    Timer(Badge<RunLoop>, double interval, bool repeats, Callback callback, double fireDate,
          uint64_t sequence);
    uint64_t sequence(Badge<RunLoop>) const { return sequence_; }
    bool isFiring(Badge<RunLoop>) const { return firing_; }
    void setFireDate(Badge<RunLoop>, double date) { fireDate_ = date; }

private:
    double interval_;
    bool repeats_;
    Callback callback_;
    double fireDate_;
    uint64_t sequence_;
    bool valid_ = true;
    bool firing_ = false; // inside its own callback: a nested loop turn must not fire it again
};

} // namespace zindle
