/*
 * Implements the timing arithmetic of Animation. From a time since start it finds the position
 * within one cycle, taking speed, offset, repeats, autoreverse and fill mode into account.
 * progressAt then turns that position into a fraction shaped by the timing function.
 */
#include "platform/ui/Animation.h"

#include <cmath>
#include <limits>

namespace zindle {

double Animation::effectiveDuration() const {
    return duration_ > 0 ? duration_ : 0.25;
}

double Animation::activeDuration() const {
    double cycle = effectiveDuration() * (autoreverses_ ? 2 : 1);
    // A repeat count of zero or less counts as one cycle.
    double repeats = repeatCount_ > 0 ? repeatCount_ : 1;
    if (std::isinf(repeats)) {
        return std::numeric_limits<double>::infinity();
    }
    return cycle * repeats;
}

double Animation::endTime() const {
    // With a speed of zero, local time never advances, so the animation never ends.
    if (speed_ == 0) {
        return std::numeric_limits<double>::infinity();
    }
    return beginTime_ + activeDuration() / std::fabs(speed_);
}

std::optional<double> Animation::cycleTimeAt(double time) const {
    const double duration = effectiveDuration();
    const double cycle = duration * (autoreverses_ ? 2 : 1);
    const double active = activeDuration();
    const bool fillsBackwards = fillMode_ == FillMode::Backwards || fillMode_ == FillMode::Both;
    const bool fillsForwards = fillMode_ == FillMode::Forwards || fillMode_ == FillMode::Both;

    double elapsed = (time - beginTime_) * std::fabs(speed_);
    // Written as a negation so that NaN also lands here.
    if (!(elapsed >= 0)) {
        if (!fillsBackwards) {
            return std::nullopt;
        }
        elapsed = 0;
    }
    double local;
    if (elapsed >= active) {
        if (!fillsForwards) {
            return std::nullopt;
        }
        // Hold the final state: the end of the last (possibly partial) cycle.
        local = std::fmod(active, cycle);
        if (local == 0) {
            local = cycle;
        }
    } else {
        local = elapsed + timeOffset_;
        // The offset time wraps within the active span, so a large offset cannot run past the
        // repeats.
        if (std::isfinite(active) && active > 0) {
            local = std::fmod(local, active);
            if (local < 0) {
                local += active;
            }
        }
        local = std::fmod(local, cycle);
    }
    if (speed_ < 0) {
        // A negative speed plays each cycle backward.
        local = cycle - local;
    }
    if (autoreverses_ && local > duration) {
        // The second half of an autoreverse cycle mirrors the first. Example: duration 1, local
        // 1.3 becomes 0.7.
        local = 2 * duration - local;
    }
    return std::fmin(std::fmax(local, 0.0), duration);
}

std::optional<double> Animation::progressAt(double time) const {
    auto local = cycleTimeAt(time);
    if (!local) {
        return std::nullopt;
    }
    double fraction = *local / effectiveDuration();
    return timingFunction_ ? timingFunction_->evaluate(fraction) : fraction;
}

} // namespace zindle
