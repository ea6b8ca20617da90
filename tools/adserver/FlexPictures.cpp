/*
 * Draws the two flex ad assets with Cairo and names the paths they are served at. picture picks a
 * drawing function by name and hands it, with its square size, to Pictures::png. path puts the
 * name under kFolder with a .png ending. Each call to picture draws the image afresh; nothing is
 * cached here.
 */
#include "tools/adserver/FlexPictures.h"

#include "tools/adserver/Pictures.h"

#include <cmath>

namespace zindle::adserver {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A dark ball lit from the upper left, with a pale triangle window in its middle.
void drawOrb(cairo_t* cr, double s) {
    // The centre is c and the radius r sits one pixel inside half the side, so the ball's edge is
    // not clipped; at 40 pixels, c = 20 and r = 19.
    const double c = s / 2, r = s / 2 - 1;
    // The radial gradient runs from a small circle up and to the left of centre out to the full
    // ball, which gives the lit-from-the-upper-left shading.
    cairo_pattern_t* shade =
        cairo_pattern_create_radial(c - r * 0.35, c - r * 0.4, r * 0.1, c, c, r);
    cairo_pattern_add_color_stop_rgb(shade, 0, 0.55, 0.5, 0.75);
    cairo_pattern_add_color_stop_rgb(shade, 0.6, 0.16, 0.12, 0.3);
    cairo_pattern_add_color_stop_rgb(shade, 1, 0.04, 0.03, 0.08);
    cairo_arc(cr, c, c, r, 0, 2 * kPi);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);

    // A dark disc sits slightly below centre, then the pale triangle is drawn on it, pointing
    // down.
    cairo_arc(cr, c, c + r * 0.05, r * 0.42, 0, 2 * kPi);
    cairo_set_source_rgb(cr, 0.08, 0.1, 0.35);
    cairo_fill(cr);
    cairo_move_to(cr, c - r * 0.28, c - r * 0.12);
    cairo_line_to(cr, c + r * 0.28, c - r * 0.12);
    cairo_line_to(cr, c, c + r * 0.3);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.55, 0.75, 1.0);
    cairo_fill(cr);

    // The scale inside save and restore squashes only the arc into an ellipse. Restore brings back
    // the unscaled transform before the fill, and the built path survives because the path is not
    // part of the saved state.
    cairo_save(cr);
    cairo_translate(cr, c - r * 0.38, c - r * 0.5);
    cairo_scale(cr, 1, 0.6);
    cairo_arc(cr, 0, 0, r * 0.26, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.55);
    cairo_fill(cr);
}

// Ten points alternate between the outer and inner radius, 36 degrees apart, starting straight up
// at -90 degrees. The shape is filled with whatever source the caller set.
void star(cairo_t* cr, double cx, double cy, double outer) {
    const double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? outer : inner;
        const double angle = -kPi / 2 + i * kPi / 5;
        const double x = cx + radius * std::cos(angle), y = cy + radius * std::sin(angle);
        if (i == 0) {
            cairo_move_to(cr, x, y);
        } else {
            cairo_line_to(cr, x, y);
        }
    }
    cairo_close_path(cr);
    cairo_fill(cr);
}

void drawStars(cairo_t* cr, double s) {
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, s);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0.98, 0.72, 0.25);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0.85, 0.35, 0.1);
    const double r = s * 0.2;
    // A rounded square made of four quarter arcs of radius 0.2 s, inset one pixel and joined
    // clockwise; at 36 pixels, r = 7.2. The new sub-path keeps the first arc from drawing a line
    // out of any current point.
    cairo_new_sub_path(cr);
    cairo_arc(cr, s - 1 - r, 1 + r, r, -kPi / 2, 0);
    cairo_arc(cr, s - 1 - r, s - 1 - r, r, 0, kPi / 2);
    cairo_arc(cr, 1 + r, s - 1 - r, r, kPi / 2, kPi);
    cairo_arc(cr, 1 + r, 1 + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
    // All three stars take this cream colour, since star fills with the current source.
    cairo_set_source_rgb(cr, 1, 1, 0.92);
    star(cr, s * 0.5, s * 0.4, s * 0.24);
    star(cr, s * 0.24, s * 0.72, s * 0.13);
    star(cr, s * 0.76, s * 0.72, s * 0.13);
}

} // namespace

const std::vector<std::string>& FlexPictures::names() {
    static const std::vector<std::string> list = {"orb", "stars"};
    return list;
}

std::string FlexPictures::picture(std::string_view name) {
    if (name == "orb") {
        return Pictures::png(kOrbSize, kOrbSize, [](cairo_t* cr) { drawOrb(cr, kOrbSize); });
    }
    if (name == "stars") {
        return Pictures::png(kStarsSize, kStarsSize,
                             [](cairo_t* cr) { drawStars(cr, kStarsSize); });
    }
    // An unknown name gives an empty string rather than a picture.
    return {};
}

std::string FlexPictures::path(std::string_view name) {
    // For example, "orb" gives /static/iphone/flex/orb.png, the path that FlexMarkup's asset URLs
    // put after the base.
    return std::string(kFolder) + std::string(name) + ".png";
}

} // namespace zindle::adserver
