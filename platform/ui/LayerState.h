#pragma once
// LayerState: the animatable properties of a layer at one moment. A layer keeps one as its
// model; running animations derive the presentation state from it. Properties are reached
// by key path: "position" ("position.x", "position.y"), "bounds" ("bounds.size",
// "bounds.origin", "bounds.size.width", "bounds.size.height"), "transform"
// ("transform.scale", "transform.scale.x", "transform.scale.y", "transform.rotation",
// "transform.rotation.z", "transform.translation.x", "transform.translation.y"),
// "opacity", "backgroundColor".

#include "platform/ui/AnimationValue.h"

#include <string_view>

namespace zindle {

struct LayerState {
    Point position;
    Rect bounds;
    Transform3D transform;
    float opacity = 1;
    Color backgroundColor = Color::clear();
    bool hidden = false;

    // The value at a key path, or empty for an unknown one.
    AnimationValue get(std::string_view keyPath) const;
    // Sets the value at a key path; false (and no change) for an unknown path or a value of
    // the wrong kind.
    bool set(std::string_view keyPath, const AnimationValue& value);
};

} // namespace zindle
