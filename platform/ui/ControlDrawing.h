#pragma once
// ControlDrawing: the shared pieces of the controls' plain look (rounded panels, the
// palette), so every control draws in one style.

#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/ui/BarStyle.h"

#include <optional>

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

    // A colour moved towards white (amount > 0) or black (amount < 0); alpha kept.
    static Color shade(const Color& color, float amount);

    // Bars: the base colour of a style (a tint replaces it), the bar's vertical gradient with
    // a light line on top and a dark one at the bottom, and the colours of its buttons.
    static Color barColor(BarStyle style, const std::optional<Color>& tint);
    static void drawBarBackground(Context& context, const Rect& rect, BarStyle style,
                                  const std::optional<Color>& tint);
    static Color barButtonColor(BarStyle style, const std::optional<Color>& tint, bool done);
    // A bordered bar button: a rounded gradient panel of the colour with a dark rim, darker
    // while pressed. With `pointsLeft` its left end is an arrow tip (a back button).
    static void drawBorderedButton(Context& context, const Rect& rect, const Color& color,
                                   bool pressed, bool pointsLeft = false);

    // Glyphs of the system bar items, filled or stroked in the colour, centred in the box.
    static void drawActionGlyph(Context& context, const Rect& box, const Color& color);
    static void drawRefreshGlyph(Context& context, const Rect& box, const Color& color);
    static void drawStopGlyph(Context& context, const Rect& box, const Color& color);
};

} // namespace zindle
