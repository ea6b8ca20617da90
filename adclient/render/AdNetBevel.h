#pragma once
// AdNetBevel: the rounded bevel stroked round an ad's pictures: dark along the left and top,
// light along the right and bottom, the two colours meeting part-way round the top-right and
// bottom-left corners. The edges are those of the stroke's centre line.
//
//   AdNetBevel{left, top, right, bottom, radius, 0.5f, dark, light, 0.5}.stroke(context);

#include "platform/graphics/Color.h"

namespace zindle {

class Context;

struct AdNetBevel {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    float radius = 0;
    float lineWidth = 1;
    Color dark;
    Color light;
    // How far round a corner arc (0 to 1, from its start) the dark colour gives way to the light.
    double meet = 0.5;

    void stroke(Context& context) const;
};

} // namespace zindle
