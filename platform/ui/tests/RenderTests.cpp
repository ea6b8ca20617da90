/*
 * Drives Renderer into a RecordingContext or an offscreen image and checks how views are drawn.
 * The cases are positions and alpha multiplied down the tree, bounds origins, transforms about the
 * centre, animated presentation values, a flip transition, layer rendering at the context origin,
 * a depth limit on deep trees, pixel colours of a scene under an alert, and clipping of a view's
 * own drawing. The fixture's fillsOf renders the whole screen at the base time T0 plus an offset
 * and keeps the FillRect operations of one colour. Each test therefore gives each box a colour no
 * other view uses and inspects that colour's fills.
 */
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ControlDrawing.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include "testing/ScreenTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>

namespace zindle {
namespace {

using Kind = RecordedOperation::Kind;

class RenderTest : public test::ScreenTest {
protected:
    std::shared_ptr<View> box(Rect frame, Color color) {
        auto v = std::make_shared<View>(frame);
        v->setBackgroundColor(color);
        return v;
    }
    // The fills of one colour recorded while drawing the screen at an instant.
    std::vector<RecordedOperation> fillsOf(Color color, double t) {
        RecordingContext rec;
        Renderer::renderScreen(rec, T0 + t);
        std::vector<RecordedOperation> result;
        // Only FillRect operations of exactly this colour are kept; path fills and near colours
        // are dropped.
        for (auto& op : rec.operationsOfKind(Kind::FillRect)) {
            if (op.fillColor == color) {
                result.push_back(op);
            }
        }
        return result;
    }
};

// Each colour marks one box, so fillsOf can pick it out.
const Color Red = Color::rgba(1, 0, 0), Green = Color::rgba(0, 1, 0), Blue = Color::rgba(0, 0, 1);

// a at (10, 20) fills its local rect (0, 0, 100, 50) under a translation to its origin with alpha
// 0.5. b at (5, 5) inside a lands at (15, 25) with alpha 0.5 × 0.5 = 0.25.
TEST_F(RenderTest, ViewsDrawInPlaceWithAlphaMultipliedDownTheTree) {
    auto a = box(Rect(10, 20, 100, 50), Red);
    a->setAlpha(0.5f);
    auto b = box(Rect(5, 5, 10, 10), Green);
    b->setAlpha(0.5f);
    auto c = box(Rect(0, 0, 10, 10), Blue);
    c->setHidden(true);
    auto scrolled = box(Rect(200, 0, 50, 50), Color::white(0.5f));
    // The bounds origin (10, 10) offsets the content, so a child framed at (10, 10) appears at
    // scrolled's frame origin (200, 0).
    scrolled->setBounds(Rect(10, 10, 50, 50));
    scrolled->addSubview(box(Rect(10, 10, 5, 5), Color::white(0.25f)));
    window->addSubview(a);
    a->addSubview(b);
    a->addSubview(c);
    window->addSubview(scrolled);

    auto red = fillsOf(Red, 0);
    ASSERT_EQ(red.size(), 1u);
    EXPECT_EQ(red[0].rect, Rect(0, 0, 100, 50));
    EXPECT_EQ(red[0].ctm, AffineTransform::makeTranslation(10, 20));
    EXPECT_FLOAT_EQ(red[0].alpha, 0.5f);
    auto green = fillsOf(Green, 0);
    ASSERT_EQ(green.size(), 1u);
    EXPECT_EQ(green[0].ctm, AffineTransform::makeTranslation(15, 25));
    EXPECT_FLOAT_EQ(green[0].alpha, 0.25f);
    EXPECT_TRUE(fillsOf(Blue, 0).empty()) << "hidden views are not drawn";
    EXPECT_TRUE(fillsOf(Color::white(0.12f), 0).empty()) << "no status bar while hidden";
    // While shown, the status bar is one fill of white 0.12 across the 480-wide screen and 20
    // high; hiding it again leaves the later checks unaffected.
    app->setStatusBarHidden(false);
    auto bar = fillsOf(Color::white(0.12f), 0);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ(bar[0].rect, Rect(0, 0, 480, 20));
    app->setStatusBarHidden(true);
    // A bounds origin of (10, 10) shifts the content: the child lands at the view's corner.
    auto inner = fillsOf(Color::white(0.25f), 0);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].ctm.apply(inner[0].rect.origin), (Point{200, 0}));

