/*
 * Strokes the bevel as three open paths of one line width. The first is dark, from the left edge
 * up round the top-left corner and along the top to the meet point of the top-right corner. The
 * second is light, down the right and along the bottom to the bottom-left meet point. The third is
 * dark again, back to the left edge.
 */
#include "adclient/render/AdNetBevel.h"

#include "platform/graphics/Context.h"

#include <numbers>

namespace zindle {

void AdNetBevel::stroke(Context& context) const {
    constexpr double kPi = std::numbers::pi;
    const float cxL = left + radius, cxR = right - radius;
    const float cyT = top + radius, cyB = bottom - radius;
    // meet interpolates along each corner's quarter arc; 0.5 gives 7π/4 and 3π/4, the midpoints of
    // those corners.
    const auto topRightMeet = static_cast<float>((1 - meet) * (3 * kPi / 2) + meet * (2 * kPi));
    const auto bottomLeftMeet = static_cast<float>((1 - meet) * (kPi / 2) + meet * kPi);
    context.setLineWidth(lineWidth);

    context.setStrokeColor(dark);
    context.beginPath();
    context.moveToPoint(left, cyB);
    context.addArcToPoint(left, top, cxL, top, radius);
    context.addArc(cxR, cyT, radius, static_cast<float>(3 * kPi / 2), topRightMeet, 0);
    context.strokePath();

    context.setStrokeColor(light);
    context.beginPath();
    context.addArc(cxR, cyT, radius, topRightMeet, static_cast<float>(2 * kPi), 0);
    context.addArcToPoint(right, bottom, cxR, bottom, radius);
    context.addArc(cxL, cyB, radius, static_cast<float>(kPi / 2), bottomLeftMeet, 0);
    context.strokePath();

    context.setStrokeColor(dark);
    context.beginPath();
    context.addArc(cxL, cyB, radius, bottomLeftMeet, static_cast<float>(kPi), 0);
    context.strokePath();
}

} // namespace zindle
