#pragma once
// AdNetLabelView: a text of a flex ad ("t": "l" in markup). A label that takes touches: it
// records each finger that lands on it or lifts from it, timed by the container's clock, and
// passes the touches on up the responder chain, where the container decides about clicks.

#include "adclient/render/AdNetFlexAdViewProtocol.h"
#include "platform/ui/Label.h"

namespace zindle {

class AdNetLabelView : public Label, public AdNetFlexAdViewProtocol {
public:
    explicit AdNetLabelView(const Rect& frame = Rect());

    std::string className() const override { return "AdNetLabelView"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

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
