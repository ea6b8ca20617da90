#pragma once
// ControlDrawing: the shared pieces of the controls' plain look (rounded panels, the
// palette), so every control draws in one style.

#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"

namespace zindle {

class ControlDrawing {
public:
    static Color tint() { return Color::rgba(0.20f, 0.45f, 0.85f); }
    static Color border() { return Color::white(0.55f); }
    static Color panel() { return Color::white(0.97f); }
    static Color text() { return Color::white(0.1f); }

    // Adds a rounded rectangle to the path (radius clamped to half the shorter side).
    static void addRoundedRect(Context& context, const Rect& rect, float radius);
    static void fillRoundedRect(Context& context, const Rect& rect, float radius,
                                const Color& color);
    static void strokeRoundedRect(Context& context, const Rect& rect, float radius,
                                  const Color& color, float width = 1);
};

} // namespace zindle
