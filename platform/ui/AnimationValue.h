#pragma once
// AnimationValue: a value an animation carries for a layer property (a number, point, size,
// rectangle, 2-D or 3-D transform, or colour), with interpolation between two of a kind.
// A default AnimationValue is empty: "no value given".

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <variant>

namespace zindle {

using AnimationValue =
    std::variant<std::monostate, float, Point, Size, Rect, AffineTransform, Transform3D, Color>;

inline bool hasValue(const AnimationValue& v) {
    return !std::holds_alternative<std::monostate>(v);
}

// The value a fraction t of the way from a to b. A 2-D transform meeting a 3-D one is
// widened; otherwise values of different kinds give b once t reaches 1 and a before.
AnimationValue interpolate(const AnimationValue& a, const AnimationValue& b, double t);

} // namespace zindle
