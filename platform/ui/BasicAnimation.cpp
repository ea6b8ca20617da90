/*
 * Writes into a layer state, at a given time, a property blended between the from and to values,
 * each falling back to the value underneath.
 */
#include "platform/ui/BasicAnimation.h"

namespace zindle {

void BasicAnimation::apply(LayerState& state, double time) const {
    auto progress = progressAt(time);
    // Outside the animation's active time no progress is given and the state is left as it is.
    if (!progress) {
        return;
    }
    AnimationValue underneath = state.get(keyPath());
    const AnimationValue& from = hasValue(from_) ? from_ : underneath;
    const AnimationValue& to = hasValue(to_) ? to_ : underneath;
    state.set(keyPath(), interpolate(from, to, *progress));
}

} // namespace zindle
