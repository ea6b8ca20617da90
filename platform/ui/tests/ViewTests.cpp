/*
 * Exercises View behaviour through gtest: how frame, bounds, centre and transform derive from one
 * another, alpha clamping, subview order and reparenting, weak superview links, coordinate
 * conversion between views, the window and the screen, autoresizing masks, and hit testing. Each
 * test builds its own tree through makeView, except the hit tests, which share the tree that the
 * HitTest fixture rebuilds before every case. Geometry that goes through a transform is compared
 * with expectRect's tolerance, because rotation leaves float residue that exact equality would
 * reject.
 */
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

// Builds a view with a tag so that tests can identify views by number, as the order and hit-test
// checks do.
std::shared_ptr<View> makeView(Rect frame, int tag) {
    auto v = std::make_shared<View>(frame);
    v->setTag(tag);
    return v;
}

// Compares each edge within a tolerance, because a rotated or scaled frame carries float error,
// such as a cosine of about 1e-8 at a quarter turn.
void expectRect(const Rect& actual, const Rect& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

TEST(ViewGeometry, FrameBoundsAndCenterStayConsistent) {
    auto v = makeView(Rect(10, 20, 100, 50), 1);
    EXPECT_EQ(v->bounds(), Rect(0, 0, 100, 50));
    // The centre is the frame origin plus half its size: (10 + 50, 20 + 25) = (60, 45).
    EXPECT_EQ(v->center(), (Point{60, 45}));

    v->setCenter({200, 100});
    // Moving the centre keeps the size, so the origin is (200 - 50, 100 - 25).
    EXPECT_EQ(v->frame(), Rect(150, 75, 100, 50));

    v->setBounds(Rect(5, 5, 40, 20));
    EXPECT_EQ(v->frame(), Rect(180, 90, 40, 20))
        << "bounds size changes the frame around the centre";
    EXPECT_EQ(v->bounds().origin, (Point{5, 5}));

    // A transform changes the frame (the bounding box), not the bounds.
    v->setTransform(AffineTransform::makeScale(2, 0.5f));
    // Scale acts about the centre (200, 100): the size becomes 80x10, so the origin is (200 - 40,
    // 100 - 5).
    expectRect(v->frame(), Rect(160, 95, 80, 10));
    EXPECT_EQ(v->bounds().size, (Size{40, 20}));
    v->setTransform(AffineTransform::makeRotation(static_cast<float>(M_PI / 2)));
    // The rotation replaces the scale rather than composing with it; the 40x20 bounds turned a
    // quarter turn give a 20x40 box around (200, 100).
    expectRect(v->frame(), Rect(190, 80, 20, 40));
}

// Alpha is clamped to the range 0 to 1, and NaN, which fails every comparison, must still end up
// at 0.
TEST(ViewGeometry, AlphaIsClampedAndNaNIsTransparent) {
    auto v = makeView(Rect(0, 0, 1, 1), 0);
    v->setAlpha(3);
    EXPECT_EQ(v->alpha(), 1);
    v->setAlpha(-1);
    EXPECT_EQ(v->alpha(), 0);
    v->setAlpha(std::nanf(""));
    EXPECT_EQ(v->alpha(), 0);
}

TEST(ViewHierarchy, OrderTagsAndCycles) {
    auto root = makeView(Rect(0, 0, 100, 100), 0);
    auto a = makeView(Rect(), 1), b = makeView(Rect(), 2), c = makeView(Rect(), 3);
    auto deep = makeView(Rect(), 7), shadow = makeView(Rect(), 7);
    root->addSubview(a);
    root->addSubview(b);
    root->addSubview(c);
    a->addSubview(deep);
    b->addSubview(shadow);

    auto tags = [&] {
        std::vector<int> t;
        for (auto& v : root->subviews()) {
            t.push_back(v->tag());
        }
        return t;
    };
    EXPECT_EQ(tags(), (std::vector<int>{1, 2, 3}));
    root->bringSubviewToFront(a.get());
    // The front is the end of the list, so bringing a to the front moves it from the first place
    // to the last.
    EXPECT_EQ(tags(), (std::vector<int>{2, 3, 1}));
    root->sendSubviewToBack(c.get());
    EXPECT_EQ(tags(), (std::vector<int>{3, 2, 1}));
    root->insertSubviewBelow(a, b.get());
    // From 3,2,1, a is taken out (giving 3,2) and then put in directly before b.
    EXPECT_EQ(tags(), (std::vector<int>{3, 1, 2}));
    root->insertSubviewAbove(c, b.get());
    // From 3,1,2, c is taken out (giving 1,2) and then put in directly after b.
    EXPECT_EQ(tags(), (std::vector<int>{1, 2, 3}));
    // addSubview of a child already there moves it to the front.
    root->addSubview(a);
    EXPECT_EQ(tags(), (std::vector<int>{2, 3, 1}));

    // Depth first in subview order: b (index 0 now) holds the first 7.
    EXPECT_EQ(root->viewWithTag(7), shadow);
    // The search checks the receiver itself before its subviews, so tag 0 finds root.
    EXPECT_EQ(root->viewWithTag(0), root);
    EXPECT_EQ(root->viewWithTag(99), nullptr);

    // Moving a view takes it out of its old superview.
    c->addSubview(deep);
    // deep's old superview a no longer lists it.
    EXPECT_TRUE(a->subviews().empty());
    EXPECT_EQ(deep->superview(), c);

    // A view never becomes its own ancestor.
    deep->addSubview(root);
    // deep lies under root, so this would make a cycle; the call leaves root without a superview.
    EXPECT_EQ(root->superview(), nullptr);
    a->addSubview(a);
    EXPECT_TRUE(a->subviews().empty());

    deep->removeFromSuperview();
    EXPECT_EQ(deep->superview(), nullptr);
    EXPECT_TRUE(c->subviews().empty());
}

// The child holds no ownership of its parent: once the last strong reference to the parent goes,
// superview() yields null.
TEST(ViewHierarchy, SuperviewIsWeak) {
    auto child = makeView(Rect(), 1);
    {
        auto parent = makeView(Rect(), 0);
        parent->addSubview(child);
        EXPECT_EQ(child->superview(), parent);
    }
    EXPECT_EQ(child->superview(), nullptr);
}

// The window sits 20 below the screen origin, outer's bounds are scrolled 50 to the right, and
// scaled's 20x20 bounds cover 40x40 in the window.
TEST(ViewConversion, PointsAndRectsBetweenViewsAndWindows) {
    auto window = std::make_shared<Window>(Rect(0, 20, 320, 460));
    auto outer = makeView(Rect(10, 10, 200, 200), 1);
    outer->setBounds(Rect(50, 0, 200, 200)); // scrolled 50 to the right
    auto inner = makeView(Rect(60, 30, 40, 40), 2);
    auto scaled = makeView(Rect(100, 100, 20, 20), 3);
    scaled->setTransform(AffineTransform::makeScale(2, 2)); // frame 90,90 40x40
    window->addSubview(outer);
    outer->addSubview(inner);
    window->addSubview(scaled);

    // inner's origin: outer origin (10,10) + (60-50, 30) = (20, 40) in the window.
    EXPECT_EQ(inner->convertPointToView({0, 0}, nullptr), (Point{20, 40}));
    EXPECT_EQ(inner->convertPointToView({0, 0}, window.get()), (Point{20, 40}));
    // Window offset added: (20, 40 + 20).
    EXPECT_EQ(inner->convertPointToScreen({0, 0}), (Point{20, 60}));
    // A null view means the window: (25 - 20, 45 - 40).
    EXPECT_EQ(inner->convertPointFromView({25, 45}, nullptr), (Point{5, 5}));
    // inner's box starts at (20, 40) in the window; relative to scaled's frame at (90, 90) that is
    // (-70, -50), halved by the 2x scale to (-35, -25), and the 40x40 size halves to 20x20.
    expectRect(inner->convertRectToView(Rect(0, 0, 40, 40), scaled.get()), Rect(-35, -25, 20, 20));
    expectRect(scaled->convertRectToView(Rect(0, 0, 20, 20), nullptr), Rect(90, 90, 40, 40));
    expectRect(scaled->convertRectFromView(Rect(90, 90, 40, 40), window.get()), Rect(0, 0, 20, 20));
    // Round trip through another view.
    Point p =
        inner->convertPointFromView(inner->convertPointToView({3, 4}, outer.get()), outer.get());
    EXPECT_NEAR(p.x, 3, 1e-4);
    EXPECT_NEAR(p.y, 4, 1e-4);
}

// Each flexible part takes a share of the size change in proportion to its current length; the
// fixed parts keep theirs, and with none flexible the right and bottom margins absorb the change.
TEST(ViewAutoresizing, SubviewsFollowTheirSuperviewsSize) {
    struct Case {
        unsigned mask;
        Rect expected;
    };
    // Superview 100x100 -> 200x150; the child starts at (10, 20, 30, 40).
    const Case cases[] = {
        {AutoresizingNone, Rect(10, 20, 30, 40)},
        {AutoresizingFlexibleLeftMargin, Rect(110, 20, 30, 40)},
        {AutoresizingFlexibleWidth, Rect(10, 20, 130, 40)},
        {AutoresizingFlexibleRightMargin, Rect(10, 20, 30, 40)},
        {AutoresizingFlexibleTopMargin | AutoresizingFlexibleBottomMargin,
         Rect(10, 20 + 50.f / 3, 30, 40)}, // 50 shared in proportion 20:40
        {AutoresizingFlexibleWidth | AutoresizingFlexibleHeight, Rect(10, 20, 130, 90)},
        {AutoresizingFlexibleLeftMargin | AutoresizingFlexibleWidth |
             AutoresizingFlexibleRightMargin,
         Rect(20, 20, 60, 40)},
    };
    for (const auto& c : cases) {
        auto parent = makeView(Rect(0, 0, 100, 100), 0);
        auto child = makeView(Rect(10, 20, 30, 40), 1);
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        // Width grows by 100 and height by 50; with left, width and right margin all flexible (10,
        // 30, 60), they double to 20, 60, 120.
        parent->setFrame(Rect(0, 0, 200, 150));
        expectRect(child->frame(), c.expected);
    }
    // Turned off on the superview: nothing moves.
    auto parent = makeView(Rect(0, 0, 100, 100), 0);
    auto child = makeView(Rect(10, 20, 30, 40), 1);
    child->setAutoresizingMask(AutoresizingFlexibleWidth);
    parent->setAutoresizesSubviews(false);
    parent->addSubview(child);
    // Changing the bounds size would normally resize the subviews too; with the flag off the child
    // keeps its frame.
    parent->setBounds(Rect(0, 0, 300, 300));
    EXPECT_EQ(child->frame(), Rect(10, 20, 30, 40));
}

class HitTest : public ::testing::Test {
protected:
    // Row y 0 to 100 holds left (2), hidden (3) and faint (4); row y 100 to 200 holds deaf (5),
    // barelyVisible (6) and the half-scaled view (10). Views added later lie above earlier ones.
    void SetUp() override {
        root = makeView(Rect(0, 0, 300, 200), 1);
        auto left = makeView(Rect(0, 0, 100, 100), 2);
        auto hidden = makeView(Rect(100, 0, 100, 100), 3);
        hidden->setHidden(true);
        auto faint = makeView(Rect(200, 0, 100, 100), 4);
        // An alpha of 0.005 is low enough to be skipped, while the 0.01 below must still be hit,
        // so the cut-off lies between them.
        faint->setAlpha(0.005f);
        auto deaf = makeView(Rect(0, 100, 100, 100), 5);
        deaf->setUserInteractionEnabled(false);
        auto barelyVisible = makeView(Rect(100, 100, 100, 100), 6);
        barelyVisible->setAlpha(0.01f);
        auto rotated = makeView(Rect(200, 100, 100, 100), 10);
        rotated->setTransform(AffineTransform::makeScale(0.5f, 0.5f)); // 225..275, 125..175
        // Children of skipped views are skipped with them.
        for (auto& parent : {hidden, faint, deaf}) {
            // Each child fills its parent, so a hit on one would show up as tag 23, 24 or 25.
            parent->addSubview(makeView(Rect(0, 0, 100, 100), 20 + parent->tag()));
        }
        left->addSubview(makeView(Rect(50, 50, 100, 100), 7)); // sticks out of its parent
        left->addSubview(makeView(Rect(40, 40, 20, 20), 8));   // on top of 7
        for (auto& v : {left, hidden, faint, deaf, barelyVisible, rotated}) {
            root->addSubview(v);
        }
    }
    // Hit tests without an event and reports -1 when nothing is hit.
    int tagAt(Point p) {
        auto hit = root->hitTest(p, nullptr);
        return hit ? hit->tag() : -1;
    }
    std::shared_ptr<View> root;
};

TEST_F(HitTest, SkipsHiddenTransparentAndNonInteractiveViews) {
    struct Case {
        Point point;
        int tag;
    };
    const Case cases[] = {
        {{10, 10}, 2},   {{55, 55}, 8},  {{70, 70}, 7},   {{99.9f, 99.9f}, 7}, {{120, 10}, 1},
        {{220, 10}, 1},  {{10, 150}, 1}, {{150, 150}, 6}, {{210, 110}, 1},     {{230, 130}, 10},
        {{300, 10}, -1}, {{-1, 5}, -1},  {{120, 60}, 1}, // the part of 7 outside its superview is
                                                         // not hit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tagAt(c.point), c.tag) << c.point.x << "," << c.point.y;
    }
}

} // namespace
} // namespace zindle
