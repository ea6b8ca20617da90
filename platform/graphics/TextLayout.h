#pragma once
// TextLayout: measuring and laying out text with Pango at 72 dpi. A single line keeps its
// explicit line breaks but never wraps; constrained text wraps at words (breaking a word only
// when it is wider than the line) and is cut at the last whole line that fits the height.
// Sizes are rounded up to whole points, so drawing into a rectangle of the measured size
// shows every measured line. Contexts draw text through drawTextInRect / drawTextAtPoint.
// Text is measured and drawn on the main thread, with the rest of the drawing.
//
//   Size s = TextLayout::sizeConstrained("Some longer text", *font, {120, 48});

#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"

#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoContext PangoContext;

namespace zindle {

class Font;

// One laid-out line: its text and its box relative to the top-left of the layout.
struct TextLine {
    std::string text;
    Rect rect;
    bool operator==(const TextLine&) const = default;
};

class TextLayout {
public:
    // The size of the text on one line (explicit line breaks still start new lines).
    static Size sizeOfLine(std::string_view text, const Font& font);
    // The size of the text wrapped to max.width and cut at whole lines within max.height.
    // A width or height of zero or less fits nothing; a huge one does not constrain.
    static Size sizeConstrained(std::string_view text, const Font& font, Size max);

    // The lines drawn into a box of the given size (wrapped to its width, whole lines within
    // its height), placed by the alignment.
    static std::vector<TextLine> linesInRect(std::string_view text, const Font& font, Size box,
                                             TextAlignment alignment = TextAlignment::Left);

    // The size covering laid-out lines (rounded up to whole points; zero for no lines).
    static Size sizeOfLines(const std::vector<TextLine>& lines);

    // Drawing on a cairo context in the given colour (used by CairoContext). Return the size
    // of the drawn text.
    static Size drawInRect(cairo_t* cr, std::string_view text, const Font& font, const Rect& rect,
                           TextAlignment alignment, const Color& color);
    static Size drawAtPoint(cairo_t* cr, std::string_view text, const Font& font, Point point,
                            const Color& color);

    // The Pango context every measurement of this thread uses: 72 dpi, unhinted metrics, so
    // sizes do not depend on the scale the text is later drawn at.
    static PangoContext* pangoContext();
};

} // namespace zindle
