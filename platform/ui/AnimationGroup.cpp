/*
 * Deep-copies a group so it shares no member animations with the original, and applies each member
 * at the group's local time, derived from the group's progress.
 */
#include "platform/ui/AnimationGroup.h"

namespace zindle {

std::shared_ptr<Animation> AnimationGroup::copy() const {
    auto group = std::make_shared<AnimationGroup>(*this);
    for (auto& member : group->animations_) {
        if (member) {
            member = member->copy();
        }
    }
    return group;
}

void AnimationGroup::apply(LayerState& state, double time) const {
    auto progress = progressAt(time);
    if (!progress) {
        return;
    }
    // The group's progress is scaled by its duration, e.g. 0.5 of 4 seconds gives members time 2.
    const double local = *progress * effectiveDuration();
    for (const auto& member : animations_) {
        if (member) {
            member->apply(state, local);
        }
    }
}

} // namespace zindle
