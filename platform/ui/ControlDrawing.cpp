/*
 * Builds the paths and fills of the controls' shared look: rounded rectangles, bar backgrounds,
 * bordered bar buttons and the action, refresh and stop glyphs. Bar colours come from barColor,
 * which a tint overrides. Every lighter or darker variant is shade's blend of that base towards
 * white or black. The fill, stroke and glyph helpers begin their own paths, while addRoundedRect
 * only adds to the current path. The bar background and bordered button save and restore the
 * graphics state around their clips.
 */
#include "platform/ui/ControlDrawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zindle {

void ControlDrawing::addRoundedRect(Context& context, const Rect& rect, float radius) {
    // Example: a radius of 8 on a 30x12 rect becomes 6, so the short ends are full half-circles. A
    // negative radius becomes 0, giving square corners.
    const float r = std::max(0.f, std::min(radius, std::min(rect.width(), rect.height()) / 2));
    const float x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
    // The path starts just right of the top-left corner. Each addArcToPoint runs along a side and
    // rounds the next corner with radius r, and the last one rounds the top-left corner on the way
    // back to the start.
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
    // The rect is inset by half the line width, so the stroke centred on the path stays inside the
    // rect. Example: width 1 on a 100x30 rect strokes a 99x29 path starting at 0.5,0.5.
    addRoundedRect(context, rect.insetBy(width / 2, width / 2), radius);
    context.setStrokeColor(color);
    context.setLineWidth(width);
    context.strokePath();
}

namespace {

// A filled triangle: an arrowhead with its tip at `tip`, pointing along the unit vector.
void fillArrowhead(Context& context, Point tip, Point direction, float length, float halfWidth,
                   const Color& color) {
    // The base lies one length back from the tip along the direction. The normal is the direction
    // turned a quarter turn, so the two base corners sit halfWidth to each side.
    const Point base{tip.x - direction.x * length, tip.y - direction.y * length};
    const Point normal{-direction.y, direction.x};
    context.beginPath();
    context.moveToPoint(tip.x, tip.y);
    context.addLineToPoint(base.x + normal.x * halfWidth, base.y + normal.y * halfWidth);
    context.addLineToPoint(base.x - normal.x * halfWidth, base.y - normal.y * halfWidth);
    context.closePath();
    context.setFillColor(color);
    context.fillPath();
}

// The gradient of a rectangle from one colour at its top to another at its bottom, inside
// the current clip.
void verticalGradient(Context& context, const Rect& rect, const Color& top, const Color& bottom) {
    context.drawLinearGradient(top, bottom, {rect.midX(), rect.minY()}, {rect.midX(), rect.maxY()});
}

} // namespace

Color ControlDrawing::shade(const Color& color, float amount) {
    // A linear blend: t is |amount| clamped to 1, and the target is white for a positive amount
    // and black otherwise. Example: red 0.4 with amount 0.5 gives 0.4 + 0.6*0.5 = 0.7, and with
    // -0.5 gives 0.2. An amount of 0 leaves the colour unchanged.
    const float t = std::clamp(std::fabs(amount), 0.f, 1.f);
    const float target = amount > 0 ? 1.f : 0.f;
    return Color::rgba(color.r + (target - color.r) * t, color.g + (target - color.g) * t,
                       color.b + (target - color.b) * t, color.a);
}

Color ControlDrawing::barColor(BarStyle style, const std::optional<Color>& tint) {
    if (tint) {
        // The tint is always used fully opaque.
        return tint->withAlpha(1);
    }
    return style == BarStyle::Black ? Color::white(0.12f) : Color::rgba(0.43f, 0.52f, 0.63f);
}

void ControlDrawing::drawBarBackground(Context& context, const Rect& rect, BarStyle style,
                                       const std::optional<Color>& tint) {
    const Color base = barColor(style, tint);
    context.saveGState();
    context.clipToRect(rect);
    // The gradient runs lighter at the top and slightly darker at the bottom. A one-point light
    // line then covers the top edge and a dark line the bottom edge, all inside the clip.
    verticalGradient(context, rect, shade(base, 0.35f), shade(base, -0.1f));
    context.setFillColor(shade(base, 0.55f));
    context.fillRect(Rect(rect.x(), rect.y(), rect.width(), 1));
    context.setFillColor(shade(base, -0.55f));
    context.fillRect(Rect(rect.x(), rect.maxY() - 1, rect.width(), 1));
    context.restoreGState();
}

Color ControlDrawing::barButtonColor(BarStyle style, const std::optional<Color>& tint, bool done) {
    if (done) {
        // A done button uses the tint darkened by 0.2, forced opaque, or a fixed blue when there
        // is no tint.
        return tint ? shade(*tint, -0.2f).withAlpha(1) : Color::rgba(0.16f, 0.36f, 0.82f);
    }
    // Other buttons use the bar's own colour darkened by 0.15, so they sit just below the bar.
    return shade(barColor(style, tint), -0.15f);
}