    // A transform scales about the centre.
    a->setTransform(AffineTransform::makeScale(2, 2));
    red = fillsOf(Red, 0);
    EXPECT_EQ(red[0].ctm.apply({0, 0}), (Point{-40, -5}));
    EXPECT_EQ(red[0].ctm.apply({100, 50}), (Point{160, 95}));
}

TEST_F(RenderTest, DrawingUsesPresentationValues) {
    auto v = box(Rect(0, 0, 100, 100), Red);
    window->addSubview(v);
    View::beginAnimations("move");
    View::setAnimationDuration(1);
    View::setAnimationCurve(AnimationCurve::Linear);
    v->setAlpha(0);
    v->setCenter({150, 50});
    View::commitAnimations();
    EXPECT_TRUE(Renderer::needsFrames(T0 + 0.5));
    auto fills = fillsOf(Red, 0.25);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_FLOAT_EQ(fills[0].alpha, 0.75f);
    EXPECT_FLOAT_EQ(fills[0].ctm.tx, 25);
    EXPECT_TRUE(fillsOf(Red, 1.0).empty()) << "fully transparent at the end";
    EXPECT_FALSE(Renderer::needsFrames(T0 + 1.0));
}

// The transition set on container before the subview swap turns the old face away and the new one
// in. With easeInEaseOut progress p, the visible face's horizontal scale is |cos(p·π)|; the old
// face shows at 0 and 0.3, the new one at 0.7 and 0.95.
TEST_F(RenderTest, FlipTurnsTheOldContentAwayAndTheNewIn) {
    auto container = box(Rect(100, 0, 200, 100), Color::clear());
    auto oldFace = box(Rect(0, 0, 200, 100), Red);
    auto newFace = box(Rect(0, 0, 200, 100), Green);
    container->addSubview(oldFace);
    window->addSubview(container);
    View::beginAnimations("flip");
    View::setAnimationDuration(1);
    View::setAnimationTransition(AnimationTransition::FlipFromRight, container, true);
    container->addSubview(newFace);
    oldFace->removeFromSuperview();
    View::commitAnimations();

    struct Case {
        double t;
        bool oldShows;
    };
    for (const Case c : {Case{0.0, true}, Case{0.3, true}, Case{0.7, false}, Case{0.95, false}}) {
        const double progress = TimingFunction::easeInEaseOut()->evaluate(c.t);
        const float expectedScale = static_cast<float>(std::fabs(std::cos(progress * M_PI)));
        auto red = fillsOf(Red, c.t), green = fillsOf(Green, c.t);
        ASSERT_EQ(red.size(), c.oldShows ? 1u : 0u) << c.t;
        ASSERT_EQ(green.size(), c.oldShows ? 0u : 1u) << c.t;
        const auto& face = c.oldShows ? red[0] : green[0];
        // The face's local x 100 is the middle of the 200-wide container, which starts at screen x
        // 100, so that point stays fixed at x 200.
        EXPECT_NEAR(face.ctm.a, expectedScale, 1e-4) << c.t;
        EXPECT_FLOAT_EQ(face.ctm.d, 1) << "only the horizontal scale changes";
        // Scaled about the container's centre (x = 200 on screen).
        EXPECT_NEAR(face.ctm.apply({100, 0}).x, 200, 1e-3) << c.t;
    }
    auto done = fillsOf(Green, 1.0);
    ASSERT_EQ(done.size(), 1u);
    // Once finished, the new face is drawn with a plain translation to the container's origin.
    EXPECT_EQ(done[0].ctm, AffineTransform::makeTranslation(100, 0));
    EXPECT_TRUE(fillsOf(Red, 1.0).empty());
}

// panel sits at (300, 200) in the window, yet renderInContext draws its own top-left at the
// context origin and its child at (10, 10), with every save balanced.
TEST_F(RenderTest, LayerRendersItsViewTreeAtTheContextOrigin) {
    auto panel = box(Rect(300, 200, 100, 60), Red);
    panel->setBounds(Rect(0, 0, 100, 60));
    panel->addSubview(box(Rect(10, 10, 20, 20), Green));
    window->addSubview(panel);
    RecordingContext rec;
    panel->layer()->renderInContext(rec);
    auto fills = rec.operationsOfKind(Kind::FillRect);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].ctm.apply(fills[0].rect.origin), (Point{0, 0}));
    EXPECT_EQ(fills[1].ctm.apply(fills[1].rect.origin), (Point{10, 10}));
    EXPECT_EQ(rec.saveDepth(), 0) << "every save is restored";
}

