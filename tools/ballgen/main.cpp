// ballgen: draws the nine answer-ball pictures with cairo.
//
//   ballgen OUTPUT_DIR        writes OUTPUT_DIR/1.png ... 9.png (256 x 256) and 1@2x.png ...
//
// Every ball is a shaded sphere seen slightly from above, with a dark answer window whose
// centre sits 27 points below the picture's centre (where the app centres its answer text).
// The balls differ in body colour, window tint and the shape of the die inside the window.

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr double kSize = 256;        // picture size in points
constexpr double kRadius = 124;      // ball radius
constexpr double kWindowY = 155;     // centre of the answer window
constexpr double kWindowRadius = 74; // radius of the answer window
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};

struct Style {
    Rgb body;    // main colour of the sphere
    Rgb rim;     // colour near the edge (darker)
    Rgb liquid;  // window tint
    Rgb die;     // the die face floating in the window
    int sides;   // polygon of the die: 3 triangle, 4 diamond, 5, 6, ...; 0 a disk
    double turn; // rotation of the die in radians
};

// Nine distinct looks: the classic black ball and eight colour variants.
const Style kStyles[9] = {
    {{0.16, 0.16, 0.18}, {0.01, 0.01, 0.02}, {0.02, 0.04, 0.16}, {0.10, 0.22, 0.62}, 3, 0},
    {{0.10, 0.20, 0.55}, {0.01, 0.03, 0.14}, {0.01, 0.03, 0.12}, {0.15, 0.40, 0.80}, 3, kPi},
    {{0.62, 0.07, 0.09}, {0.16, 0.00, 0.02}, {0.10, 0.01, 0.03}, {0.55, 0.10, 0.16}, 5, 0},
    {{0.05, 0.45, 0.25}, {0.00, 0.10, 0.05}, {0.01, 0.08, 0.05}, {0.10, 0.50, 0.35}, 6, 0},
    {{0.40, 0.12, 0.55}, {0.09, 0.01, 0.14}, {0.06, 0.01, 0.12}, {0.42, 0.18, 0.70}, 4, 0},
    {{0.80, 0.55, 0.08}, {0.28, 0.14, 0.00}, {0.12, 0.06, 0.01}, {0.60, 0.35, 0.06}, 3, 0},
    {{0.05, 0.45, 0.50}, {0.00, 0.10, 0.13}, {0.01, 0.07, 0.09}, {0.08, 0.45, 0.55}, 0, 0},
    {{0.85, 0.30, 0.55}, {0.30, 0.03, 0.15}, {0.12, 0.02, 0.08}, {0.62, 0.15, 0.42}, 6, kPi / 6},
    {{0.62, 0.64, 0.68}, {0.18, 0.19, 0.22}, {0.04, 0.05, 0.08}, {0.30, 0.34, 0.45}, 5, kPi},
};

void polygon(cairo_t* cr, double cx, double cy, double r, int sides, double turn) {
    if (sides < 3) {
        cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
        return;
    }
    for (int i = 0; i < sides; ++i) {
        double a = turn - kPi / 2 + 2 * kPi * i / sides;
        double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        if (i == 0) {
            cairo_move_to(cr, x, y);
        } else {
            cairo_line_to(cr, x, y);
        }
    }
    cairo_close_path(cr);
}