void ControlDrawing::drawBorderedButton(Context& context, const Rect& rect, const Color& color,
                                        bool pressed, bool pointsLeft) {
    const Color base = pressed ? shade(color, -0.3f) : color;
    const float radius = 5;
    // The arrow tip is half the height deep, but at most a third of the width. Example: 30 high
    // and 60 wide gives 15, and 30 high and 36 wide gives 12.
    const float tip = pointsLeft ? std::min(rect.height() / 2, rect.width() / 3) : 0;
    // The same outline is built once as a clip for the gradient and once, inset by half a point,
    // for the one-point rim, so the rim stays on the shape.
    const auto outline = [&](const Rect& r) {
        context.beginPath();
        if (pointsLeft) {
            // A panel whose left end is the tip of an arrow.
            const float x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
            // Only the right corners are rounded. The left end is two straight lines meeting at
            // the vertical middle.
            context.moveToPoint(x0 + tip, y0);
            context.addArcToPoint(x1, y0, x1, y1, radius);
            context.addArcToPoint(x1, y1, x0, y1, radius);
            context.addLineToPoint(x0 + tip, y1);
            context.addLineToPoint(x0, r.midY());
            context.closePath();
        } else {
            addRoundedRect(context, r, radius);
        }
    };
    context.saveGState();
    outline(rect);
    // The clip limits the gradient to the outline. Restoring the state removes the clip before the
    // rim is stroked, which is why the outline is built again.
    context.clip();
    verticalGradient(context, rect, shade(base, 0.25f), shade(base, -0.05f));
    context.restoreGState();
    outline(rect.insetBy(0.5f, 0.5f));
    context.setStrokeColor(shade(base, -0.5f));
    context.setLineWidth(1);
    context.strokePath();
}

void ControlDrawing::drawActionGlyph(Context& context, const Rect& box, const Color& color) {
    // Every size is a fraction of s, the box's shorter side, so the glyph keeps its proportions in
    // any box.
    const float s = std::min(box.width(), box.height());
    const float cx = box.midX(), cy = box.midY();
    // A tray open at the top...
    const float left = cx - 0.4f * s, right = cx + 0.4f * s;
    const float top = cy - 0.1f * s, bottom = cy + 0.42f * s;
    context.beginPath();
    // The path starts a short way in from the top-left, so the left side has a short top stub
    // while the right side ends open at the top.
    context.moveToPoint(left + 0.22f * s, top);
    context.addLineToPoint(left, top);
    context.addLineToPoint(left, bottom);
    context.addLineToPoint(right, bottom);
    context.addLineToPoint(right, top);
    context.setStrokeColor(color);
    context.setLineWidth(std::max(1.f, 0.09f * s));
    context.strokePath();
    // ...with an arrow leaving it up to the right.
    const Point from{cx - 0.12f * s, cy + 0.22f * s};
    const Point tip{cx + 0.3f * s, cy - 0.4f * s};
    const float dx = tip.x - from.x, dy = tip.y - from.y;
    const float len = std::hypot(dx, dy);
    // This is the unit direction of the shaft. The shaft stops 0.8 of a head length before the
    // tip, so its end lies under the arrowhead.
    const Point dir{dx / len, dy / len};
    const float head = 0.28f * s;
    context.beginPath();
    context.moveToPoint(from.x, from.y);
    context.addLineToPoint(tip.x - dir.x * head * 0.8f, tip.y - dir.y * head * 0.8f);
    context.setLineWidth(std::max(1.f, 0.11f * s));
    context.strokePath();
    fillArrowhead(context, tip, dir, head, 0.2f * s, color);
}

void ControlDrawing::drawRefreshGlyph(Context& context, const Rect& box, const Color& color) {
    const float s = std::min(box.width(), box.height());
    const float cx = box.midX(), cy = box.midY();
    const float r = 0.34f * s;
    const float pi = std::numbers::pi_v<float>;
    // Most of a circle, running clockwise, ending just left of the top...
    const float start = -pi / 2 + 0.25f;
    const float end = -pi / 2 + 2 * pi - 0.75f;
    context.beginPath();
    context.addArc(cx, cy, r, start, end, 0);
    context.setStrokeColor(color);
    context.setLineWidth(std::max(1.f, 0.11f * s));
    context.strokePath();
    // ...where an arrowhead points on along it.
    const Point endPoint{cx + r * std::cos(end), cy + r * std::sin(end)};
    // The tangent is the circle's direction of increasing angle at the end, so the head continues
    // the arc. Its tip sits 0.7 head lengths past the end, which puts the base 0.3 head lengths
    // back over the stroke.
    const Point tangent{-std::sin(end), std::cos(end)};
    const float head = 0.3f * s;
    fillArrowhead(context,
                  {endPoint.x + tangent.x * head * 0.7f, endPoint.y + tangent.y * head * 0.7f},
                  tangent, head, 0.2f * s, color);
}

void ControlDrawing::drawStopGlyph(Context& context, const Rect& box, const Color& color) {
    const float s = std::min(box.width(), box.height());
    const float cx = box.midX(), cy = box.midY();
    // Each arm of the cross reaches 0.3s from the centre both ways, so the cross spans 0.6s.
    const float d = 0.3f * s;
    context.beginPath();
    context.moveToPoint(cx - d, cy - d);
    context.addLineToPoint(cx + d, cy + d);
    context.moveToPoint(cx + d, cy - d);
    context.addLineToPoint(cx - d, cy + d);
    context.setStrokeColor(color);
    context.setLineWidth(std::max(1.f, 0.13f * s));
    context.strokePath();
}

} // namespace zindle