// A chain of 5001 full-size red views is drawn only to a depth of between 200 and 300 levels.
// hitTest and describeTree still return a result on it.
TEST_F(RenderTest, AbsurdlyDeepTreesAreWalkedOnlySoFar) {
    auto top = box(Rect(0, 0, 100, 100), Red);
    window->addSubview(top);
    auto parent = top;
    for (int i = 0; i < 5000; ++i) {
        auto child = box(Rect(0, 0, 100, 100), Red);
        parent->addSubview(child);
        parent = child;
    }
    const size_t drawn = fillsOf(Red, 0).size();
    EXPECT_GT(drawn, 200u);
    EXPECT_LT(drawn, 300u);
    EXPECT_NE(app->hitTest({50, 50}), nullptr);
    EXPECT_EQ(window->describeTree()["subviews"][0]["class"].string(), "View");
    // Dismantle from the top down, one level at a time.
    parent.reset();
    // next holds the child before it is detached, so it survives removeFromSuperview and becomes
    // the next v. The view released by reassigning v has already lost its only subview, so no long
    // chain is torn down at once.
    for (auto v = top; v;) {
        auto next = v->subviews().empty() ? nullptr : v->subviews().front();
        if (next) {
            next->removeFromSuperview();
        }
        v = next;
    }
}

// Shapes drawn by hand: a filled rounded rectangle and a circle.
class ShapesView : public View {
public:
    using View::View;
    // In window terms, with the frame at (20, 20), the rounded rectangle covers x 20–100 and y
    // 20–80 with 12-point corners, and the circle of radius 25 is centred at (150, 50).
    void drawRect(Context& context, const Rect&) override {
        ControlDrawing::fillRoundedRect(context, Rect(0, 0, 80, 60), 12, Red);
        context.beginPath();
        context.addArc(130, 30, 25, 0, static_cast<float>(2 * std::numbers::pi), 0);
        context.setFillColor(Blue);
        context.fillPath();
    }
};

TEST_F(RenderTest, OffscreenSceneHasTheRightPixels) {
    window->setBackgroundColor(Color::whiteColor());
    auto shapes = std::make_shared<ShapesView>(Rect(20, 20, 160, 60));
    shapes->setOpaque(false);
    auto label = std::make_shared<Label>(Rect(20, 240, 200, 40));
    label->setText("Hello, answers");
    label->setFont(Font::fontWithName("Helvetica-Bold", 24));
    label->setBackgroundColor(Color::rgba(1, 1, 0));
    auto picture = std::make_shared<ImageView>(Image::filled(40, 40, Green));
    picture->setCenter({420, 280});
    for (auto& v : std::vector<std::shared_ptr<View>>{shapes, label, picture}) {
        window->addSubview(v);
    }
    auto alert =
        std::make_shared<AlertView>("Disclaimer", "A message.", std::weak_ptr<AlertViewDelegate>(),
                                    "OK", std::vector<std::string>{"Don't show"});
    // Showing the alert puts a window over the scene that dims everything beneath it.
    alert->show();

    const float scale = 2;
    // At scale 2 the 480×320 screen renders to 960×640 pixels.
    auto image = Renderer::renderImage(scale);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelWidth(), 960);
    EXPECT_EQ(image->pixelHeight(), 640);
    // The image is written as a PNG only when ZINDLE_TEST_OUTPUT names a directory.
    if (const char* dir = std::getenv("ZINDLE_TEST_OUTPUT")) {
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(image->writePNG(std::string(dir) + "/ui-offscreen-scene.png"));
    }

    // Converts a point position to pixels by multiplying by the scale.
    auto pixel = [&](float x, float y) {
        return image->pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
    };
    auto expectColor = [&](Point p, Color expected, const char* what) {
        const Color c = pixel(p.x, p.y);
        EXPECT_NEAR(c.r, expected.r, 0.03) << what;
        EXPECT_NEAR(c.g, expected.g, 0.03) << what;
        EXPECT_NEAR(c.b, expected.b, 0.03) << what;
    };
    // Everything under the alert is dimmed by its window's 40 % black.
    const float dim = 0.6f;
    expectColor({60, 50}, Color::rgba(dim, 0, 0), "inside the rounded rectangle");
    // One point in from the rectangle's corner lies inside the 12-point rounding, so the white
    // background shows.
    expectColor({21, 21}, Color::rgba(dim, dim, dim), "its rounded-off corner stays white");
    expectColor({150, 50}, Color::rgba(0, 0, dim), "the circle's centre");
    // (178, 22) is 28 points right of and 28 above the circle's centre, about 39.6 away, beyond
    // the radius of 25.
    expectColor({178, 22}, Color::rgba(dim, dim, dim), "outside the circle");
    // The 40×40 picture centred at (420, 280) spans x 400–440, so x 398 is just outside it.
    expectColor({420, 280}, Color::rgba(0, dim, 0), "the picture");
    expectColor({398, 280}, Color::rgba(dim, dim, dim), "beside the picture");
    // (218, 242) is in the label's corner, away from the text, so its yellow shows, dimmed.
    expectColor({218, 242}, Color::rgba(dim, dim, 0), "the label's background");

    // The label's text: dark pixels inside its box, none past the text's end.
    int dark = 0;
    // Steps of half a point visit every pixel at scale 2. Red below 0.2 cannot come from the
    // dimmed yellow (red 0.6), so it counts text pixels.
    for (float x = 20; x < 220; x += 0.5f) {
        for (float y = 240; y < 280; y += 0.5f) {
            dark += pixel(x, y).r < 0.2f;
        }
    }
    EXPECT_GT(dark, 100);

    // The alert's panel is drawn undimmed above everything.
    const Rect panel = alert->frame();
    // Five points in from the panel's left edge and above its middle, away from the text.
    expectColor({panel.x() + 5, panel.midY() - 5}, ControlDrawing::panel(), "alert panel");
    int titleInk = 0;
    // Scans one row 22 points below the panel's top, where the title is expected.
    for (float x = panel.x(); x < panel.maxX(); x += 0.5f) {
        titleInk += pixel(x, panel.y() + 22).r < 0.3f;
    }
    EXPECT_GT(titleInk, 10) << "the title is written across the top of the panel";
}

} // namespace
} // namespace zindle

