/*
 * Checks a paged scroll view on virtual time: drags that snap to a page, flicks, rubber banding,
 * held-back and cancelled content touches, animated offsets, non-finite and extreme sizes, and the
 * tree dump. ScrollTest puts a 300-point-wide pager with 900 points of content on the window, with
 * a DelegateLog as its delegate and a ContentView as its content. Tests send touches through the
 * application, step the main run loop with advanceBy, and compare offsets with the delegate's
 * event lines and the content's touch lines. Because the tests step time themselves, the spacing
 * of advanceBy calls between touches sets every speed the scroll view measures.
 */
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

#include "testing/ScreenTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zindle {
namespace {

using Lines = std::vector<std::string>;

// Logs what the scroll view tells its delegate.
class DelegateLog : public ScrollViewDelegate {
public:
    // Each report adds to the count and keeps the x offset at that moment, so a test can read the
    // last reported position from offsets.back().
    void scrollViewDidScroll(ScrollView& s) override {
        ++scrolls;
        offsets.push_back(s.contentOffset().x);
    }
    void scrollViewWillBeginDragging(ScrollView&) override {
        events.push_back("willBeginDragging");
    }
    // The two endings are distinct lines so count() can tell a drag that hands over to
    // deceleration from one that stops.
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        events.push_back(decelerate ? "didEndDragging decelerate" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override {
        events.push_back("willBeginDecelerating");
    }
    // The page number is added so a test can check which page deceleration stopped on, for example
    // "didEndDecelerating 1" at offset 300.
    void scrollViewDidEndDecelerating(ScrollView& s) override {
        events.push_back("didEndDecelerating " + std::to_string(s.currentPage()));
    }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override {
        events.push_back("didEndScrollingAnimation");
    }
    // events keeps calls in order and is the only field the tests clear; scrolls and offsets keep
    // growing for the whole test.
    Lines events;
    int scrolls = 0;
    std::vector<float> offsets;
};

// Content that logs the touches it is given.
class ContentView : public View {
public:
    // log_ refers to a list owned by the caller, which must stay alive for as long as touches can
    // reach this view.
    ContentView(Rect frame, Lines& log) : View(frame), log_(log) {}
    void touchesBegan(const TouchSet& t, const Event&) override { note("began", t); }
    void touchesMoved(const TouchSet& t, const Event&) override { note("moved", t); }
    void touchesEnded(const TouchSet& t, const Event&) override { note("ended", t); }
    void touchesCancelled(const TouchSet& t, const Event&) override { note("cancelled", t); }

private:
    // Only the first touch is logged, at its position in this view's own coordinates with the
    // fraction cut off. A tap at screen x 100 on the pager at x 90 with offset 0 logs "10"; the
    // offset shifts that number.
    void note(const char* what, const TouchSet& touches) {
        const Point p = touches.front()->locationInView(this);
        log_.push_back(std::string(what) + " " + std::to_string(static_cast<int>(p.x)));
    }
    Lines& log_;
};

// A 300 x 100 paged scroll view at (90, 100) on screen, three pages of content.
class ScrollTest : public test::ScreenTest {
protected:
    // The frame starts at screen x 90 and y 100. Its 900-point content width gives three 300-point
    // pages at offsets 0, 300 and 600. The run loop is stepped one second before the test body
    // runs.
    void SetUp() override {
        test::ScreenTest::SetUp();
        scroll = std::make_shared<ScrollView>(Rect(90, 100, 300, 100));
        scroll->setPagingEnabled(true);
        scroll->setContentSize({900, 100});
        delegate = std::make_shared<DelegateLog>();
        scroll->setDelegate(delegate);
        content = std::make_shared<ContentView>(Rect(0, 0, 900, 100), touches);
        scroll->addSubview(content);
        window->addSubview(scroll);
        RunLoop::main().advanceBy(1);
    }

