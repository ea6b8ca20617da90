/*
 * Tests that CairoContext turns paths, clips, gradients, images, transforms and text into the
 * expected pixels, each by drawing on a fresh context and probing single pixels of ctx.image()
 * with near(). Table-driven tests loop over a Case array, and SCOPED_TRACE names the case that
 * fails. A context's image is addressed in pixels, so on a context of scale 2 a point (x, y) is
 * probed at (2x, 2y). No test depends on another's state; the last one also writes its scene as a
 * PNG and reads it back.
 */
#include "platform/graphics/CairoContext.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"

#include "platform/graphics/tests/TestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace zindle;
using zindle::testing::near;

namespace {

// Kept as a float so angle arithmetic such as 3 * pi / 2 stays in the float type the arc calls
// take.
constexpr float pi = std::numbers::pi_v<float>;
const Color red = Color::rgba(1, 0, 0);
const Color blue = Color::rgba(0, 0, 1);
const Color white = Color::whiteColor();

// Whether any pixel of the rectangle (in pixels) is darker than mid-grey.
bool anyDark(const Image& image, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const Color c = image.pixelAt(x, y);
            // Dark means mostly opaque with a channel sum under 1.5, an average below one half;
            // transparent pixels never count, so the unpainted parts of a context that was never
            // filled do not read as dark.
            if (c.a > 0.5f && c.r + c.g + c.b < 1.5f) {
                return true;
            }
        }
    }
    return false;
}

// Picture: top row red, bottom row blue.
std::shared_ptr<Image> redOverBlue() {
    // Row-major RGBA with four bytes a pixel: the first eight bytes are the two red pixels of row
    // 0, the last eight the two blue pixels of row 1.
    const std::vector<uint8_t> rgba = {255, 0, 0,   255, 255, 0, 0,   255,
                                       0,   0, 255, 255, 0,   0, 255, 255};
    return Image::fromRGBA(2, 2, rgba);
}

} // namespace

