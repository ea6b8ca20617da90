#pragma once
// AdNetGradientView: a shine background of a flex ad ("t": "bg" in markup): white, then the
// base colour fading in from an initial alpha at the top edge to full colour at a fraction of
// the height, and full colour below. With alpha 0.5 and 0.4375 it is the classic banner's
// shine. It records nothing; touches pass through it to its parent as for any view.

#include "adclient/render/AdNetFlexAdViewProtocol.h"
#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

namespace zindle {

class AdNetGradientView : public View, public AdNetFlexAdViewProtocol {
public:
    static constexpr float kDefaultInitialAlpha = 0.5f;
    static constexpr float kDefaultEndPointY = 0.4375f;

    AdNetGradientView(const Rect& frame, const Color& baseColor, float initialAlpha,
                      float endPointY);

    std::string className() const override { return "AdNetGradientView"; }
    void describe(std::vector<std::pair<std::string, Value>>& properties) const override;

    Color baseGradientColor() const { return baseGradientColor_; }
    float initialAlpha() const { return initialAlpha_; }
    float endPointY() const { return endPointY_; }

    void drawRect(Context& context, const Rect& rect) override;

    void setAnimation(std::shared_ptr<Animation> animation) override {
        animation_ = std::move(animation);
    }
    std::shared_ptr<Animation> animation() const override { return animation_; }
    void setUiTag(std::optional<std::string> tag) override { uiTag_ = std::move(tag); }
    const std::optional<std::string>& uiTag() const override { return uiTag_; }
    Value userInteractionHistory() const override { return Value(); }
    void viewDidAppear() override { startAnimation(*this, animation_); }

private:
    Color baseGradientColor_;
    float initialAlpha_;
    float endPointY_;
    std::shared_ptr<Animation> animation_;
    std::optional<std::string> uiTag_;
};

} // namespace zindle