void drawBall(cairo_t* cr, const Style& s) {
    const double c = kSize / 2;

    // Soft shadow under the ball.
    cairo_save(cr);
    cairo_translate(cr, c, c + kRadius - 4);
    cairo_scale(cr, 1, 0.18);
    cairo_pattern_t* shadow = cairo_pattern_create_radial(0, 0, 0, 0, 0, kRadius * 0.8);
    cairo_pattern_add_color_stop_rgba(shadow, 0, 0, 0, 0, 0.45);
    cairo_pattern_add_color_stop_rgba(shadow, 1, 0, 0, 0, 0);
    cairo_set_source(cr, shadow);
    cairo_arc(cr, 0, 0, kRadius * 0.8, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(shadow);
    cairo_restore(cr);

    // The sphere: lit from the upper left.
    cairo_pattern_t* body = cairo_pattern_create_radial(c - 40, c - 48, 6, c, c, kRadius);
    cairo_pattern_add_color_stop_rgb(body, 0, std::fmin(1, s.body.r + 0.35),
                                     std::fmin(1, s.body.g + 0.35), std::fmin(1, s.body.b + 0.35));
    cairo_pattern_add_color_stop_rgb(body, 0.45, s.body.r, s.body.g, s.body.b);
    cairo_pattern_add_color_stop_rgb(body, 1, s.rim.r, s.rim.g, s.rim.b);
    cairo_set_source(cr, body);
    cairo_arc(cr, c, c - 4, kRadius, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(body);

    // Bevelled ring around the window.
    cairo_pattern_t* ring = cairo_pattern_create_linear(0, kWindowY - kWindowRadius - 8, 0,
                                                        kWindowY + kWindowRadius + 8);
    cairo_pattern_add_color_stop_rgb(ring, 0, 0.02, 0.02, 0.03);
    cairo_pattern_add_color_stop_rgb(ring, 1, std::fmin(1, s.body.r + 0.25),
                                     std::fmin(1, s.body.g + 0.25), std::fmin(1, s.body.b + 0.25));
    cairo_set_source(cr, ring);
    cairo_arc(cr, c, kWindowY, kWindowRadius + 7, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(ring);

    // The dark liquid of the window.
    cairo_pattern_t* liquid =
        cairo_pattern_create_radial(c, kWindowY + 10, 4, c, kWindowY, kWindowRadius);
    cairo_pattern_add_color_stop_rgb(liquid, 0, s.liquid.r * 2.2, s.liquid.g * 2.2,
                                     s.liquid.b * 2.2);
    cairo_pattern_add_color_stop_rgb(liquid, 1, s.liquid.r * 0.4, s.liquid.g * 0.4,
                                     s.liquid.b * 0.4);
    cairo_set_source(cr, liquid);
    cairo_arc(cr, c, kWindowY, kWindowRadius, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(liquid);

    // The die floating in the liquid: a faint face behind the answer text.
    cairo_save(cr);
    cairo_arc(cr, c, kWindowY, kWindowRadius, 0, 2 * kPi);
    cairo_clip(cr);
    polygon(cr, c, kWindowY + 4, kWindowRadius * 0.86, s.sides, s.turn);
    cairo_pattern_t* die =
        cairo_pattern_create_radial(c, kWindowY, 4, c, kWindowY, kWindowRadius * 0.9);
    cairo_pattern_add_color_stop_rgba(die, 0, s.die.r, s.die.g, s.die.b, 0.85);
    cairo_pattern_add_color_stop_rgba(die, 1, s.die.r * 0.5, s.die.g * 0.5, s.die.b * 0.5, 0.7);
    cairo_set_source(cr, die);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(die);
    cairo_set_source_rgba(cr, s.die.r + 0.2, s.die.g + 0.2, s.die.b + 0.2, 0.5);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_restore(cr);

    // Glass shine over the window's upper edge.
    cairo_save(cr);
    cairo_arc(cr, c, kWindowY, kWindowRadius, 0, 2 * kPi);
    cairo_clip(cr);
    cairo_pattern_t* glass =
        cairo_pattern_create_linear(0, kWindowY - kWindowRadius, 0, kWindowY - 10);
    cairo_pattern_add_color_stop_rgba(glass, 0, 1, 1, 1, 0.22);
    cairo_pattern_add_color_stop_rgba(glass, 1, 1, 1, 1, 0);
    cairo_set_source(cr, glass);
    cairo_save(cr);
    cairo_translate(cr, c, kWindowY - kWindowRadius * 0.55);
    cairo_scale(cr, 1, 0.5);
    cairo_arc(cr, 0, 0, kWindowRadius * 0.8, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_pattern_destroy(glass);
    cairo_restore(cr);

    // Specular highlight of the sphere.
    cairo_save(cr);
    cairo_translate(cr, c - 46, c - 78);
    cairo_rotate(cr, -0.5);
    cairo_scale(cr, 1, 0.55);
    cairo_pattern_t* shine = cairo_pattern_create_radial(0, 0, 0, 0, 0, 44);
    cairo_pattern_add_color_stop_rgba(shine, 0, 1, 1, 1, 0.75);
    cairo_pattern_add_color_stop_rgba(shine, 1, 1, 1, 1, 0);
    cairo_set_source(cr, shine);
    cairo_arc(cr, 0, 0, 44, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(shine);
    cairo_restore(cr);
}

bool writeBall(const std::string& path, const Style& style, int scale) {
    const int pixels = int(kSize) * scale;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    drawBall(cr, style);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const std::string usage = "usage: ballgen OUTPUT_DIR\n"
                              "  Draws the nine ball pictures 1.png ... 9.png and their @2x\n"
                              "  versions into OUTPUT_DIR (the app keeps them in app/Resources).\n";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(usage.c_str(), stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(usage.c_str(), stderr);
        return 2;
    }
    const std::string dir = argv[1];
    for (int i = 0; i < 9; ++i) {
        std::printf("ballgen: drawing ball %d of 9\n", i + 1);
        const std::string base = dir + "/" + std::to_string(i + 1);
        if (!writeBall(base + ".png", kStyles[i], 1) ||
            !writeBall(base + "@2x.png", kStyles[i], 2)) {
            std::fprintf(stderr, "ballgen: cannot write %s.png\n", base.c_str());
            return 1;
        }
    }
    return 0;
}
