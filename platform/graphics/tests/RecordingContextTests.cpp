/*
 * Tests the recording graphics context and its tangent-arc geometry. Paths are built with move,
 * arc-to-point and arc calls, then clipped, stroked or filled, and the recorded operations are
 * read back with operationsOfKind to check their path elements, arguments, transform and graphics
 * state. TangentArc::compute is also checked on its own for tangent points, centre and turn
 * direction. Degenerate inputs make it yield nothing, and the context then records a plain line.
 * Other tests cover unbalanced save/restore, gradients, image placement and text wrapped and cut
 * to a rectangle.
 */
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/graphics/TangentArc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace zindle;
using Kind = RecordedOperation::Kind;

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Checks both coordinates within 1e-4 and tags any failure with what, so a failing point names
// itself.
void expectPoint(Point actual, Point expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4) << what;
}

} // namespace

// The clip of a bevelled picture: a rounded rectangle built from a move and four arc-to-points,
// anticlockwise on screen (down the left edge first).
TEST(TangentArcTest, RoundedRectangleCornersGiveTangentPointsAndCentres) {
    // The path starts r below the top-left corner, which is the top-left corner's second tangent
    // point, so the fourth arc closes exactly onto the start.
    const float L = 0.5f, T = 0.5f, R = 40.5f, B = 30.5f, r = 7;
    RecordingContext rec;
    rec.moveToPoint(L, T + r);
    rec.addArcToPoint(L, B, L + r, B, r);
    rec.addArcToPoint(R, B, R, B - r, r);
    rec.addArcToPoint(R, T, R - r, T, r);
    rec.addArcToPoint(L, T, L, T + r, r);
    rec.clip();

    struct Corner {
        Point tangent1, tangent2, centre;
        float start, end;
    };
    // Expected values in path order, with y growing downward: for bottom-left, the point left of
    // the centre is at pi and the point below it (larger y) is at pi/2. Top-left starts at 3*pi/2
    // rather than -pi/2 so that its angles still decrease to pi, while top-right ends at -pi/2
    // after starting at 0.
    const Corner corners[] = {
        {{L, B - r}, {L + r, B}, {L + r, B - r}, pi, pi / 2},     // bottom-left
        {{R - r, B}, {R, B - r}, {R - r, B - r}, pi / 2, 0},      // bottom-right
        {{R, T + r}, {R - r, T}, {R - r, T + r}, 0, -pi / 2},     // top-right
        {{L + r, T}, {L, T + r}, {L + r, T + r}, 3 * pi / 2, pi}, // top-left
    };
    const auto arcs = rec.operationsOfKind(Kind::AddArcToPoint);
    ASSERT_EQ(arcs.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(arcs[i].tangentArc);
        const TangentArc& arc = *arcs[i].tangentArc;
        expectPoint(arc.tangent1, corners[i].tangent1, "tangent1");
        expectPoint(arc.tangent2, corners[i].tangent2, "tangent2");
        expectPoint(arc.centre, corners[i].centre, "centre");
        EXPECT_EQ(arc.clockwise, 1) << "a left turn on screen runs through decreasing angles";
        EXPECT_NEAR(arc.startAngle, corners[i].start, 1e-5);
        EXPECT_NEAR(arc.endAngle, corners[i].end, 1e-5);
    }

    // The clip consumed the path: a move, then per corner a line to its first tangent point
    // and the arc.
    const auto clips = rec.operationsOfKind(Kind::Clip);
    ASSERT_EQ(clips.size(), 1u);
    const auto& path = clips[0].path;
    ASSERT_EQ(path.size(), 9u);
    EXPECT_EQ(path[0].kind, PathElement::Kind::MoveTo);
    for (size_t i = 0; i < 4; ++i) {
        // Odd indices hold the lines and even indices from 2 hold the arcs. Each arc element's
        // point is the corner's second tangent point, where the next line starts.
        EXPECT_EQ(path[1 + 2 * i].kind, PathElement::Kind::LineTo);
        expectPoint(path[1 + 2 * i].point, corners[i].tangent1, "line end");
        EXPECT_EQ(path[2 + 2 * i].kind, PathElement::Kind::Arc);
        expectPoint(path[2 + 2 * i].point, corners[i].tangent2, "arc end");
    }
    // Clipping empties the current path and clears the current point, so a following arc-to-point
    // would only start a new path.
    EXPECT_TRUE(rec.currentPath().empty());
    EXPECT_FALSE(rec.currentPoint());
}

