/*
 * Blends two animation values: numbers linearly, and points, sizes, rectangles, colours and
 * transforms field by field. interpolate dispatches on the variant's active kind. When one value
 * is a 2-D transform and the other a 3-D one, the 2-D one is widened first. Other mixed kinds snap
 * from a to b once t reaches 1.
 */
#include "platform/ui/AnimationValue.h"

namespace zindle {

namespace {

float mix(float a, float b, double t) {
    // The blend is computed in double before narrowing, e.g. a = 2, b = 6, t = 0.25 gives 3.
    return static_cast<float>(a + (static_cast<double>(b) - a) * t);
}

Point mix(Point a, Point b, double t) {
    return {mix(a.x, b.x, t), mix(a.y, b.y, t)};
}
Size mix(Size a, Size b, double t) {
    return {mix(a.width, b.width, t), mix(a.height, b.height, t)};
}
Rect mix(const Rect& a, const Rect& b, double t) {
    return Rect(mix(a.origin, b.origin, t), mix(a.size, b.size, t));
}
Color mix(const Color& a, const Color& b, double t) {
    return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t), mix(a.a, b.a, t)};
}
AffineTransform mix(const AffineTransform& a, const AffineTransform& b, double t) {
    return {mix(a.a, b.a, t), mix(a.b, b.b, t),   mix(a.c, b.c, t),
            mix(a.d, b.d, t), mix(a.tx, b.tx, t), mix(a.ty, b.ty, t)};
}
Transform3D mix(const Transform3D& a, const Transform3D& b, double t) {
    Transform3D r;
    // Walks the sixteen floats from m11 onward as one contiguous array.
    const float* pa = &a.m11;
    const float* pb = &b.m11;
    float* pr = &r.m11;
    for (int i = 0; i < 16; ++i) {
        pr[i] = mix(pa[i], pb[i], t);
    }
    return r;
}

Transform3D widen(const AnimationValue& v) {
    if (auto a = std::get_if<AffineTransform>(&v)) {
        return Transform3D::fromAffine(*a);
    }
    return std::get<Transform3D>(v);
}

bool isTransform(const AnimationValue& v) {
    return std::holds_alternative<AffineTransform>(v) || std::holds_alternative<Transform3D>(v);
}

} // namespace

AnimationValue interpolate(const AnimationValue& a, const AnimationValue& b, double t) {
    if (a.index() == b.index()) {
        return std::visit(
            [&](const auto& va) -> AnimationValue {
                using T = std::decay_t<decltype(va)>;
                // Two empty values stay empty; there is nothing to blend.
                if constexpr (std::is_same_v<T, std::monostate>) {
                    return va;
                } else {
                    return mix(va, std::get<T>(b), t);
                }
            },
            a);
    }
    if (isTransform(a) && isTransform(b)) {
        return mix(widen(a), widen(b), t);
    }
    return t >= 1 ? b : a;
}

} // namespace zindle
