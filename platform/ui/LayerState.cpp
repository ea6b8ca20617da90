/*
 * Maps key-path strings onto the fields of LayerState. get returns the value at a path as an
 * AnimationValue. set accepts a value only when the variant holds the kind that path expects:
 * whole Point, Rect, Size or Color values for the compound paths, and a float for every scalar
 * path. Paths are matched by plain string comparison, one after another. The transform paths read
 * entries of the matrix, or write them, or rebuild the whole matrix from the value.
 */
#include "platform/ui/LayerState.h"

#include <cmath>

namespace zindle {

namespace {

// Returns null whenever the value holds any other alternative.
const float* asFloat(const AnimationValue& v) {
    return std::get_if<float>(&v);
}

} // namespace

// An unknown path falls through to a value-initialised AnimationValue.
AnimationValue LayerState::get(std::string_view keyPath) const {
    if (keyPath == "position") {
        return position;
    }
    if (keyPath == "position.x") {
        return position.x;
    }
    if (keyPath == "position.y") {
        return position.y;
    }
    if (keyPath == "bounds") {
        return bounds;
    }
    if (keyPath == "bounds.size") {
        return bounds.size;
    }
    if (keyPath == "bounds.origin") {
        return bounds.origin;
    }
    if (keyPath == "bounds.size.width") {
        return bounds.size.width;
    }
    if (keyPath == "bounds.size.height") {
        return bounds.size.height;
    }
    if (keyPath == "transform") {
        return transform;
    }
    if (keyPath == "transform.scale" || keyPath == "transform.scale.x") {
        // Scale is read from m11 alone; transform.scale.y reads m22.
        return transform.m11;
    }
    if (keyPath == "transform.scale.y") {
        return transform.m22;
    }
    if (keyPath == "transform.rotation" || keyPath == "transform.rotation.z") {
        // Rotation is derived from the first row. For example, m11 = 0 and m12 = 1 give atan2(1,
        // 0), which is π/2.
        return static_cast<float>(std::atan2(transform.m12, transform.m11));
    }
    if (keyPath == "transform.translation.x") {
        return transform.m41;
    }
    if (keyPath == "transform.translation.y") {
        return transform.m42;
    }
    if (keyPath == "opacity") {
        return opacity;
    }
    if (keyPath == "backgroundColor") {
        return backgroundColor;
    }
    // hidden has no key path, so it can never be animated.
    return {};
}

bool LayerState::set(std::string_view keyPath, const AnimationValue& value) {
    if (keyPath == "transform") {
        // The transform path accepts either a full 3D transform or an affine one, which is widened
        // by fromAffine.
        if (auto t = std::get_if<Transform3D>(&value)) {
            transform = *t;
            return true;
        }
        if (auto a = std::get_if<AffineTransform>(&value)) {
            transform = Transform3D::fromAffine(*a);
            return true;
        }
        return false;
    }
    if (keyPath == "position") {
        if (auto p = std::get_if<Point>(&value)) {
            position = *p;
            return true;
        }
        return false;
    }
    if (keyPath == "bounds") {
        if (auto r = std::get_if<Rect>(&value)) {
            bounds = *r;
            return true;
        }
        return false;
    }
    if (keyPath == "bounds.size") {
        if (auto s = std::get_if<Size>(&value)) {
            bounds.size = *s;
            return true;
        }
        return false;
    }
    if (keyPath == "bounds.origin") {
        if (auto p = std::get_if<Point>(&value)) {
            bounds.origin = *p;
            return true;
        }
        return false;
    }
    if (keyPath == "backgroundColor") {
        if (auto c = std::get_if<Color>(&value)) {
            backgroundColor = *c;
            return true;
        }
        return false;
    }
    // Every path from here on takes a float, so a value of any other kind fails before the path is
    // even checked.
    const float* f = asFloat(value);
    if (!f) {
        return false;
    }
    float v = *f;
    if (keyPath == "opacity") {
        opacity = v;
    } else if (keyPath == "position.x") {
        position.x = v;
    } else if (keyPath == "position.y") {
        position.y = v;
    } else if (keyPath == "bounds.size.width") {
        bounds.size.width = v;
    } else if (keyPath == "bounds.size.height") {
        bounds.size.height = v;
    } else if (keyPath == "transform.scale") {
        // A pure scale keeps the translation of the transform it replaces.
        Transform3D t = Transform3D::makeScale(v, v, v);
        t.m41 = transform.m41;
        t.m42 = transform.m42;
        // The rotation and every other entry of the old matrix are dropped; only the two
        // translation entries carry over.
        transform = t;
    } else if (keyPath == "transform.scale.x") {
        // Only the diagonal entry changes, so any rotation or translation already present stays in
        // place.
        transform.m11 = v;
    } else if (keyPath == "transform.scale.y") {
        transform.m22 = v;
    } else if (keyPath == "transform.rotation" || keyPath == "transform.rotation.z") {
        // A rotation about the z axis. Like transform.scale, it replaces the matrix and keeps only
        // the translation.
        Transform3D t = Transform3D::makeRotation(v, 0, 0, 1);
        t.m41 = transform.m41;
        t.m42 = transform.m42;
        transform = t;
    } else if (keyPath == "transform.translation.x") {
        transform.m41 = v;
    } else if (keyPath == "transform.translation.y") {
        transform.m42 = v;
    } else {
        // A float sent to an unknown path leaves the state unchanged.
        return false;
    }
    return true;
}

} // namespace zindle