TEST(TangentArcTest, CornersOfEveryShape) {
    const float s3 = std::sqrt(3.0f);
    struct Case {
        const char* name;
        Point p0, p1, p2;
        float radius;
        Point tangent1, tangent2, centre;
        int clockwise;
    };
    // clockwise is 0 for a right turn on screen and 1 for a left one, as in the first test. In the
    // obtuse case the half-angle is 60 degrees, so radius sqrt(3) gives a tangent distance of
    // r/tan 60° = 1 and a centre distance of r/sin 60° = 2.
    const Case cases[] = {
        // Up the left edge, then right along the top: a right turn on screen.
        {"top-left, clockwise", {0, 20}, {0, 0}, {20, 0}, 5, {0, 5}, {5, 0}, {5, 5}, 0},
        {"top-left, anticlockwise", {20, 0}, {0, 0}, {0, 20}, 5, {5, 0}, {0, 5}, {5, 5}, 1},
        // A 120-degree corner: tangents one unit from the corner, centre two units away.
        {"obtuse", {-10, 0}, {0, 0}, {10, 10 * s3}, s3, {-1, 0}, {0.5f, s3 / 2}, {-1, s3}, 0},
        // The tangent points may lie beyond the segments; the lines are extended.
        {"short legs", {0, 1}, {0, 0}, {1, 0}, 4, {0, 4}, {4, 0}, {4, 4}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto arc = TangentArc::compute(c.p0, c.p1, c.p2, c.radius);
        ASSERT_TRUE(arc);
        expectPoint(arc->tangent1, c.tangent1, "tangent1");
        expectPoint(arc->tangent2, c.tangent2, "tangent2");
        expectPoint(arc->centre, c.centre, "centre");
        EXPECT_EQ(arc->clockwise, c.clockwise);
        // Both tangent points lie on the circle.
        EXPECT_NEAR(std::hypot(arc->tangent1.x - arc->centre.x, arc->tangent1.y - arc->centre.y),
                    c.radius, 1e-4);
        EXPECT_NEAR(std::hypot(arc->tangent2.x - arc->centre.x, arc->tangent2.y - arc->centre.y),
                    c.radius, 1e-4);
    }
}

TEST(TangentArcTest, DegenerateCornersDrawAStraightLine) {
    struct Case {
        const char* name;
        Point p0, p1, p2;
        float radius;
    };
    // Each case makes compute return nothing: a radius that is zero, negative or NaN, three points
    // on one line whether going on or turning back, or a corner that coincides with either end.
    const Case cases[] = {
        {"zero radius", {0, 10}, {0, 0}, {10, 0}, 0},
        {"negative radius", {0, 10}, {0, 0}, {10, 0}, -3},
        {"straight on", {0, 0}, {5, 0}, {10, 0}, 2},
        {"straight back", {0, 0}, {5, 0}, {1, 0}, 2},
        {"corner at the current point", {5, 5}, {5, 5}, {10, 0}, 2},
        {"corner at the target", {0, 0}, {5, 5}, {5, 5}, 2},
        {"not a number", {0, 10}, {0, 0}, {10, 0}, NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(TangentArc::compute(c.p0, c.p1, c.p2, c.radius));
        // The context then falls back to a line to the corner p1, which becomes the current point;
        // p2 is never reached.
        RecordingContext rec;
        rec.moveToPoint(c.p0.x, c.p0.y);
        rec.addArcToPoint(c.p1.x, c.p1.y, c.p2.x, c.p2.y, c.radius);
        ASSERT_EQ(rec.currentPath().size(), 2u);
        EXPECT_EQ(rec.currentPath()[1].kind, PathElement::Kind::LineTo);
        EXPECT_EQ(rec.currentPoint(), c.p1);
    }
    // Without a current point the corner only starts the path.
    RecordingContext rec;
    rec.addArcToPoint(3, 4, 10, 0, 2);
    ASSERT_EQ(rec.currentPath().size(), 1u);
    EXPECT_EQ(rec.currentPath()[0].kind, PathElement::Kind::MoveTo);
    EXPECT_EQ(rec.currentPoint(), (Point{3, 4}));
}

// The dark half of a bevel: an arc-to-point then an arc continuing from its end, the way
// the bevelled picture strokes its frame.
TEST(RecordingContextTest, ArcsJoinAndKeepTheirFlagAndAngles) {
    RecordingContext rec;
    rec.setLineWidth(0.5f);
    rec.setStrokeColor(Color::white(0.4f));
    rec.moveToPoint(0.25f, 20);
    // Corner at (0.25, 0.25) with radius 6.5: the centre lies 6.5 along both legs, at (6.75,
    // 6.75).
    rec.addArcToPoint(0.25f, 0.25f, 7, 0.25f, 6.5f);
    // Starting at 3*pi/2 puts the arc's first point straight above the centre on screen: y = 6.75
    // − 6.5 = 0.25. That is why the joining line below ends at (33.75, 0.25). The last argument is
    // the clockwise flag.
    rec.addArc(33.75f, 6.75f, 6.5f, 3 * pi / 2, 7 * pi / 4, 0);
    rec.strokePath();

    const auto arcToPoint = rec.operationsOfKind(Kind::AddArcToPoint).at(0);
    ASSERT_TRUE(arcToPoint.tangentArc);
    EXPECT_EQ(arcToPoint.tangentArc->clockwise, 0) << "up, then right: clockwise on screen";
    expectPoint(arcToPoint.tangentArc->centre, {6.75f, 6.75f}, "centre");

    const auto arc = rec.operationsOfKind(Kind::AddArc).at(0);
    EXPECT_EQ(arc.args, (std::vector<float>{33.75f, 6.75f, 6.5f, 3 * pi / 2, 7 * pi / 4, 0}));

    const auto stroke = rec.operationsOfKind(Kind::StrokePath).at(0);
    EXPECT_EQ(stroke.lineWidth, 0.5f);
    EXPECT_EQ(stroke.strokeColor, Color::white(0.4f));
    // move, line, arc (corner), line to the arc's start, arc.
    ASSERT_EQ(stroke.path.size(), 5u);
    const PathElement& joined = stroke.path[3];
    EXPECT_EQ(joined.kind, PathElement::Kind::LineTo);
    expectPoint(joined.point, {33.75f, 0.25f}, "line to the top of the second arc");
    const PathElement& last = stroke.path[4];
    // The end point is computed with y added, not subtracted, because the recorded coordinates
    // grow downward.
    expectPoint(last.point,
                {33.75f + 6.5f * std::cos(7 * pi / 4), 6.75f + 6.5f * std::sin(7 * pi / 4)},
                "arc end");
}

TEST(RecordingContextTest, RecordsArgumentsWithTheCTMAndStateOfTheMoment) {
    RecordingContext rec;
    rec.saveGState();
    rec.translateCTM(0, 50);
    rec.scaleCTM(1, -1);
    rec.setFillColor(Color::rgba(1, 0, 0));
    rec.setAlpha(0.5f);
    rec.fillRect({1, 2, 3, 4});
    rec.restoreGState();
    rec.fillRect({5, 6, 7, 8});
    rec.restoreGState(); // unbalanced: recorded, state unchanged

    const auto fills = rec.operationsOfKind(Kind::FillRect);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].args, (std::vector<float>{1, 2, 3, 4}));
    // The translation followed by the flip composes to {1, 0, 0, −1, 0, 50}, so y' = 50 − y.
    EXPECT_EQ(fills[0].ctm, (AffineTransform{1, 0, 0, -1, 0, 50}));
    EXPECT_EQ(fills[0].fillColor, Color::rgba(1, 0, 0));
    EXPECT_EQ(fills[0].alpha, 0.5f);
    // After the restore, the transform, fill colour and alpha are back at their defaults:
    // identity, black and 1.
    EXPECT_TRUE(fills[1].ctm.isIdentity());
    EXPECT_EQ(fills[1].fillColor, Color::black());
    EXPECT_EQ(fills[1].alpha, 1.0f);
    // Both restores are counted, including the unbalanced one, yet the depth stays at zero instead
    // of going negative.
    EXPECT_EQ(rec.count(Kind::RestoreGState), 2u);
    EXPECT_EQ(rec.saveDepth(), 0);
    // A point drawn at y = 0 under the flip lands at the bottom of the 50-point box.
    EXPECT_EQ(fills[0].ctm.apply({0, 0}), (Point{0, 50}));
}

