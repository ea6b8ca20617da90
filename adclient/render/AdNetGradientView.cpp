/*
 * Draws a shine background: the bounds are filled white, then a vertical linear gradient runs down
 * the horizontal centre from the base colour at the initial alpha at the top to the full base
 * colour at endPointY times the height. describe adds the base colour as an r, g, b, a array and
 * both fractions to the view's own properties.
 */
#include "adclient/render/AdNetGradientView.h"

#include "platform/graphics/Context.h"

namespace zindle {

AdNetGradientView::AdNetGradientView(const Rect& frame, const Color& baseColor, float initialAlpha,
                                     float endPointY)
    : View(frame), baseGradientColor_(baseColor), initialAlpha_(initialAlpha),
      endPointY_(endPointY) {
    // Opaque because drawRect fills the whole bounds white first.
    setOpaque(true);
}

void AdNetGradientView::describe(std::vector<std::pair<std::string, Value>>& properties) const {
    View::describe(properties);
    const Color c = baseGradientColor_;
    properties.emplace_back("baseGradientColor",
                            Value::array({Value::number(c.r), Value::number(c.g),
                                          Value::number(c.b), Value::number(c.a)}));
    properties.emplace_back("initialAlpha", Value::number(initialAlpha_));
    properties.emplace_back("endPointY", Value::number(endPointY_));
}

void AdNetGradientView::drawRect(Context& context, const Rect&) {
    const Rect b = bounds();
    const float w = b.width(), h = b.height();
    context.setFillColor(Color::whiteColor());
    context.fillRect(Rect(0, 0, w, h));
    // With height 64 and endPointY 0.4375, full colour is reached at y 28; the dirty rectangle is
    // ignored.
    context.drawLinearGradient(baseGradientColor_.withAlpha(initialAlpha_), baseGradientColor_,
                               Point{0.5f * w, 0}, Point{0.5f * w, endPointY_ * h});
}

} // namespace zindle
