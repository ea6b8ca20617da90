#pragma once
// AdNetTouchRecordingView<Base>: what the leaf views of a flex ad that take touches (label,
// image, plain box) share. On top of the platform view Base it keeps the flex view state
// (animation, interaction tag, container, touch records), records each finger that lands on
// the view or lifts from it, timed by the container's clock, and passes the touches on up the
// responder chain, where the container decides about clicks. The view-tree dump gains "uiTag".
//
//   class AdNetPlainView : public AdNetTouchRecordingView<View> { ... };

#include "adclient/render/AdNetFlexAdViewProtocol.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zindle {

template <class Base> class AdNetTouchRecordingView : public Base, public AdNetFlexAdViewProtocol {
public:
    explicit AdNetTouchRecordingView(const Rect& frame) : Base(frame) {
        this->setUserInteractionEnabled(true);
    }

    void describe(std::vector<std::pair<std::string, Value>>& properties) const override {
        Base::describe(properties);
        properties.emplace_back("uiTag",
                                state_.uiTag ? Value::string(*state_.uiTag) : Value::null());
    }

    void touchesBegan(const TouchSet& touches, const Event& event) override {
        recordTouch(touches, false, *this, state_);
        Base::touchesBegan(touches, event);
    }
    void touchesEnded(const TouchSet& touches, const Event& event) override {
        recordTouch(touches, true, *this, state_);
        Base::touchesEnded(touches, event);
    }

    void setAnimation(std::shared_ptr<Animation> animation) override {
        state_.animation = std::move(animation);
    }
    std::shared_ptr<Animation> animation() const override { return state_.animation; }
    void setUiTag(std::optional<std::string> tag) override { state_.uiTag = std::move(tag); }
    const std::optional<std::string>& uiTag() const override { return state_.uiTag; }
    Value userInteractionHistory() const override { return touchHistory(state_); }
    void viewDidAppear() override { startAnimation(*this, state_.animation); }
    void setContainerView(const std::weak_ptr<AdNetFlexAdContainerView>& container) override {
        state_.containerView = container;
    }

private:
    State state_;
};

} // namespace zindle