TEST(RecordingContextTest, RecordsGradientsImagesAndRawImageDraws) {
    RecordingContext rec;
    const Color base = Color::rgba(0.2f, 0.4f, 0.8f);
    rec.drawLinearGradient(base.withAlpha(0.5f), base, {160, 0}, {160, 21});
    const auto gradient = rec.operationsOfKind(Kind::DrawLinearGradient).at(0);
    EXPECT_EQ(gradient.colors, (std::vector<Color>{base.withAlpha(0.5f), base}));
    EXPECT_EQ(gradient.points, (std::vector<Point>{{160, 0}, {160, 21}}));

    // With the final argument 2, the rect recorded by drawImageAtPoint is 10 by 5, half the
    // 20-by-10 size passed in.
    auto image = Image::filled(20, 10, Color::rgba(0, 1, 0), 2);
    ASSERT_TRUE(image);
    rec.drawImageAtPoint(*image, {4, 5});
    // The raw draw records the given rect unchanged, whatever the image's own size.
    rec.drawImageRaw(*image, {0, 0, 30, 40});
    const auto atPoint = rec.operationsOfKind(Kind::DrawImageAtPoint).at(0);
    EXPECT_EQ(atPoint.image, image);
    EXPECT_EQ(atPoint.rect, Rect(4, 5, 10, 5)) << "placed at its size in points";
    const auto raw = rec.operationsOfKind(Kind::DrawImageRaw).at(0);
    EXPECT_EQ(raw.rect, Rect(0, 0, 30, 40));
}

