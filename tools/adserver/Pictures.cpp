/*
 * Draws the server's images with cairo and returns them as PNG bytes: browser arrows, action icons
 * for the answer actions, the sample ads' icons and banners, and named pictures. Every public
 * drawing method first checks its name or number against a fixed list and returns an empty string
 * when it is unknown. Otherwise it hands a drawing lambda to png(), which runs it on a fresh
 * transparent surface and collects the encoded bytes. Icons are built from shared helpers: tile()
 * lays a rounded gradient square, then a white glyph or shape goes on top.
 */
#include "tools/adserver/Pictures.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace zindle::adserver {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Four quarter arcs, clockwise from the top-right corner, joined by the straight edges cairo adds
// between arcs. The new sub-path stops a line being drawn from an earlier point, and r must be at
// most half of w and h.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// A tile with a vertical gradient of one hue, the base of action and ad icons.
void tile(cairo_t* cr, int size, double r, double g, double b) {
    // The top is the hue lightened by 0.3 per channel, capped at 1, fading to the hue itself at
    // the bottom; e.g. (0.15, 0.4, 0.8) starts at (0.45, 0.7, 1.0).
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, size);
    cairo_pattern_add_color_stop_rgb(gradient, 0, std::min(1.0, r + 0.3), std::min(1.0, g + 0.3),
                                     std::min(1.0, b + 0.3));
    cairo_pattern_add_color_stop_rgb(gradient, 1, r, g, b);
    roundedRect(cr, 1, 1, size - 2, size - 2, size * 0.2);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
}

