#pragma once
// AnimationGroup: runs several animations on one layer under a common timing. The group's
// local time is its members' time, so a member's begin time counts from the group's start
// and a member has no effect outside the group's own time.

#include "platform/ui/Animation.h"

#include <vector>

namespace zindle {

class AnimationGroup : public Animation {
public:
    AnimationGroup() = default;
    static std::shared_ptr<AnimationGroup> animation() {
        return std::make_shared<AnimationGroup>();
    }

    const std::vector<std::shared_ptr<Animation>>& animations() const { return animations_; }
    void setAnimations(std::vector<std::shared_ptr<Animation>> animations) {
        animations_ = std::move(animations);
    }

    std::shared_ptr<Animation> copy() const override;
    void apply(LayerState& state, double time) const override;

private:
    std::vector<std::shared_ptr<Animation>> animations_;
};

} // namespace zindle
