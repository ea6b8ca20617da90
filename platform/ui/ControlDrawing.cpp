#include "platform/ui/ControlDrawing.h"

#include <algorithm>

namespace zindle {

void ControlDrawing::addRoundedRect(Context& context, const Rect& rect, float radius) {
    const float r = std::max(0.f, std::min(radius, std::min(rect.width(), rect.height()) / 2));
    const float x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
    context.moveToPoint(x0 + r, y0);
    context.addArcToPoint(x1, y0, x1, y1, r);
    context.addArcToPoint(x1, y1, x0, y1, r);
    context.addArcToPoint(x0, y1, x0, y0, r);
    context.addArcToPoint(x0, y0, x1, y0, r);
    context.closePath();
}

void ControlDrawing::fillRoundedRect(Context& context, const Rect& rect, float radius,
                                     const Color& color) {
    context.beginPath();
    addRoundedRect(context, rect, radius);
    context.setFillColor(color);
    context.fillPath();
}

void ControlDrawing::strokeRoundedRect(Context& context, const Rect& rect, float radius,
                                       const Color& color, float width) {
    context.beginPath();
    addRoundedRect(context, rect.insetBy(width / 2, width / 2), radius);
    context.setStrokeColor(color);
    context.setLineWidth(width);
    context.strokePath();
}

} // namespace zindle
