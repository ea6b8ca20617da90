#include "platform/graphics/TextLayout.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/FontConfiguration.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
// Pango matches fonts on a helper thread of its own and hands results over with glib's locks,
// which the thread checker cannot see inside the uninstrumented libraries. Weak, so a program
// can still give its own list.
extern "C" __attribute__((weak)) const char* __tsan_default_suppressions() {
    return "race:libpangoft2-1.0.so\n"
           "race:libfontconfig.so\n";
}
#endif

namespace zindle {

namespace {

// Widths beyond this do not constrain (Pango widths are ints of 1/1024 point).
constexpr float unconstrained = 1e6f;

struct Unref {
    void operator()(void* object) const { g_object_unref(object); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, Unref>;

float toPoints(int units) {
    return float(units) / PANGO_SCALE;
}

// Rounds up to whole points, forgiving the rounding noise of Pango units.
float roundUp(float v) {
    return std::ceil(v - 1e-3f);
}

std::string validUTF8(std::string_view text) {
    if (g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
        return std::string(text);
    }
    gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}

// width <= 0: no wrapping.
LayoutPtr makeLayout(const std::string& text, const Font& font, float width,
                     TextAlignment alignment) {
    LayoutPtr layout(pango_layout_new(TextLayout::pangoContext()));
    pango_layout_set_font_description(layout.get(), font.pangoDescription());
    pango_layout_set_text(layout.get(), text.data(), int(text.size()));
    if (width > 0 && width < unconstrained) {
        pango_layout_set_width(layout.get(), int(std::lround(width * PANGO_SCALE)));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    switch (alignment) {
    case TextAlignment::Left:
        pango_layout_set_alignment(layout.get(), PANGO_ALIGN_LEFT);
        break;
    case TextAlignment::Center:
        pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
        break;
    case TextAlignment::Right:
        pango_layout_set_alignment(layout.get(), PANGO_ALIGN_RIGHT);
        break;
    }
    return layout;
}

struct PlacedLine {
    PangoLayoutLine* line;
    Rect rect;      // logical box in points, relative to the layout's top-left
    float baseline; // from the layout's top
};

// The lines of a layout whose boxes end within maxHeight.
std::vector<PlacedLine> placedLines(PangoLayout* layout, float maxHeight) {
    std::vector<PlacedLine> lines;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        const Rect rect(toPoints(logical.x), toPoints(logical.y), toPoints(logical.width),
                        toPoints(logical.height));
        if (rect.maxY() > maxHeight + 1e-3f) {
            break;
        }
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        lines.push_back({line, rect, toPoints(pango_layout_iter_get_baseline(iter))});
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return lines;
}

struct Laid {
    LayoutPtr layout;
    std::vector<PlacedLine> lines;
};

// Lays out the text wrapped to the width and keeps the lines within the height. Breaking a
// long word at characters costs Pango time that grows with the square of the text, so a
// growing prefix of the text is laid out until the lines that fit are known: wrapping is
// greedy, so lines well before the end of a prefix are those of the whole text.
Laid layOut(const std::string& text, const Font& font, Size box, TextAlignment alignment) {
    size_t prefix = 512;
    for (;;) {
        const bool whole = prefix >= text.size();
        size_t end = whole ? text.size() : prefix;
        while (end > 0 && end < text.size() && (uint8_t(text[end]) & 0xc0) == 0x80) {
            --end; // not inside a character
        }
        Laid laid;
        laid.layout = makeLayout(whole ? text : text.substr(0, end), font, box.width, alignment);
        laid.lines = placedLines(laid.layout.get(), box.height);
        if (whole || int(laid.lines.size()) + 2 <= pango_layout_get_line_count(laid.layout.get())) {
            return laid;
        }
        prefix *= 4;
    }
}

bool fitsNothing(std::string_view text, Size box) {
    return text.empty() || !(box.width > 0) || !(box.height > 0);
}

Size sizeOfPlaced(const std::vector<PlacedLine>& lines) {
    float width = 0, bottom = 0;
    for (const auto& line : lines) {
        width = std::max(width, line.rect.width());
        bottom = std::max(bottom, line.rect.maxY());
    }
    return {roundUp(width), roundUp(bottom)};
}

void setColor(cairo_t* cr, const Color& color) {
    cairo_set_source_rgba(cr, std::clamp(color.r, 0.0f, 1.0f), std::clamp(color.g, 0.0f, 1.0f),
                          std::clamp(color.b, 0.0f, 1.0f), std::clamp(color.a, 0.0f, 1.0f));
}

} // namespace

namespace {
// At exit, after the thread's own context is gone: drop the font map of the main thread, so
// that leak checkers see only what the program itself leaked. fontconfig's own configuration
// stays: finishing it while cairo still holds font faces aborts inside fontconfig.
void releaseFonts() {
    pango_cairo_font_map_set_default(nullptr);
}
} // namespace

PangoContext* TextLayout::pangoContext() {
    thread_local std::unique_ptr<PangoContext, Unref> context = [] {
        static std::once_flag once;
        std::call_once(once, [] {
            FontConfiguration::install();
            std::atexit(releaseFonts);
        });
        PangoFontMap* map = pango_cairo_font_map_get_default();
        std::unique_ptr<PangoContext, Unref> ctx(pango_font_map_create_context(map));
        pango_cairo_context_set_resolution(ctx.get(), 72);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(ctx.get(), options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(ctx.get(), FALSE);
        return ctx;
    }();
    return context.get();
}

Size TextLayout::sizeOfLine(std::string_view text, const Font& font) {
    if (text.empty()) {
        return {0, 0};
    }
    auto layout = makeLayout(validUTF8(text), font, 0, TextAlignment::Left);
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return {roundUp(toPoints(logical.width)), roundUp(toPoints(logical.height))};
}

Size TextLayout::sizeConstrained(std::string_view text, const Font& font, Size max) {
    if (fitsNothing(text, max)) {
        return {0, 0};
    }
    Size size = sizeOfPlaced(layOut(validUTF8(text), font, max, TextAlignment::Left).lines);
    size.width = std::min(size.width, max.width);
    return size;
}

std::vector<TextLine> TextLayout::linesInRect(std::string_view text, const Font& font, Size box,
                                              TextAlignment alignment) {
    std::vector<TextLine> out;
    if (fitsNothing(text, box)) {
        return out;
    }
    const std::string valid = validUTF8(text);
    const Laid laid = layOut(valid, font, box, alignment);
    for (const auto& placed : laid.lines) {
        const auto start = size_t(std::max(0, placed.line->start_index));
        const auto length = size_t(std::max(0, placed.line->length));
        std::string lineText = valid.substr(std::min(start, valid.size()), length);
        while (!lineText.empty() && (lineText.back() == '\n' || lineText.back() == '\r')) {
            lineText.pop_back();
        }
        out.push_back({std::move(lineText), placed.rect});
    }
    return out;
}

Size TextLayout::sizeOfLines(const std::vector<TextLine>& lines) {
    float width = 0, bottom = 0;
    for (const auto& line : lines) {
        width = std::max(width, line.rect.width());
        bottom = std::max(bottom, line.rect.maxY());
    }
    return {roundUp(width), roundUp(bottom)};
}

Size TextLayout::drawInRect(cairo_t* cr, std::string_view text, const Font& font, const Rect& rect,
                            TextAlignment alignment, const Color& color) {
    if (fitsNothing(text, rect.size)) {
        return {0, 0};
    }
    const Laid laid = layOut(validUTF8(text), font, rect.size, alignment);
    const auto& lines = laid.lines;
    setColor(cr, color);
    for (const auto& placed : lines) {
        cairo_move_to(cr, rect.x() + placed.rect.x(), rect.y() + placed.baseline);
        pango_cairo_show_layout_line(cr, placed.line);
    }
    cairo_new_path(cr);
    return sizeOfPlaced(lines);
}

Size TextLayout::drawAtPoint(cairo_t* cr, std::string_view text, const Font& font, Point point,
                             const Color& color) {
    if (text.empty()) {
        return {0, 0};
    }
    auto layout = makeLayout(validUTF8(text), font, 0, TextAlignment::Left);
    setColor(cr, color);
    cairo_move_to(cr, point.x, point.y);
    pango_cairo_show_layout(cr, layout.get());
    cairo_new_path(cr);
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return {roundUp(toPoints(logical.width)), roundUp(toPoints(logical.height))};
}

} // namespace zindle
