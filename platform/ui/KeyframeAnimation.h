#pragma once
// KeyframeAnimation: moves one layer property through a list of values. keyTimes (fractions
// of the duration, one per value) say when each value is reached; without them, or when
// their count differs from the values', the values are spaced evenly. timingFunctions,
// one fewer than the values, shape each step; the animation's own timing function shapes
// the whole.

#include "platform/ui/Animation.h"

#include <vector>

namespace zindle {

class KeyframeAnimation : public PropertyAnimation {
public:
    explicit KeyframeAnimation(std::string keyPath = "") : PropertyAnimation(std::move(keyPath)) {}
    static std::shared_ptr<KeyframeAnimation> animationWithKeyPath(std::string keyPath) {
        return std::make_shared<KeyframeAnimation>(std::move(keyPath));
    }

    const std::vector<AnimationValue>& values() const { return values_; }
    void setValues(std::vector<AnimationValue> values) { values_ = std::move(values); }
    const std::vector<double>& keyTimes() const { return keyTimes_; }
    void setKeyTimes(std::vector<double> times) { keyTimes_ = std::move(times); }
    const std::vector<std::shared_ptr<const TimingFunction>>& timingFunctions() const {
        return timingFunctions_;
    }
    void setTimingFunctions(std::vector<std::shared_ptr<const TimingFunction>> functions) {
        timingFunctions_ = std::move(functions);
    }

    std::shared_ptr<Animation> copy() const override {
        return std::make_shared<KeyframeAnimation>(*this);
    }
    void apply(LayerState& state, double time) const override;
    // The value at a progress fraction in [0, 1] (empty when there are no values).
    AnimationValue valueAtProgress(double progress) const;

private:
    std::vector<AnimationValue> values_;
    std::vector<double> keyTimes_;
    std::vector<std::shared_ptr<const TimingFunction>> timingFunctions_;
};

} // namespace zindle