TEST(RecordingContextTest, TextIsWrappedToTheRectangleAndCutAtItsHeight) {
    auto font = Font::fontWithName("Helvetica-Bold", 13);
    ASSERT_TRUE(font);
    const std::string text = "Get the best fortunes every morning for free today";
    RecordingContext rec;
    rec.setFillColor(Color::whiteColor());
    const Size drawn = rec.drawTextInRect(text, *font, {12, 8, 120, 32});
    const auto op = rec.operationsOfKind(Kind::DrawTextInRect).at(0);
    EXPECT_EQ(op.text, text);
    EXPECT_EQ(op.fontName, "Helvetica-Bold");
    EXPECT_EQ(op.fontSize, 13);
    EXPECT_EQ(op.fillColor, Color::whiteColor());
    // At 14.5 points per line, three lines would need 43.5 points, more than the 32 available, so
    // only two are kept.
    ASSERT_EQ(op.lines.size(), 2u) << "two lines of 14.5 points fit 32 points; the rest is cut";
    EXPECT_EQ(op.textSize, drawn);
    EXPECT_LE(drawn.width, 120);
    EXPECT_LE(drawn.height, 32);
    // Joined, the two lines equal the start of the text with the same length, so wrapping keeps
    // the order and drops no characters between the lines.
    EXPECT_EQ(op.lines[0].text + op.lines[1].text,
              text.substr(0, op.lines[0].text.size() + op.lines[1].text.size()));
    // The second line lies below the first.
    EXPECT_LT(op.lines[0].rect.maxY(), op.lines[1].rect.maxY());
}
