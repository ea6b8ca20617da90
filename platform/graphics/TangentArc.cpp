#include "platform/graphics/TangentArc.h"

#include <cmath>
#include <numbers>

namespace zindle {

std::optional<TangentArc> TangentArc::compute(Point current, Point p1, Point p2, float radius) {
    if (!(radius > 0) || !std::isfinite(radius)) {
        return std::nullopt;
    }
    // Work in double: nearly straight corners make tan(theta / 2) tiny.
    const double v1x = double(current.x) - p1.x, v1y = double(current.y) - p1.y;
    const double v2x = double(p2.x) - p1.x, v2y = double(p2.y) - p1.y;
    const double len1 = std::hypot(v1x, v1y), len2 = std::hypot(v2x, v2y);
    if (!(len1 > 0) || !(len2 > 0) || !std::isfinite(len1) || !std::isfinite(len2)) {
        return std::nullopt;
    }
    const double u1x = v1x / len1, u1y = v1y / len1;
    const double u2x = v2x / len2, u2y = v2y / len2;
    const double cosTheta = u1x * u2x + u1y * u2y;
    const double cross = u1x * u2y - u1y * u2x;
    const double sinTheta = std::fabs(cross);
    if (sinTheta < 1e-9) {
        return std::nullopt;
    }
    // theta is the angle at the corner between the two rays leaving it.
    const double tanHalf = sinTheta / (1 + cosTheta);
    const double distance = radius / tanHalf;
    const double sinHalf = std::sqrt((1 - cosTheta) / 2);
    double bx = u1x + u2x, by = u1y + u2y;
    const double blen = std::hypot(bx, by);
    bx /= blen;
    by /= blen;
    const double centreDistance = radius / sinHalf;

    TangentArc arc;
    arc.radius = radius;
    const double t1x = p1.x + u1x * distance, t1y = p1.y + u1y * distance;
    const double t2x = p1.x + u2x * distance, t2y = p1.y + u2y * distance;
    const double cx = p1.x + bx * centreDistance, cy = p1.y + by * centreDistance;
    arc.tangent1 = {float(t1x), float(t1y)};
    arc.tangent2 = {float(t2x), float(t2y)};
    arc.centre = {float(cx), float(cy)};

    const double twoPi = 2 * std::numbers::pi;
    double start = std::atan2(t1y - cy, t1x - cx);
    double end = std::atan2(t2y - cy, t2x - cx);
    if (start < 0) {
        start += twoPi;
    }
    // Moving along P0 -> P1 and turning towards P2: a turn towards increasing angles (in y-down
    // space, to the right) is the clockwise-flag-0 direction. The cross product of the travel
    // directions (-u1, u2) has the sign of -cross.
    arc.clockwise = -cross > 0 ? 0 : 1;
    if (arc.clockwise == 0) {
        while (end < start) {
            end += twoPi;
        }
    } else {
        while (end > start) {
            end -= twoPi;
        }
    }
    arc.startAngle = float(start);
    arc.endAngle = float(end);
    return arc;
}

} // namespace zindle