    // A finger from one x to another at screen y 150: it lands, moves in `steps` equal steps
    // `stepTime` apart, rests `rest` seconds, and lifts.
    void drag(float fromX, float toX, int steps, double stepTime, double rest = 0) {
        // Screen y 150 lies in the middle of the pager's 100..200 height.
        app->dispatchTouches(TouchPhase::Began, {{fromX, 150}});
        for (int i = 1; i <= steps; ++i) {
            RunLoop::main().advanceBy(stepTime);
            // The step is computed in float, so nothing is truncated: drag(240, 200, 2, 0.02)
            // moves to 220 and then to 200.
            app->dispatchTouches(TouchPhase::Moved, {{fromX + (toX - fromX) * i / steps, 150}});
        }
        // A rest adds time with no movement before the lift, so the last motion is old when the
        // finger lifts.
        if (rest > 0) {
            RunLoop::main().advanceBy(rest);
        }
        app->dispatchTouches(TouchPhase::Ended, {{toX, 150}});
    }
    // A slow drag whose finger rests before lifting: it lifts with no speed.
    void slowDrag(float fromX, float toX) { drag(fromX, toX, 5, 0.1, 0.3); }
    // Counts exact matches only, so "didEndDragging" does not count "didEndDragging decelerate".
    int count(const std::string& event) const {
        return static_cast<int>(
            std::count(delegate->events.begin(), delegate->events.end(), event));
    }

    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<DelegateLog> delegate;
    std::shared_ptr<ContentView> content;
    Lines touches;
};

TEST_F(ScrollTest, SlowDragSnapsToTheNearestPageOnTheClock) {
    struct Case {
        float startOffset;
        float fingerDx; // negative: the finger moves left, the content onwards
        float expectedOffset;
    };
    // With a 300-point page the half-way mark is 150: 170 points left from 0 passes it and 140
    // does not.
    const Case cases[] = {
        {0, -170, 300},   // more than half a page: on to page 1
        {0, -140, 0},     // less than half: back to page 0
        {300, 160, 0},    // back from page 1 past the middle
        {600, -200, 600}, // beyond the last page: rubber band, then back
        {0, 120, 0},      // before the first page: back
    };
    // Each case resets the offset and clears events, but touches, scrolls and offsets carry over
    // to the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startOffset << " " << c.fingerDx);
        scroll->setContentOffset({c.startOffset, 0});
        delegate->events.clear();
        slowDrag(240, 240 + c.fingerDx);
        EXPECT_FALSE(scroll->isDragging());
        const float released = scroll->contentOffset().x;
        // Where the lift already left the offset on its target, no snap is expected. Otherwise the
        // view must be decelerating toward it.
        if (released != c.expectedOffset) {
            EXPECT_TRUE(scroll->isDecelerating());
            // On its way, not there at once.
            RunLoop::main().advanceBy(0.1);
            const float midway = scroll->contentOffset().x;
            EXPECT_GT(std::fabs(midway - released), 0);
            // After 0.1 s the offset must still be more than half a point from its target, so a
            // snap that jumps straight there fails.
            EXPECT_GT(std::fabs(midway - c.expectedOffset), 0.5f);
        }
        RunLoop::main().advanceBy(1);
        EXPECT_EQ(scroll->contentOffset().x, c.expectedOffset);
        EXPECT_EQ(scroll->contentOffset().y, 0);
        EXPECT_FALSE(scroll->isDecelerating());
        EXPECT_EQ(count("willBeginDragging"), 1);
        // A snap yields four lines: willBeginDragging, "didEndDragging decelerate",
        // willBeginDecelerating and "didEndDecelerating N", with N = expectedOffset / 300. A drag
        // that needs no snap yields only the first two.
        const bool moved = released != c.expectedOffset;
        EXPECT_EQ(count(moved ? "didEndDragging decelerate" : "didEndDragging"), 1);
        EXPECT_EQ(
            count("didEndDecelerating " + std::to_string(static_cast<int>(c.expectedOffset / 300))),
            moved ? 1 : 0);
        EXPECT_EQ(delegate->events.size(), moved ? 4u : 2u)
            << testing::PrintToString(delegate->events);
    }
    // Checked once after all cases, because touches is never cleared inside the loop.
    EXPECT_TRUE(touches.empty()) << "drags never reach the content";
}

// The first move, 50 points left after 0.05 s, puts the offset at exactly 50.
TEST_F(ScrollTest, DragFollowsTheFingerWithRubberBandAtTheEnds) {
    app->dispatchTouches(TouchPhase::Began, {{300, 150}});
    RunLoop::main().advanceBy(0.05);
    app->dispatchTouches(TouchPhase::Moved, {{250, 150}});
    EXPECT_TRUE(scroll->isDragging());
    EXPECT_EQ(scroll->contentOffset().x, 50);
    app->dispatchTouches(TouchPhase::Moved, {{250, 170}});
    EXPECT_EQ(scroll->contentOffset().y, 0) << "content as high as the view: no vertical move";
    // The finger is now 40 points right of where it landed at 300, past the start of the content.
    // The offset shows half of that overshoot, -20.
    app->dispatchTouches(TouchPhase::Moved, {{340, 150}});
    EXPECT_EQ(scroll->contentOffset().x, -20) << "half of the 40 points beyond the start";
    // A cancel with no touches still ends the drag, and the following second lets the view spring
    // back to 0.
    app->dispatchTouches(TouchPhase::Cancelled, {});
    RunLoop::main().advanceBy(1);
    EXPECT_EQ(scroll->contentOffset().x, 0);

    // With bounces off, dragging right from offset 0 must not go below 0, not even in the last
    // offset reported to the delegate.
    scroll->setBounces(false);
    slowDrag(300, 350);
    EXPECT_EQ(scroll->contentOffset().x, 0);
    EXPECT_EQ(delegate->offsets.back(), 0);
}

// Here the finger lifts while still moving. A 40-point flick is under half a page, yet it is
// expected to move one page in its direction, but never past the first or last page.
TEST_F(ScrollTest, FlickMovesOnePageInItsDirection) {
    struct Case {
        float startOffset;
        float fingerDx;
        float expectedOffset;
    };
    const Case cases[] = {
        {0, -40, 300},   // a short quick flick onwards
        {300, 40, 0},    // and back
        {300, -40, 600}, // onwards again
        {600, -40, 600}, // the last page stays
        {0, 40, 0},      // the first page stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startOffset << " " << c.fingerDx);
        scroll->setContentOffset({c.startOffset, 0});
        delegate->events.clear();
        drag(240, 240 + c.fingerDx, 2, 0.02); // 40 points in 0.04 s: 1000 points/s
        RunLoop::main().advanceBy(1);
        EXPECT_EQ(scroll->contentOffset().x, c.expectedOffset);
        // At most one didEndDecelerating: a flick against either end may report none.
        EXPECT_LE(
            count("didEndDecelerating " + std::to_string(static_cast<int>(c.expectedOffset / 300))),
            1);
    }
}

// Screen x 100 is content x 10 while the offset is 0.
TEST_F(ScrollTest, TapReachesTheContentButADragDoesNot) {
    // A tap that does not move: all of it, in order, where it happened.
    app->tap({100, 150});
    EXPECT_EQ(touches, (Lines{"began 10", "ended 10"}));
    EXPECT_EQ(scroll->contentOffset().x, 0);

    // A finger that rests reaches the content after a moment; a small wobble stays a touch.
    touches.clear();
    // A finger held still is not shown to the content at first. After 0.2 s the content gets its
    // began, and a 5-point wobble reaches it as a move.
    app->dispatchTouches(TouchPhase::Began, {{100, 150}});
    EXPECT_TRUE(touches.empty()) << "held back at first";
    RunLoop::main().advanceBy(0.2);
    EXPECT_EQ(touches, (Lines{"began 10"}));
    app->dispatchTouches(TouchPhase::Moved, {{105, 152}});
    EXPECT_EQ(touches.back(), "moved 15");
    // Then it drags: the content's touch is cancelled and the page moves.
    app->dispatchTouches(TouchPhase::Moved, {{60, 150}});
    app->dispatchTouches(TouchPhase::Ended, {{60, 150}});
    EXPECT_EQ(touches, (Lines{"began 10", "moved 15", "cancelled -30"}));
    EXPECT_EQ(scroll->contentOffset().x, 40);
    RunLoop::main().advanceBy(1);

    // A quick drag never reaches the content at all.
    touches.clear();
    // Two 0.05 s steps take 0.1 s, less than the 0.2 s hold seen above, and the finger is already
    // dragging by then.
    drag(300, 200, 2, 0.05);
    EXPECT_TRUE(touches.empty());

    // A finger that lands on gliding content stops it and is not a tap either.
    scroll->setContentOffset({0, 0});
    // A 170-point flick in two 0.01 s steps. It is still gliding 0.05 s later, when a tap lands on
    // it.
    drag(300, 130, 2, 0.01); // a flick onwards
    RunLoop::main().advanceBy(0.05);
    ASSERT_TRUE(scroll->isDecelerating());
    app->tap({200, 150});
    EXPECT_TRUE(touches.empty());
    RunLoop::main().advanceBy(1);
    // The remainder modulo 300 is 0 only at offsets 0, 300 or 600.
    EXPECT_EQ(std::fmod(scroll->contentOffset().x, 300.f), 0) << "comes to rest on a page";
}

// With delays off the began arrives at once. With cancelling off the content keeps the touch,
// reported at -70 (20 - 90), and the pager does not scroll.
TEST_F(ScrollTest, ContentTouchesWithoutDelayAndWithoutCancelling) {
    scroll->setDelaysContentTouches(false);
    app->dispatchTouches(TouchPhase::Began, {{100, 150}});
    EXPECT_EQ(touches, (Lines{"began 10"})) << "at once";
    scroll->setCanCancelContentTouches(false);
    app->dispatchTouches(TouchPhase::Moved, {{20, 150}});
    app->dispatchTouches(TouchPhase::Ended, {{20, 150}});
    EXPECT_EQ(touches, (Lines{"began 10", "moved -70", "ended -70"}))
        << "the content keeps a touch it cannot lose";
    EXPECT_EQ(scroll->contentOffset().x, 0);

    // Scrolling off: the content is hit directly, and the scroll view stays put.
    touches.clear();
    // With scrolling off, hit testing reaches the content directly, so it gets every phase: began
    // at 210 (300 - 90) and ended at 10.
    scroll->setScrollEnabled(false);
    scroll->setCanCancelContentTouches(true);
    EXPECT_EQ(app->hitTest({100, 150}), content);
    drag(300, 100, 2, 0.05);
    EXPECT_EQ(scroll->contentOffset().x, 0);
    EXPECT_EQ(touches.front(), "began 210");
    EXPECT_EQ(touches.back(), "ended 10");

    // Content no wider than the view cannot be dragged: a moving finger reaches it at once.
    touches.clear();
    // Content exactly as wide as the view cannot scroll. Both lines read 160 (250 - 90) because
    // the held-back began reaches the content only after the move, when the touch already reports
    // x 250.
    scroll->setScrollEnabled(true);
    scroll->setDelaysContentTouches(true);
    scroll->setContentSize({300, 100});
    app->dispatchTouches(TouchPhase::Began, {{300, 150}});
    app->dispatchTouches(TouchPhase::Moved, {{250, 150}});
    EXPECT_EQ(touches, (Lines{"began 160", "moved 160"}));
    app->dispatchTouches(TouchPhase::Ended, {{250, 150}});
    EXPECT_EQ(touches.back(), "ended 160");
    EXPECT_EQ(scroll->contentOffset().x, 0);
}

TEST_F(ScrollTest, WithoutContentUnderTheFingerTheNextResponderHearsTaps) {
    Lines outer;
    auto holder = std::make_shared<ContentView>(Rect(0, 220, 480, 100), outer);
    auto bare = std::make_shared<ScrollView>(Rect(40, 0, 300, 100));
    bare->setContentSize({900, 100});
    holder->addSubview(bare);
    window->addSubview(holder);
    app->tap({100, 250});
    EXPECT_EQ(outer, (Lines{"began 100", "ended 100"}));
    outer.clear();
    // A 100-point drag with no paging leaves the offset at exactly 100, and the outer view hears
    // nothing.
    app->dispatchTouches(TouchPhase::Began, {{300, 250}});
    RunLoop::main().advanceBy(0.05);
    app->dispatchTouches(TouchPhase::Moved, {{200, 250}});
    app->dispatchTouches(TouchPhase::Ended, {{200, 250}});
    EXPECT_TRUE(outer.empty());
    EXPECT_EQ(bare->contentOffset().x, 100);
}

// At offset 300 the button's content x 310..390 shows at screen x 100..180, and its y 10..50 at
// screen y 110..150. The tap at (120, 130) is inside it.
TEST_F(ScrollTest, ButtonsOnAPageActOnTapsOnly) {
    auto button = Button::buttonWithType(ButtonType::RoundedRect);
    button->setFrame(Rect(310, 10, 80, 40)); // on page 1
    int taps = 0;
    button->addAction([&](Control&) { ++taps; }, ControlEventTouchUpInside);
    content->addSubview(button);
    scroll->setContentOffset({300, 0});
    app->tap({120, 130});
    EXPECT_EQ(taps, 1);
    // A 60-point drag starting on the button neither fires it nor leaves it highlighted.
    drag(120, 60, 3, 0.05);
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(button->isHighlighted());
}

// An animated move leaves the offset at 0 at first and keeps the renderer wanting frames. After
// one second it is at 600 (page 2) with one didEndScrollingAnimation, and frames are no longer
// needed.
TEST_F(ScrollTest, AnimatedOffsetAndHostileNumbers) {
    scroll->setContentOffset({600, 0}, true);
    EXPECT_EQ(scroll->contentOffset().x, 0);
    EXPECT_TRUE(Renderer::needsFrames(Clock::now())) << "the window keeps drawing";
    RunLoop::main().advanceBy(1);
    EXPECT_EQ(scroll->contentOffset().x, 600);
    EXPECT_EQ(delegate->events, (Lines{"didEndScrollingAnimation"}));
    EXPECT_EQ(scroll->currentPage(), 2);
    EXPECT_FALSE(Renderer::needsFrames(Clock::now()));

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN x and an infinite y, animated or not, are expected to leave the offset at (600, 0). A
    // NaN width and a negative height give an empty content size.
    scroll->setContentOffset({nan, 0});
    scroll->setContentOffset({0, inf}, true);
    EXPECT_EQ(scroll->contentOffset(), (Point{600, 0}));
    scroll->setContentSize({nan, -5});
    EXPECT_EQ(scroll->contentSize(), (Size{0, 0}));

    // A zero-width pager: dragging and paging divide by nothing.
    auto flat = std::make_shared<ScrollView>(Rect(0, 0, 0, 100));
    flat->setPagingEnabled(true);
    flat->setContentSize({900, 100});
    window->addSubview(flat);
    flat->setContentOffset({450, 0});
    EXPECT_EQ(flat->currentPage(), 0);
    flat->setContentOffset({0, 0});
    // It cannot be hit, so its finger comes straight to it.
    auto finger = std::make_shared<Touch>(Point{0, 50}, Clock::now(), 1);
    finger->setView(flat, window);
    flat->touchesBegan({finger}, Event({finger}, Clock::now()));
    RunLoop::main().advanceBy(0.02);
    // 100 points in 0.02 s, about 5000 points per second. Five seconds later the offset must still
    // be finite.
    finger->moveTo({-100, 50}, Clock::now());
    flat->touchesMoved({finger}, Event({finger}, Clock::now()));
    flat->touchesEnded({finger}, Event({finger}, Clock::now()));
    RunLoop::main().advanceBy(5);
    EXPECT_TRUE(std::isfinite(flat->contentOffset().x));
    EXPECT_EQ(flat->currentPage(), 0);
    // 2e38 / 80 is about 2.5e36 pages, far beyond int, so the page is expected to be INT_MAX.
    auto huge = std::make_shared<ScrollView>(Rect(0, 100, 80, 100));
    huge->setPagingEnabled(true);
    huge->setContentSize({3e38f, 100});
    window->addSubview(huge);
    huge->setContentOffset({2e38f, 0});
    EXPECT_EQ(huge->currentPage(), std::numeric_limits<int>::max());
    // Screen x 50 lies on the huge pager, left of the main pager at x 90.
    drag(50, 10, 2, 0.01);
    RunLoop::main().advanceBy(1);
    EXPECT_TRUE(std::isfinite(huge->contentOffset().x));
}

// The dump gives offsets, sizes and the frame as arrays whose element 0 is x.
TEST_F(ScrollTest, DumpAndAGoneDelegate) {
    scroll->setContentOffset({300, 0});
    const Value tree = scroll->describeTree();
    EXPECT_EQ(tree["class"].string(), "ScrollView");
    EXPECT_EQ(tree["contentOffset"][0].doubleValue(), 300);
    EXPECT_EQ(tree["contentSize"][0].doubleValue(), 900);
    EXPECT_EQ(tree["page"].intValue(), 1);
    EXPECT_EQ(tree["frame"][0].doubleValue(), 90) << "the frame does not move with the offset";

    // Indicators show only while the content moves.
    scroll->setShowsVerticalScrollIndicator(false);
    // Began and Moved come with no time between them, yet the 50-point move still makes the pager
    // drag and show an indicator.
    app->dispatchTouches(TouchPhase::Began, {{300, 150}});
    app->dispatchTouches(TouchPhase::Moved, {{250, 150}});
    // Two subviews: the content and one horizontal indicator, since the vertical one is turned
    // off.
    ASSERT_EQ(scroll->subviews().size(), 2u);
    EXPECT_EQ(scroll->subviews().back()->className(), "ScrollIndicator");
    app->dispatchTouches(TouchPhase::Ended, {{250, 150}});
    // The fixture's reference to the delegate is dropped while the snap back from 350 to 300 is
    // pending. The view must still settle and remove its indicator.
    delegate.reset();
    RunLoop::main().advanceBy(1);
    EXPECT_EQ(scroll->subviews().size(), 1u);
    EXPECT_EQ(scroll->contentOffset().x, 300);
}

} // namespace
} // namespace zindle
