/*
 * Value types for 2-D layout and for the transforms that drawing and layers apply. Rect keeps an
 * origin and a size that may be negative, and its edge accessors put the edges in order, so
 * containment and intersection work for either sign. Both transform types treat points as row
 * vectors, so concat applies this first and then the argument. A Transform3D keeps its translation
 * in the fourth row, which affine() and fromAffine() map to tx and ty.
 */
#pragma once
// Geometry: points, sizes, rectangles and transforms in points (single precision, y down).

#include <cmath>

namespace zindle {

struct Point {
    float x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    float width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(float x, float y, float w, float h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}

    float x() const { return origin.x; }
    float y() const { return origin.y; }
    float width() const { return size.width; }
    float height() const { return size.height; }
    // Edges come from fmin/fmax, so a negative size still gives ordered edges: Rect(10, 0, -10, 5)
    // spans x from 0 to 10.
    float minX() const { return std::fmin(origin.x, origin.x + size.width); }
    float minY() const { return std::fmin(origin.y, origin.y + size.height); }
    float maxX() const { return std::fmax(origin.x, origin.x + size.width); }
    float maxY() const { return std::fmax(origin.y, origin.y + size.height); }
    float midX() const { return origin.x + size.width / 2; }
    float midY() const { return origin.y + size.height / 2; }
    // Only a zero side counts as empty; a negative size does not.
    bool isEmpty() const { return size.width == 0 || size.height == 0; }
    // Half-open: the max edges are outside, as on the phone.
    bool contains(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    Rect offsetBy(float dx, float dy) const {
        return Rect(origin.x + dx, origin.y + dy, size.width, size.height);
    }
    // Positive insets shrink the rect from both sides and negative ones grow it. Nothing is
    // clamped: insetting a 10-wide rect by 6 gives width -2, which the min/max edges still put in
    // order.
    Rect insetBy(float dx, float dy) const {
        return Rect(origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy);
    }
    Rect intersection(const Rect& o) const {
        float x0 = std::fmax(minX(), o.minX()), y0 = std::fmax(minY(), o.minY());
        float x1 = std::fmin(maxX(), o.maxX()), y1 = std::fmin(maxY(), o.maxY());
        // Touching or disjoint rects give the default rect at the origin with zero size. For
        // example, (0,0,10,10) with (5,5,10,10) gives (5,5,5,5).
        if (x1 <= x0 || y1 <= y0) {
            return Rect();
        }
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    bool operator==(const Rect&) const = default;
};

// 2-D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform makeScale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform makeTranslation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform makeRotation(float angle) {
        float cs = std::cos(angle), sn = std::sin(angle);
        return {cs, sn, -sn, cs, 0, 0};
    }
    bool isIdentity() const { return *this == AffineTransform{}; }
    // this, then other.
    AffineTransform concat(const AffineTransform& o) const {
        // This is the row-vector product this x o, so a point goes through this and then o. For
        // example, scale 2 then translate (3,0) maps (1,1) to (5,2).
        return {a * o.a + b * o.c, a * o.b + b * o.d,          c * o.a + d * o.c,
                c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    AffineTransform inverted() const {
        float det = a * d - b * c;
        // A singular transform has no inverse and comes back unchanged. For example, makeScale(2,
        // 4) has det 8 and inverts to scales 0.5 and 0.25.
        if (det == 0) {
            return *this;
        }
        return {
            d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    bool operator==(const AffineTransform&) const = default;
};

// 3-D transform of layers (row-major, as the phone's 4x4 matrix: m11..m44).
struct Transform3D {
    float m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    float m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    float m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    float m41 = 0, m42 = 0, m43 = 0, m44 = 1;

    static Transform3D identity() { return {}; }
    static Transform3D makeScale(float sx, float sy, float sz) {
        Transform3D t;
        t.m11 = sx;
        t.m22 = sy;
        t.m33 = sz;
        return t;
    }
    static Transform3D makeTranslation(float x, float y, float z) {
        Transform3D t;
        t.m41 = x;
        t.m42 = y;
        t.m43 = z;
        return t;
    }
    static Transform3D makeRotation(float angle, float x, float y, float z);
    Transform3D concat(const Transform3D& o) const;
    bool isIdentity() const { return *this == Transform3D{}; }
    // The affine part (drop z), used when drawing.
    AffineTransform affine() const { return {m11, m12, m21, m22, m41, m42}; }
    static Transform3D fromAffine(const AffineTransform& t) {
        Transform3D r;
        r.m11 = t.a;
        r.m12 = t.b;
        r.m21 = t.c;
        r.m22 = t.d;
        r.m41 = t.tx;
        r.m42 = t.ty;
        return r;
    }
    bool operator==(const Transform3D&) const = default;
};

inline Transform3D Transform3D::makeRotation(float angle, float x, float y, float z) {
    // The axis need not be unit length, because it is normalised here, and a zero axis gives the
    // identity. The terms are the axis-angle rotation matrix laid out for row vectors.
    float len = std::sqrt(x * x + y * y + z * z);
    if (len == 0) {
        return {};
    }
    x /= len;
    y /= len;
    z /= len;
    float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    Transform3D r;
    r.m11 = t * x * x + c;
    r.m12 = t * x * y + z * s;
    r.m13 = t * x * z - y * s;
    r.m21 = t * x * y - z * s;
    r.m22 = t * y * y + c;
    r.m23 = t * y * z + x * s;
    r.m31 = t * x * z + y * s;
    r.m32 = t * y * z - x * s;
    r.m33 = t * z * z + c;
    return r;
}

inline Transform3D Transform3D::concat(const Transform3D& o) const {
    // The sixteen fields are walked as one row-major array starting at m11. R = A x B, so, as in
    // the affine concat, this applies first and o second.
    const float* A = &m11;
    const float* B = &o.m11;
    Transform3D r;
    float* R = &r.m11;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += A[i * 4 + k] * B[k * 4 + j];
            }
            R[i * 4 + j] = sum;
        }
    }
    return r;
}

} // namespace zindle