namespace zindle {
namespace {

// Paints far past its own bounds, as a gradient padded past its end does.
class SpillingView : public View {
public:
    using View::View;
    // Fills a 1000×1000 rect from (−100, −100) in its own coordinates, far outside its 50×50
    // bounds.
    void drawRect(Context& context, const Rect& rect) override {
        context.setFillColor(Color::rgba(0, 0, 1));
        context.fillRect(Rect(-100, -100, 1000, 1000));
    }
};

// Own drawing is clipped to (100, 100, 50, 50): (125, 125) is blue, while (90, 125) and (125, 160)
// stay white. The subview at local (60, 0) covers window x 160–180 and y 100–120, so (170, 110) is
// green even though it lies outside its parent.
TEST_F(RenderTest, AViewsOwnDrawingStaysInsideItsBoundsButItsSubviewsNeedNot) {
    window->setBackgroundColor(Color::whiteColor());
    auto spilling = std::make_shared<SpillingView>(Rect(100, 100, 50, 50));
    auto outside = std::make_shared<View>(Rect(60, 0, 20, 20)); // right of the parent
    outside->setBackgroundColor(Color::rgba(0, 1, 0));
    spilling->addSubview(outside);
    window->addSubview(spilling);

    // At scale 1 each pixel is one point, so pixelAt takes window coordinates directly.
    auto image = Renderer::renderImage(1);
    ASSERT_NE(image, nullptr);
    auto isColor = [&](int x, int y, Color expected) {
        const Color c = image->pixelAt(x, y);
        return std::fabs(c.r - expected.r) < 0.03 && std::fabs(c.g - expected.g) < 0.03 &&
               std::fabs(c.b - expected.b) < 0.03;
    };
    EXPECT_TRUE(isColor(125, 125, Color::rgba(0, 0, 1))) << "inside its bounds";
    EXPECT_TRUE(isColor(90, 125, Color::whiteColor())) << "left of it";
    EXPECT_TRUE(isColor(125, 160, Color::whiteColor())) << "below it";
    EXPECT_TRUE(isColor(170, 110, Color::rgba(0, 1, 0))) << "its subview outside its bounds";
}

} // namespace
} // namespace zindle