TEST(CairoContextTest, ArcFlagZeroRunsClockwiseOnScreen) {
    struct Case {
        int flag;
        float start, end;
        Point filled[2];
        Point empty[2];
    };
    // With y pointing down, increasing angles turn clockwise on screen. In the third case (55, 20)
    // lies 5 right of and 30 above the centre, at about 280 degrees, inside 270..315; (80, 45)
    // sits near 350 degrees and (40, 20) left of vertical, so both stay empty.
    const Case cases[] = {
        // 0 to pi/2 through increasing angles: the lower right quarter (y down).
        {0, 0, pi / 2, {{70, 70}, {75, 55}}, {{30, 30}, {70, 30}}},
        // The same angles the other way: the three other quarters.
        {1, 0, pi / 2, {{30, 30}, {70, 30}}, {{70, 70}, {75, 55}}},
        // 3pi/2 to 7pi/4: the eighth right of straight up.
        {0, 3 * pi / 2, 7 * pi / 4, {{55, 20}, {58, 25}}, {{40, 20}, {80, 45}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        CairoContext ctx({100, 100});
        ctx.setFillColor(red);
        // Starting at the centre and closing the path makes a pie slice, so the fill covers the
        // whole sector and not only the segment cut off by the arc's chord.
        ctx.moveToPoint(50, 50);
        ctx.addArc(50, 50, 40, c.start, c.end, c.flag);
        ctx.closePath();
        ctx.fillPath();
        auto image = ctx.image();
        for (Point p : c.filled) {
            EXPECT_TRUE(near(image->pixelAt(int(p.x), int(p.y)), red)) << p.x << "," << p.y;
        }
        for (Point p : c.empty) {
            EXPECT_TRUE(near(image->pixelAt(int(p.x), int(p.y)), Color::clear()))
                << p.x << "," << p.y;
        }
    }
}

TEST(CairoContextTest, RoundedClipCutsTheCornersOfAPicture) {
    CairoContext ctx({60, 60});
    auto picture = Image::filled(40, 40, blue);
    // The clip is set between saveGState and restoreGState so that restoring removes it, which the
    // red fill at the end checks.
    ctx.saveGState();
    ctx.moveToPoint(10, 20);
    ctx.addArcToPoint(10, 50, 20, 50, 10);
    ctx.addArcToPoint(50, 50, 50, 40, 10);
    ctx.addArcToPoint(50, 10, 40, 10, 10);
    // The four tangent arcs trace the square 10..50 with corners of radius 10. (11, 11) lies about
    // 12.7 from the corner arc's centre (20, 20), outside the radius, so it stays clear; (16, 16)
    // lies about 5.7 from it and is covered.
    ctx.addArcToPoint(10, 10, 10, 20, 10);
    ctx.clip();
    ctx.drawImageAtPoint(*picture, {10, 10});
    ctx.restoreGState();
    auto image = ctx.image();
    for (Point corner : {Point{11, 11}, Point{48, 11}, Point{11, 48}, Point{48, 48}}) {
        EXPECT_TRUE(near(image->pixelAt(int(corner.x), int(corner.y)), Color::clear()))
            << corner.x << "," << corner.y;
    }
    for (Point inside : {Point{30, 30}, Point{11, 30}, Point{30, 11}, Point{16, 16}}) {
        EXPECT_TRUE(near(image->pixelAt(int(inside.x), int(inside.y)), blue))
            << inside.x << "," << inside.y;
    }
    // The clip was restored: drawing reaches the corners again.
    ctx.setFillColor(red);
    ctx.fillRect({0, 0, 60, 60});
    EXPECT_TRUE(near(ctx.image()->pixelAt(11, 11), red));
}

TEST(CairoContextTest, GradientDrawsNothingBeforeItsStartAndExtendsItsEnd) {
    const Color base = Color::rgba(0, 0, 1);
    struct Case {
        const char* name;
        Point start, end;
        Point before, middle, past;
    };
    // Each middle point sits half-way from start to end, e.g. y 40 between 20 and 60, where the
    // colour's alpha is half-way from 0.5 to 1, i.e. 0.75. Blue at 0.75 over white gives 0.25,
    // 0.25, 1.
    const Case cases[] = {
        {"downwards", {50, 20}, {50, 60}, {50, 10}, {50, 40}, {50, 90}},
        {"to the left", {80, 50}, {40, 50}, {90, 50}, {60, 50}, {5, 50}},
        {"diagonal", {20, 20}, {50, 50}, {10, 10}, {35, 35}, {90, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CairoContext ctx({100, 100});
        ctx.setFillColor(white);
        ctx.fillRect({0, 0, 100, 100});
        ctx.drawLinearGradient(base.withAlpha(0.5f), base, c.start, c.end);
        auto image = ctx.image();
        EXPECT_TRUE(near(image->pixelAt(int(c.before.x), int(c.before.y)), white));
        EXPECT_TRUE(near(image->pixelAt(int(c.past.x), int(c.past.y)), base));
        // Half-way: three quarters blue over white.
        EXPECT_TRUE(near(image->pixelAt(int(c.middle.x), int(c.middle.y)),
                         Color::rgba(0.25f, 0.25f, 1), 0.05f));
    }
    // Inside a clip the extension stops at the clip.
    CairoContext ctx({100, 100});
    // The gradient ends at y 21 and its end colour extends only to the clip's edge at 48; with no
    // white fill here, y 60 stays transparent.
    ctx.clipToRect({0, 0, 100, 48});
    ctx.drawLinearGradient(base.withAlpha(0.5f), base, {50, 0}, {50, 21});
    EXPECT_TRUE(near(ctx.image()->pixelAt(50, 40), base));
    EXPECT_TRUE(near(ctx.image()->pixelAt(50, 60), Color::clear()));
}

TEST(CairoContextTest, RawImageDrawIsBottomUpUnlessTheCallerFlips) {
    auto picture = redOverBlue();
    ASSERT_TRUE(picture);
    // The probes at y 12 and 27 fall in the top and bottom halves of this rectangle, and those at
    // 5 and 35 fall outside it.
    const Rect bounds(0, 10, 20, 20);
    struct Case {
        const char* name;
        bool raw, flip;
        Color top, bottom;
    };
    const Case cases[] = {
        {"at a point", false, false, red, blue},
        {"raw", true, false, blue, red},
        {"raw, flipped around the bounds", true, true, red, blue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CairoContext ctx({20, 40});
        ctx.saveGState();
        if (c.flip) {
            // The three steps map y to 40 - y, which turns the rectangle 10..30 onto itself upside
            // down (12 goes to 28), undoing the bottom-up placement of drawImageRaw.
            ctx.translateCTM(0, bounds.height() + bounds.y());
            ctx.scaleCTM(1, -1);
            ctx.translateCTM(0, -bounds.y());
        }
        if (c.raw) {
            ctx.drawImageRaw(*picture, bounds);
        } else {
            ctx.drawImageInRect(*picture, bounds);
        }
        ctx.restoreGState();
        auto image = ctx.image();
        EXPECT_TRUE(near(image->pixelAt(10, 12), c.top));
        EXPECT_TRUE(near(image->pixelAt(10, 27), c.bottom));
        EXPECT_TRUE(near(image->pixelAt(10, 5), Color::clear()));
        EXPECT_TRUE(near(image->pixelAt(10, 35), Color::clear()));
    }
}

TEST(CairoContextTest, ScaleTwoDoublesThePixels) {
    CairoContext ctx({50, 30}, 2);
    EXPECT_EQ(ctx.ctm(), AffineTransform::makeScale(2, 2));
    ctx.setFillColor(red);
    // At scale 2 the rectangle 10..20 by 10..15 in points covers pixels 20..40 by 20..30, so
    // pixels 21 and 39 are red and 19 and 41 are not.
    ctx.fillRect({10, 10, 10, 5});
    auto image = ctx.image();
    EXPECT_EQ(image->pixelWidth(), 100);
    EXPECT_EQ(image->pixelHeight(), 60);
    EXPECT_EQ(image->size(), (Size{50, 30}));
    EXPECT_TRUE(near(image->pixelAt(21, 21), red));
    EXPECT_TRUE(near(image->pixelAt(39, 29), red));
    EXPECT_TRUE(near(image->pixelAt(41, 21), Color::clear()));
    EXPECT_TRUE(near(image->pixelAt(19, 21), Color::clear()));
}

TEST(CairoContextTest, AlphaStrokesAndClear) {
    CairoContext ctx({40, 40});
    ctx.setFillColor(white);
    ctx.fillRect({0, 0, 40, 40});
    ctx.saveGState();
    ctx.setAlpha(0.5f);
    ctx.setFillColor(red);
    ctx.fillRect({0, 0, 10, 10});
    ctx.restoreGState();
    ctx.setStrokeColor(blue);
    ctx.setLineWidth(4);
    ctx.moveToPoint(20, 0);
    ctx.addLineToPoint(20, 40);
    ctx.strokePath();
    ctx.clearRect({30, 30, 10, 10});
    auto image = ctx.image();
    // Red at alpha 0.5 over white mixes to 1, 0.5, 0.5; the alpha was set inside saved state, so
    // the later stroke is opaque again.
    EXPECT_TRUE(near(image->pixelAt(5, 5), Color::rgba(1, 0.5f, 0.5f)));
    EXPECT_TRUE(near(image->pixelAt(19, 20), blue));
    EXPECT_TRUE(near(image->pixelAt(21, 20), blue));
    EXPECT_TRUE(near(image->pixelAt(23, 20), white)) << "line width 4 covers 18..22";
    // clearRect leaves transparent pixels rather than painting the fill colour.
    EXPECT_TRUE(near(image->pixelAt(35, 35), Color::clear()));
}

// Filling or clipping to a rectangle, gradients and text leave a path being built alone.
TEST(CairoContextTest, RectangleFillsAndTextKeepTheCurrentPath) {
    auto font = Font::systemFontOfSize(10);
    CairoContext ctx({40, 40});
    ctx.setStrokeColor(blue);
    ctx.setLineWidth(2);
    // This move starts a path that must survive the rectangle fill, the text, the clip and the
    // gradient, so the final stroke runs from (0, 35) to (40, 35).
    ctx.moveToPoint(0, 35);
    ctx.setFillColor(red);
    ctx.fillRect({0, 0, 10, 10});
    ctx.drawTextAtPoint("x", *font, {20, 0});
    ctx.saveGState();
    ctx.clipToRect({30, 0, 10, 5});
    ctx.drawLinearGradient(red, red, {30, 0}, {30, 5});
    ctx.restoreGState();
    ctx.addLineToPoint(40, 35);
    ctx.strokePath();
    auto image = ctx.image();
    EXPECT_TRUE(near(image->pixelAt(5, 5), red));
    EXPECT_TRUE(near(image->pixelAt(35, 2), red));
    EXPECT_TRUE(near(image->pixelAt(2, 35), blue)) << "the line starts at the first move";
    EXPECT_TRUE(near(image->pixelAt(38, 35), blue));
    // Had the rectangle or text added segments to the path, the stroke would also cross this pixel
    // between them and the line.
    EXPECT_TRUE(near(image->pixelAt(20, 30), Color::clear())) << "no stray segments";
}

// A front end hands in its own cairo context (a window's surface, at its scale).
TEST(CairoContextTest, DrawsOnAForeignCairoContext) {
    // 60 by 40 pixels under a scale of 2 is the 30 by 20 points the context is given below.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 60, 40);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 2, 2);
    {
        // The block ends the CairoContext's life before the cairo context and surface are
        // destroyed.
        CairoContext ctx(cr, {30, 20}, 2);
        EXPECT_EQ(ctx.ctm(), AffineTransform::makeScale(2, 2));
        ctx.setFillColor(blue);
        // In pixels this rectangle covers 10..30 by 10..20, so (12, 12) is inside and (8, 8) is
        // outside.
        ctx.fillRect({5, 5, 10, 5});
        auto image = ctx.image();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), (Size{30, 20}));
        EXPECT_TRUE(near(image->pixelAt(12, 12), blue));
        EXPECT_TRUE(near(image->pixelAt(8, 8), Color::clear()));
    }
    cairo_destroy(cr); // the context kept its own reference while it lived
    cairo_surface_destroy(surface);
}

// What would put cairo into a permanent error state is skipped; drawing goes on.
TEST(CairoContextTest, SurvivesSingularTransformsAndBadInput) {
    CairoContext ctx({20, 20});
    // Restoring with nothing saved and scaling by zero are both tolerated; the fill and arc drawn
    // under the zero scale leave (15, 15) clear.
    ctx.restoreGState(); // nothing saved
    ctx.saveGState();
    ctx.scaleCTM(0, 0);
    EXPECT_EQ(ctx.ctm().a, 0);
    ctx.setFillColor(blue);
    ctx.fillRect({0, 0, 20, 20});
    ctx.translateCTM(5, 5);
    ctx.addArc(0, 0, 5, 0, pi, 0);
    ctx.fillPath();
    // Restoring brings back the transform from before the zero scale, so the red fill that follows
    // draws normally despite the NaN rectangle, the zero-width image rectangle and the negative
    // radius in between.
    ctx.restoreGState();
    ctx.setFillColor(red);
    ctx.fillRect({NAN, 0, 5, 5});
    ctx.drawImageInRect(*Image::filled(2, 2, blue), {0, 0, 0, 10});
    ctx.addArc(10, 10, -4, 0, pi, 0);
    ctx.fillRect({0, 0, 10, 10});
    auto image = ctx.image();
    EXPECT_TRUE(near(image->pixelAt(5, 5), red));
    EXPECT_TRUE(near(image->pixelAt(15, 15), Color::clear()));
}

TEST(CairoContextTest, TextIsDrawnInTheFillColourAndCutAtWholeLines) {
    auto font = Font::fontWithName("Helvetica-Bold", 13);
    ASSERT_TRUE(font);
    const std::string text = "Ask the ball again and again and again";
    const float line = font->lineHeight();
    CairoContext ctx({200, 100});
    ctx.setFillColor(white);
    ctx.fillRect({0, 0, 200, 100});
    ctx.setFillColor(Color::black());
    // Room for one and a half lines: only the first is drawn.
    const Size drawn = ctx.drawTextInRect(text, *font, {10, 10, 120, 1.5f * line});
    EXPECT_EQ(drawn.height, std::ceil(line));
    EXPECT_LE(drawn.width, 120);
    // Right-aligned single line at a point beneath.
    const Size at = ctx.drawTextAtPoint("Yes", *font, {10, 60});
    EXPECT_EQ(at, TextLayout::sizeOfLine("Yes", *font));
    auto image = ctx.image();
    EXPECT_TRUE(anyDark(*image, 10, 10, 130, 10 + int(line)));
    // From just below the first line down to y 58 nothing is dark, so the second wrapped line is
    // not drawn even partly.
    EXPECT_FALSE(anyDark(*image, 0, 10 + int(std::ceil(line)), 200, 58))
        << "the second line is cut, not drawn partly";
    // Nothing dark to the right of x 131 shows that wrapping kept the text inside the rectangle's
    // 120-point width.
    EXPECT_FALSE(anyDark(*image, 131, 0, 200, 58));
    EXPECT_TRUE(anyDark(*image, 10, 60, 10 + int(at.width), 60 + int(at.height)));

    // Centred and right-aligned text sits in the middle and at the right of the rectangle.
    CairoContext aligned({200, 40});
    aligned.setFillColor(Color::black());
    aligned.drawTextInRect("Yes", *font, {0, 0, 200, 20}, TextAlignment::Right);
    aligned.drawTextInRect("Yes", *font, {0, 20, 200, 20}, TextAlignment::Center);
    auto alignedImage = aligned.image();
    EXPECT_TRUE(anyDark(*alignedImage, 170, 0, 200, 20));
    EXPECT_FALSE(anyDark(*alignedImage, 0, 0, 160, 20));
    EXPECT_TRUE(anyDark(*alignedImage, 90, 20, 110, 40));
    EXPECT_FALSE(anyDark(*alignedImage, 0, 20, 80, 40));
}

// A small scene of everything the context draws, checked at known places and kept as a PNG.
TEST(CairoContextTest, SceneIsDrawnAndKeptAsPNG) {
    // At scale 2 every probe below doubles its point coordinates.
    CairoContext ctx({160, 100}, 2);
    ctx.setFillColor(white);
    ctx.fillRect({0, 0, 160, 100});
    // Shine background in the top band.
    const Color base = Color::rgba(0.1f, 0.5f, 0.1f);
    ctx.saveGState();
    ctx.clipToRect({0, 0, 160, 48});
    ctx.drawLinearGradient(base.withAlpha(0.5f), base, {80, 0}, {80, 21});
    ctx.restoreGState();
    // A bevelled red tile.
    auto tile = Image::filled(32, 32, red, 2);
    ctx.saveGState();
    ctx.moveToPoint(4.5f, 11);
    ctx.addArcToPoint(4.5f, 20.5f, 11, 20.5f, 6.5f);
    ctx.addArcToPoint(20.5f, 20.5f, 20.5f, 14, 6.5f);
    ctx.addArcToPoint(20.5f, 4.5f, 14, 4.5f, 6.5f);
    // The rounded square spans 4.5..20.5 with corners of radius 6.5, so the point (5, 5) lies
    // outside it and shows the band behind.
    ctx.addArcToPoint(4.5f, 4.5f, 4.5f, 11, 6.5f);
    ctx.clip();
    ctx.drawImageAtPoint(*tile, {4, 4});
    ctx.restoreGState();
    ctx.setLineWidth(0.5f);
    ctx.setStrokeColor(Color::white(0.4f));
    ctx.addArc(12.5f, 12.5f, 8, 0, 2 * pi, 0);
    ctx.strokePath();
    // Text in white on the band and a blue disc below.
    auto font = Font::fontWithName("Helvetica-Bold", 13);
    ctx.setFillColor(white);
    ctx.drawTextInRect("Zindle answers", *font, {30, 8, 120, 32});
    ctx.setFillColor(blue);
    ctx.addArc(80, 75, 15, 0, 2 * pi, 0);
    ctx.fillPath();

    auto image = ctx.image();
    ASSERT_TRUE(image);
    EXPECT_TRUE(near(image->pixelAt(2 * 12, 2 * 12), red));
    // At y 5 of the gradient's 0..21 the alpha is about 0.5 + 0.5 * 5/21 ≈ 0.62; base at that
    // alpha over white gives 0.1 * 0.62 + 0.38 ≈ 0.44 and 0.5 * 0.62 + 0.38 ≈ 0.69.
    EXPECT_TRUE(near(image->pixelAt(2 * 5, 2 * 5), Color::rgba(0.44f, 0.69f, 0.44f), 0.03f))
        << "the rounded corner shows the tint behind it";
    // Point (150, 40) is past the gradient's end but inside the 48-point band, so it shows the
    // base colour; (150, 60) is below the band and stays white.
    EXPECT_TRUE(near(image->pixelAt(2 * 150, 2 * 40), base));
    EXPECT_TRUE(near(image->pixelAt(2 * 150, 2 * 60), white));
    EXPECT_TRUE(near(image->pixelAt(2 * 80, 2 * 75), blue));
    // Point (60, 75) lies 20 from the disc's centre, outside its radius of 15.
    EXPECT_TRUE(near(image->pixelAt(2 * 60, 2 * 75), white));

    const auto path = zindle::testing::outputFolder() / "graphics_scene.png";
    ASSERT_TRUE(image->writePNG(path));
    auto reread = Image::fromFile(path);
    ASSERT_TRUE(reread);
    // 320 pixels is 160 points at scale 2, so the PNG keeps the full pixel resolution.
    EXPECT_EQ(reread->pixelWidth(), 320);
    EXPECT_TRUE(near(reread->pixelAt(2 * 80, 2 * 75), blue));
}