void arrow(cairo_t* cr, int size, bool pointsLeft) {
    // A filled triangle in the caller's current source colour, its tip at 20% or 80% of the width
    // and its base spanning 18% to 82% of the height.
    double s = size;
    double tipX = pointsLeft ? s * 0.2 : s * 0.8;
    double baseX = pointsLeft ? s * 0.75 : s * 0.25;
    cairo_move_to(cr, tipX, s * 0.5);
    cairo_line_to(cr, baseX, s * 0.18);
    cairo_line_to(cr, baseX, s * 0.82);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void glyph(cairo_t* cr, std::string_view word, double s) {
    // Draws in white with a line width of 8% of the size; a word not listed here draws nothing on
    // the tile.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, s * 0.08);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    double c = s / 2;
    if (word == "url") { // a globe
        cairo_arc(cr, c, c, s * 0.3, 0, 2 * kPi);
        cairo_move_to(cr, c - s * 0.3, c);
        cairo_line_to(cr, c + s * 0.3, c);
        cairo_stroke(cr);
        // The ellipse path is built under a horizontal scale of 0.45 but stroked after restore, so
        // its pen keeps an even width instead of being squashed.
        cairo_save(cr);
        cairo_translate(cr, c, c);
        cairo_scale(cr, 0.45, 1);
        cairo_arc(cr, 0, 0, s * 0.3, 0, 2 * kPi);
        cairo_restore(cr);
        cairo_stroke(cr);
    } else if (word == "app") { // four small squares
        for (int i = 0; i < 4; ++i) {
            roundedRect(cr, s * (0.24 + 0.28 * (i % 2)), s * (0.24 + 0.28 * (i / 2)), s * 0.22,
                        s * 0.22, s * 0.05);
        }
        cairo_fill(cr);
    } else if (word == "itunes") { // a note
        cairo_arc(cr, s * 0.38, s * 0.7, s * 0.1, 0, 2 * kPi);
        cairo_arc(cr, s * 0.66, s * 0.62, s * 0.1, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_move_to(cr, s * 0.47, s * 0.7);
        cairo_line_to(cr, s * 0.47, s * 0.25);
        cairo_line_to(cr, s * 0.75, s * 0.18);
        cairo_line_to(cr, s * 0.75, s * 0.62);
        cairo_stroke(cr);
    } else if (word == "canvas") { // a framed page
        cairo_rectangle(cr, s * 0.25, s * 0.22, s * 0.5, s * 0.56);
        cairo_stroke(cr);
        cairo_rectangle(cr, s * 0.33, s * 0.32, s * 0.34, s * 0.14);
        cairo_fill(cr);
    } else if (word == "call") { // a handset
        // A thicker line of 14% of the size, stroked along the upper-left half of a circle from
        // 135° to 315°.
        cairo_set_line_width(cr, s * 0.14);
        cairo_arc(cr, c, c, s * 0.24, kPi * 0.75, kPi * 1.75);
        cairo_stroke(cr);
    } else if (word == "contact") { // a person
        cairo_arc(cr, c, s * 0.36, s * 0.13, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_arc(cr, c, s * 0.85, s * 0.3, kPi, 2 * kPi);
        cairo_fill(cr);
    } else if (word == "search") { // a magnifier
        cairo_arc(cr, s * 0.44, s * 0.44, s * 0.18, 0, 2 * kPi);
        cairo_move_to(cr, s * 0.57, s * 0.57);
        cairo_line_to(cr, s * 0.76, s * 0.76);
        cairo_stroke(cr);
    } else if (word == "video") { // play
        cairo_move_to(cr, s * 0.36, s * 0.26);
        cairo_line_to(cr, s * 0.74, c);
        cairo_line_to(cr, s * 0.36, s * 0.74);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else if (word == "message") { // a speech bubble
        roundedRect(cr, s * 0.2, s * 0.24, s * 0.6, s * 0.4, s * 0.1);
        cairo_fill(cr);
        cairo_move_to(cr, s * 0.32, s * 0.6);
        cairo_line_to(cr, s * 0.28, s * 0.8);
        cairo_line_to(cr, s * 0.48, s * 0.6);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else if (word == "map") { // a pin
        cairo_arc(cr, c, s * 0.4, s * 0.17, kPi * 0.85, kPi * 2.15);
        cairo_line_to(cr, c, s * 0.8);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

struct Hue {
    double r, g, b;
};

// A word not listed here gets the same colour as "map", which is the only action word that relies
// on this.
Hue hueFor(std::string_view word) {
    if (word == "url")
        return {0.15, 0.4, 0.8};
    if (word == "app")
        return {0.2, 0.6, 0.3};
    if (word == "itunes")
        return {0.55, 0.25, 0.7};
    if (word == "canvas")
        return {0.85, 0.5, 0.1};
    if (word == "call")
        return {0.15, 0.65, 0.2};
    if (word == "contact")
        return {0.4, 0.45, 0.55};
    if (word == "search")
        return {0.2, 0.5, 0.75};
    if (word == "video")
        return {0.8, 0.2, 0.2};
    if (word == "message")
        return {0.25, 0.55, 0.35};
    return {0.3, 0.6, 0.6}; // map
}

// Indexed by the sample number minus one, by adIcon() and banner(), after both check that the
// number is in range.
const Hue kSampleHues[Pictures::kSampleCount] = {
    {0.9, 0.45, 0.1}, {0.2, 0.5, 0.8}, {0.4, 0.7, 0.2}};

} // namespace

std::string Pictures::png(int width, int height, const std::function<void(cairo_t*)>& draw) {
    // An ARGB32 image surface starts fully transparent, so whatever the lambda leaves unpainted
    // stays see-through in the PNG.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_destroy(cr);
    std::string bytes;
    // The context is destroyed before encoding, so all drawing has finished; each chunk of PNG
    // data is appended to bytes through the closure pointer.
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    cairo_surface_destroy(surface);
    return bytes;
}

const std::vector<std::string>& Pictures::browserIconNames() {
    static const std::vector<std::string> names = {"back", "back_disable", "forward",
                                                   "forward_disable"};
    return names;
}

const std::vector<std::string>& Pictures::actionWords() {
    static const std::vector<std::string> words = {
        "url", "app", "itunes", "canvas", "call", "contact", "search", "video", "map", "message"};
    return words;
}

std::string Pictures::browserIcon(std::string_view name) {
    const auto& names = browserIconNames();
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        return {};
    }
    // Names come only from browserIconNames(), so "back" and "back_disable" point left, and the
    // disabled variants are drawn at 35% opacity.
    bool disabled = name.ends_with("_disable");
    bool back = name.starts_with("back");
    return png(kBrowserIconSize, kBrowserIconSize, [&](cairo_t* cr) {
        cairo_set_source_rgba(cr, 1, 1, 1, disabled ? 0.35 : 1.0);
        arrow(cr, kBrowserIconSize, back);
    });
}

std::string Pictures::actionIcon(std::string_view word) {
    const auto& words = actionWords();
    if (std::find(words.begin(), words.end(), word) == words.end()) {
        return {};
    }
    Hue hue = hueFor(word);
    return png(kActionIconSize, kActionIconSize, [&](cairo_t* cr) {
        tile(cr, kActionIconSize, hue.r, hue.g, hue.b);
        glyph(cr, word, kActionIconSize);
    });
}

std::string Pictures::adIcon(int n) {
    // Sample 1 is a sun and 2 is a diamond, and every other valid number gets the leaf.
    if (n < 1 || n > kSampleCount) {
        return {};
    }
    Hue hue = kSampleHues[n - 1];
    return png(kAdIconSize, kAdIconSize, [&](cairo_t* cr) {
        tile(cr, kAdIconSize, hue.r, hue.g, hue.b);
        cairo_set_source_rgb(cr, 1, 1, 1);
        double s = kAdIconSize;
        if (n == 1) { // a sun
            cairo_arc(cr, s / 2, s / 2, s * 0.2, 0, 2 * kPi);
            cairo_fill(cr);
        } else if (n == 2) { // a star-ish diamond
            cairo_move_to(cr, s / 2, s * 0.18);
            cairo_line_to(cr, s * 0.8, s / 2);
            cairo_line_to(cr, s / 2, s * 0.82);
            cairo_line_to(cr, s * 0.2, s / 2);
            cairo_close_path(cr);
            cairo_fill(cr);
        } else { // a leaf
            cairo_save(cr);
            cairo_translate(cr, s / 2, s / 2);
            cairo_rotate(cr, -kPi / 4);
            cairo_scale(cr, 1, 0.5);
            cairo_arc(cr, 0, 0, s * 0.3, 0, 2 * kPi);
            cairo_restore(cr);
            cairo_fill(cr);
        }
    });
}

const std::vector<std::string>& Pictures::pictureNames() {
    static const std::vector<std::string> names = {"sun", "diamond", "leaf", "lens"};
    return names;
}

std::string Pictures::picture(std::string_view name) {
    const auto& names = pictureNames();
    // The position in pictureNames() is the sample number for adIcon(): "sun" is 1, "diamond" is
    // 2, "leaf" is 3. "lens" is handled before that mapping is used.
    auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) {
        return {};
    }
    if (name == "lens") { // the search ads' tile
        return png(kAdIconSize, kAdIconSize, [&](cairo_t* cr) {
            tile(cr, kAdIconSize, 0.95, 0.95, 0.95);
            cairo_set_source_rgb(cr, 0.2, 0.45, 0.8);
            cairo_set_line_width(cr, kAdIconSize * 0.09);
            cairo_arc(cr, kAdIconSize * 0.44, kAdIconSize * 0.44, kAdIconSize * 0.18, 0, 2 * kPi);
            cairo_move_to(cr, kAdIconSize * 0.57, kAdIconSize * 0.57);
            cairo_line_to(cr, kAdIconSize * 0.76, kAdIconSize * 0.76);
            cairo_stroke(cr);
        });
    }
    return adIcon(int(it - names.begin()) + 1);
}

std::string Pictures::banner(int n) {
    if (n < 1 || n > kSampleCount) {
        return {};
    }
    Hue hue = kSampleHues[n - 1];
    return png(kBannerWidth, kBannerHeight, [&](cairo_t* cr) {
        cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, kBannerWidth, 0);
        cairo_pattern_add_color_stop_rgb(gradient, 0, hue.r, hue.g, hue.b);
        cairo_pattern_add_color_stop_rgb(gradient, 1, hue.r * 0.5, hue.g * 0.5, hue.b * 0.5);
        cairo_rectangle(cr, 0, 0, kBannerWidth, kBannerHeight);
        cairo_set_source(cr, gradient);
        cairo_fill(cr);
        cairo_pattern_destroy(gradient);
        // A row of circles and a bar: a clean picture without fonts.
        cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
        // Sample n draws n + 2 circles of radius 9, 26 pixels apart from x = 24; for n = 3 the
        // last is centred at 128 and ends at 137, left of the bar.
        for (int i = 0; i < n + 2; ++i) {
            cairo_arc(cr, 24 + i * 26, kBannerHeight / 2.0, 9, 0, 2 * kPi);
            cairo_fill(cr);
        }
        // A radius of 8 is half the bar's 16-pixel height, which turns the bar from x 180 to 300
        // into a pill.
        roundedRect(cr, 180, 16, 120, 16, 8);
        cairo_fill(cr);
    });
}

} // namespace zindle::adserver
