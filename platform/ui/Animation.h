#pragma once
// Animation: the timing shared by every layer animation. An animation added to a layer
// starts at the moment it is added (or when the enclosing Transaction commits); from there:
//
//   local time = (time since start - beginTime) * speed, shifted by timeOffset
//   one cycle  = duration (twice that with autoreverses); repeatCount cycles in all
//
// Before its begin the animation has no effect unless its fill mode is backwards or both;
// after its end none unless forwards or both. A removed-on-completion animation leaves the
// layer when it ends; its delegate hears animationDidStop.

#include "platform/ui/AnimationDelegate.h"
#include "platform/ui/LayerState.h"
#include "platform/ui/TimingFunction.h"

#include <memory>
#include <optional>
#include <string>

namespace zindle {

enum class FillMode { Removed, Forwards, Backwards, Both };

class Animation : public std::enable_shared_from_this<Animation> {
public:
    virtual ~Animation() = default;

    // A deep copy: a layer keeps its own copy of each animation added to it.
    virtual std::shared_ptr<Animation> copy() const = 0;
    // Applies the animation's effect at a time (seconds since its start) to a state.
    virtual void apply(LayerState& state, double time) const = 0;

    double beginTime() const { return beginTime_; }
    void setBeginTime(double t) { beginTime_ = t; }
    double timeOffset() const { return timeOffset_; }
    void setTimeOffset(double t) { timeOffset_ = t; }
    float repeatCount() const { return repeatCount_; }
    void setRepeatCount(float n) { repeatCount_ = n; }
    // Zero (the default) means 0.25 seconds.
    double duration() const { return duration_; }
    void setDuration(double d) { duration_ = d; }
    bool autoreverses() const { return autoreverses_; }
    void setAutoreverses(bool b) { autoreverses_ = b; }
    float speed() const { return speed_; }
    void setSpeed(float s) { speed_ = s; }
    FillMode fillMode() const { return fillMode_; }
    void setFillMode(FillMode m) { fillMode_ = m; }
    bool isRemovedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool b) { removedOnCompletion_ = b; }
    std::shared_ptr<const TimingFunction> timingFunction() const { return timingFunction_; }
    void setTimingFunction(std::shared_ptr<const TimingFunction> f) {
        timingFunction_ = std::move(f);
    }
    std::shared_ptr<AnimationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AnimationDelegate> d) { delegate_ = std::move(d); }

    // The duration actually used (0 and below, or not a number: 0.25).
    double effectiveDuration() const;
    // Length of all repetitions in local time (infinite for an infinite repeat count).
    double activeDuration() const;
    // When the animation ends, in seconds after its start (infinite when it never does).
    double endTime() const;
    // Time inside one cycle, in [0, duration], at a time since start; none when the
    // animation has no effect then (before or after it with a fill mode that does not hold).
    std::optional<double> cycleTimeAt(double time) const;
    // cycleTimeAt as a fraction of the duration, after the timing function.
    std::optional<double> progressAt(double time) const;

protected:
    Animation() = default;
    Animation(const Animation&) = default;

private:
    double beginTime_ = 0;
    double timeOffset_ = 0;
    float repeatCount_ = 0;
    double duration_ = 0;
    bool autoreverses_ = false;
    float speed_ = 1;
    FillMode fillMode_ = FillMode::Removed;
    bool removedOnCompletion_ = true;
    std::shared_ptr<const TimingFunction> timingFunction_;
    std::weak_ptr<AnimationDelegate> delegate_;
};

// An animation of one layer property, named by its key path.
class PropertyAnimation : public Animation {
public:
    const std::string& keyPath() const { return keyPath_; }
    void setKeyPath(std::string keyPath) { keyPath_ = std::move(keyPath); }

protected:
    explicit PropertyAnimation(std::string keyPath) : keyPath_(std::move(keyPath)) {}
    PropertyAnimation(const PropertyAnimation&) = default;

private:
    std::string keyPath_;
};

} // namespace zindle
