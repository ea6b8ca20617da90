#include "platform/ui/KeyframeAnimation.h"

namespace zindle {

AnimationValue KeyframeAnimation::valueAtProgress(double p) const {
    const size_t n = values_.size();
    if (n == 0) {
        return {};
    }
    if (n == 1) {
        return values_[0];
    }
    auto keyTime = [&](size_t i) {
        return keyTimes_.size() == n ? keyTimes_[i] : static_cast<double>(i) / (n - 1);
    };
    if (p <= keyTime(0)) {
        return values_[0];
    }
    // The first step whose end lies beyond p; key times need not increase, so a step that
    // goes backwards or has no length is passed over.
    for (size_t i = 0; i + 1 < n; ++i) {
        double t0 = keyTime(i), t1 = keyTime(i + 1);
        if (p < t1 && t1 > t0) {
            double local = (p - t0) / (t1 - t0);
            if (local < 0) {
                local = 0;
            }
            if (i < timingFunctions_.size() && timingFunctions_[i]) {
                local = timingFunctions_[i]->evaluate(local);
            }
            return interpolate(values_[i], values_[i + 1], local);
        }
    }
    return values_[n - 1];
}

void KeyframeAnimation::apply(LayerState& state, double time) const {
    auto progress = progressAt(time);
    if (!progress || values_.empty()) {
        return;
    }
    state.set(keyPath(), valueAtProgress(*progress));
}

} // namespace zindle
