#pragma once
// BasicAnimation: moves one layer property from a value to another. A missing from value
// starts at the property's value underneath; a missing to value ends there.
//
//   auto fade = BasicAnimation::animationWithKeyPath("opacity");
//   fade->setFromValue(1.0f); fade->setToValue(0.0f); fade->setDuration(0.5);
//   view->layer()->addAnimation(fade, "fade");

#include "platform/ui/Animation.h"

namespace zindle {

class BasicAnimation : public PropertyAnimation {
public:
    explicit BasicAnimation(std::string keyPath = "") : PropertyAnimation(std::move(keyPath)) {}
    static std::shared_ptr<BasicAnimation> animationWithKeyPath(std::string keyPath) {
        return std::make_shared<BasicAnimation>(std::move(keyPath));
    }

    const AnimationValue& fromValue() const { return from_; }
    void setFromValue(AnimationValue v) { from_ = std::move(v); }
    const AnimationValue& toValue() const { return to_; }
    void setToValue(AnimationValue v) { to_ = std::move(v); }

    std::shared_ptr<Animation> copy() const override {
        return std::make_shared<BasicAnimation>(*this);
    }
    void apply(LayerState& state, double time) const override;

private:
    AnimationValue from_;
    AnimationValue to_;
};

} // namespace zindle
