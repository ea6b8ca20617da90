#pragma once
// AnimationDelegate: told when a layer animation starts and stops. finished is true when the
// animation ran its whole time, false when it was removed or replaced before that.

#include <memory>

namespace zindle {

class Animation;

class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(const std::shared_ptr<Animation>& animation) {}
    virtual void animationDidStop(const std::shared_ptr<Animation>& animation, bool finished) {}
};

} // namespace zindle
