#pragma once
// TangentArc: the geometry of a tangent arc-to-point. From the current point P0 towards the
// corner P1, turning towards P2 with a radius r, the arc touches the line P0-P1 at tangent1 and
// the line P1-P2 at tangent2; a straight line joins P0 to tangent1. Both drawing back ends use
// it, so the recorder and the pixels agree.

#include "platform/graphics/Geometry.h"

#include <optional>

namespace zindle {

struct TangentArc {
    Point tangent1;
    Point tangent2;
    Point centre;
    float radius = 0;
    // Angles of the tangent points seen from the centre (y-down: increasing is clockwise).
    float startAngle = 0;
    float endAngle = 0;
    // 0: through increasing angles, 1: through decreasing angles (the addArc flag).
    int clockwise = 0;

    // None when there is no arc to draw: a zero radius, a corner that coincides with one of
    // its neighbours, or three points on one line. The path then simply runs to P1.
    static std::optional<TangentArc> compute(Point current, Point p1, Point p2, float radius);
};

} // namespace zindle
