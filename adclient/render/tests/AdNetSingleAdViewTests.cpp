/*
 * Tests of the single ad view, driven by virtual time through runTo. They cover the click
 * timeline: a 0.5 s pulse on the click animation view, a spinner added 0.3 s after the pulse ends,
 * and spinner removal 0.3 s after a restore. They also cover the translucent highlight that
 * setTouched lays over the view, and the text formats of touch and scroll records. Each fixture
 * test shares one view and its icon, both made fresh in SetUp.
 */
#include "adclient/render/AdNetSingleAdView.h"
#include "adclient/render/tests/RenderFixture.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zindle::test {
namespace {

// A delegate whose useGraySpinner answer is chosen by the test.
class SpinnerDelegate : public AdNetDelegate {
public:
    explicit SpinnerDelegate(bool gray) : gray_(gray) {}
    std::optional<std::string> publisherId() override { return "pub"; }
    // The bool converts to an answer, so each instance gives one fixed spinner style for the whole
    // test.
    AdNetDelegateAnswer<bool> useGraySpinner() override { return gray_; }

private:
    bool gray_;
};

class SingleAdViewTest : public RenderFixture {
protected:
    // A plain single ad view in the window with a 20 x 20 icon at (290, 14) as its click
    // animation view.
    void SetUp() override {
        RenderFixture::SetUp();
        // The view sits at the fixture's banner offset in the window, so its own coordinates
        // differ from window coordinates.
        view = std::make_shared<AdNetSingleAdView>(Rect(kBannerX, kBannerY, 320, 48));
        view->setAd(readyAd(AdNetAd::ClassicAd, "text"));
        icon = std::make_shared<ImageView>(Rect(290, 14, 20, 20));
        view->addSubview(icon);
        view->setClickAnimationView(icon);
        window->addSubview(view);
    }
    // Reads the x scale of the icon's presented transform at T0 + t; because scaling is uniform,
    // this one number tells how big the icon is drawn.
    float iconScaleAt(double t) const {
        return icon->layer()->presentationAt(T0 + t).transform.m11;
    }
    std::shared_ptr<AdNetSingleAdView> view;
    std::shared_ptr<ImageView> icon;
};

TEST_F(SingleAdViewTest, NewViewIsOpaqueAndIdle) {
    EXPECT_TRUE(view->isOpaque());
    EXPECT_TRUE(view->isUserInteractionEnabled());
    EXPECT_FALSE(view->isAnimatingForClick());
    EXPECT_FALSE(view->isTouched());
    EXPECT_EQ(view->spinner(), nullptr);
    EXPECT_EQ(view->highlightView(), nullptr);
}

TEST_F(SingleAdViewTest, PulseGrowsThenShrinksToAPointAndStaysThere) {
    // The animation is built on its own first; only animateForClick puts it on the icon under the
    // key AdNetPulseAnimation.
    auto pulse = AdNetSingleAdView::pulseAnimationWithDelegate(view);
    EXPECT_EQ(pulse->keyPath(), "transform");
    EXPECT_EQ(pulse->keyTimes(), (std::vector<double>{0.0, 0.4, 1.0}));
    ASSERT_EQ(pulse->values().size(), 3u);
    EXPECT_EQ(std::get<Transform3D>(pulse->values()[0]), Transform3D::identity());
    EXPECT_EQ(std::get<Transform3D>(pulse->values()[1]), Transform3D::makeScale(1.4f, 1.4f, 1));
    EXPECT_EQ(std::get<Transform3D>(pulse->values()[2]), Transform3D::makeScale(0.001f, 0.001f, 1));
    EXPECT_DOUBLE_EQ(pulse->duration(), 0.5);
    EXPECT_FALSE(pulse->isRemovedOnCompletion());
    EXPECT_EQ(pulse->fillMode(), FillMode::Forwards);
    EXPECT_EQ(pulse->timingFunction(), nullptr);
    EXPECT_EQ(pulse->delegate(), view);

    // On the icon: largest at 0.2 s, a point from 0.5 s on, long after the end too.
    view->animateForClick();
    ASSERT_NE(icon->layer()->animationForKey("AdNetPulseAnimation"), nullptr);
    // Key time 0.4 of a 0.5 s duration is 0.2 s, where the 1.4 peak is reached.
    EXPECT_NEAR(iconScaleAt(0.2), 1.4f, 1e-5);
    EXPECT_NEAR(iconScaleAt(0.5), 0.001f, 1e-6);
    runTo(5);
    // The forward fill with no removal on completion keeps the icon at a point until something
    // takes the animation off.
    EXPECT_NEAR(iconScaleAt(5), 0.001f, 1e-6);
}

TEST_F(SingleAdViewTest, LateRestoreClickTimeline) {
    view->animateForClick();
    EXPECT_FALSE(view->isUserInteractionEnabled());
    EXPECT_TRUE(view->isAnimatingForClick());

    // The pulse ends at 0.5 s and the add-spinner timer fires 0.3 s later, so at 0.79 s it is
    // still pending.
    runTo(0.79);
    EXPECT_EQ(view->spinner(), nullptr);
    EXPECT_NE(view->addSpinnerTimer(), nullptr); // scheduled when the pulse ended at 0.5 s
    EXPECT_TRUE(view->isAnimatingForClick());

    runTo(0.8);
    auto spinner = view->spinner();
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->superview(), view); // the icon's superview
    // The icon frame (290, 14, 20, 20) has its centre at (290 + 10, 14 + 10) = (300, 24), so the
    // spinner covers the icon.
    EXPECT_EQ(spinner->center(), (Point{300, 24}));
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->style(), ActivityIndicatorStyle::White);
    EXPECT_FALSE(view->isAnimatingForClick());
    EXPECT_EQ(view->addSpinnerTimer(), nullptr);
    // Touches stay off after the spinner appears; only the end of a restore turns them back on.
    EXPECT_FALSE(view->isUserInteractionEnabled());

    runTo(2.0);
    view->restoreAdAfterClickAnimation();
    runTo(2.29);
    EXPECT_NE(view->spinner(), nullptr);
    // A restore at 2.0 s removes the spinner 0.3 s later, takes the pulse off the icon, so its
    // scale returns to 1, and turns touches back on.
    runTo(2.3);
    EXPECT_EQ(view->spinner(), nullptr);
    EXPECT_EQ(spinner->superview(), nullptr);
    EXPECT_EQ(icon->layer()->animationForKey("AdNetPulseAnimation"), nullptr);
    EXPECT_FLOAT_EQ(iconScaleAt(2.3), 1.0f);
    EXPECT_TRUE(view->isUserInteractionEnabled());
    EXPECT_EQ(view->removeSpinnerTimer(), nullptr);
}

TEST_F(SingleAdViewTest, RestoreDuringThePulseWaitsForTheSpinner) {
    view->animateForClick();
    runTo(0.2);
    view->restoreAdAfterClickAnimation();
    // While no spinner exists yet, a restore only marks the removal as requested; the removal
    // timer starts when the spinner is added at 0.8 s, so removal happens at 1.1 s.
    EXPECT_TRUE(view->isRemoveSpinnerRequested());
    EXPECT_EQ(view->removeSpinnerTimer(), nullptr);

    runTo(0.8);
    ASSERT_NE(view->spinner(), nullptr);
    EXPECT_NE(view->removeSpinnerTimer(), nullptr);
    runTo(1.09);
    EXPECT_NE(view->spinner(), nullptr);
    EXPECT_FALSE(view->isUserInteractionEnabled());
    runTo(1.1);
    EXPECT_EQ(view->spinner(), nullptr);
    EXPECT_FALSE(view->isRemoveSpinnerRequested());
    EXPECT_TRUE(view->isUserInteractionEnabled());
    EXPECT_EQ(icon->layer()->animationForKey("AdNetPulseAnimation"), nullptr);
}

TEST_F(SingleAdViewTest, SecondRestoreReplacesTheFirstTimer) {
    view->animateForClick();
    runTo(1.0);
    view->restoreAdAfterClickAnimation();
    auto first = view->removeSpinnerTimer();
    runTo(1.2);
    // The first restore at 1.0 s would remove the spinner at 1.3 s; the second restore invalidates
    // that timer and schedules removal at 1.2 + 0.3 = 1.5 s.
    view->restoreAdAfterClickAnimation();
    EXPECT_FALSE(first->isValid());
    runTo(1.49);
    EXPECT_NE(view->spinner(), nullptr) << "the first timer must not fire";
    runTo(1.5);
    EXPECT_EQ(view->spinner(), nullptr);
    EXPECT_TRUE(view->isUserInteractionEnabled());
}

TEST_F(SingleAdViewTest, WithoutClickAnimationViewOnlyTouchesAreTurnedOff) {
    // With no click animation view there is no pulse, so no spinner is ever scheduled.
    view->setClickAnimationView({});
    view->animateForClick();
    EXPECT_FALSE(view->isUserInteractionEnabled());
    EXPECT_FALSE(view->isAnimatingForClick());
    EXPECT_EQ(icon->layer()->animationCount(), 0u);
    runTo(5);
    EXPECT_EQ(view->spinner(), nullptr);
    EXPECT_FALSE(view->isUserInteractionEnabled()) << "stays off until the restore";

    view->restoreAdAfterClickAnimation();
    runTo(5.3);
    EXPECT_TRUE(view->isUserInteractionEnabled());
}

TEST_F(SingleAdViewTest, SpinnerStyleFollowsTheAppsDelegate) {
    for (bool gray : {false, true}) {
        auto delegate = std::make_shared<SpinnerDelegate>(gray);
        auto ad = readyAd(AdNetAd::ClassicAd, "text");
        ad->setDelegate(delegate);
        view->setAd(ad);
        view->animateForClick();
        // Virtual time keeps running across loop rounds, so each round counts 0.8 s and 0.3 s from
        // the current time, not from T0.
        runTo(Clock::now() - T0 + 0.8);
        ASSERT_NE(view->spinner(), nullptr);
        EXPECT_EQ(view->spinner()->style(),
                  gray ? ActivityIndicatorStyle::Gray : ActivityIndicatorStyle::White);
        view->restoreAdAfterClickAnimation();
        runTo(Clock::now() - T0 + 0.3);
        EXPECT_EQ(view->spinner(), nullptr);
    }
}

TEST_F(SingleAdViewTest, DestroyedViewGetsNoTimerCallbacks) {
    std::weak_ptr<AdNetSingleAdView> weak = view;
    view->animateForClick();
    runTo(0.6); // add-spinner timer pending
    view->restoreAdAfterClickAnimation();
    view->removeFromSuperview();
    view.reset();
    // The weak pointer expiring shows that pending timers hold no strong reference to the view;
    // the later runTo then checks that they do nothing once it is gone.
    EXPECT_TRUE(weak.expired()) << "pending timers must not keep the view alive";
    runTo(3); // nothing fires into the destroyed view (the sanitizers watch this)
    EXPECT_EQ(icon->superview(), nullptr);
}

TEST_F(SingleAdViewTest, HighlightIsMadeOnceAndLaidOverEverything) {
    view->setTouched(true);
    auto highlight = view->highlightView();
    ASSERT_NE(highlight, nullptr);
    // The highlight is the last subview, so it is drawn over the icon; it takes no touches, so
    // taps still reach the view.
    EXPECT_EQ(view->subviews().back(), highlight);
    EXPECT_EQ(highlight->frame(), view->bounds());
    EXPECT_EQ(highlight->backgroundColor(), Color::white(0.5f, 0.5f));
    EXPECT_FALSE(highlight->isUserInteractionEnabled());

    view->setTouched(true); // same value: nothing changes
    // Two subviews are the icon and the single highlight, so setting the same value made no second
    // highlight.
    EXPECT_EQ(view->subviews().size(), 2u);

    view->setTouched(false);
    EXPECT_EQ(highlight->superview(), nullptr);
    EXPECT_FALSE(view->isTouched());
    view->setTouched(false);
    view->setTouched(true);
    // Touching again reuses the highlight made the first time rather than building a new one.
    EXPECT_EQ(view->highlightView(), highlight);
    EXPECT_EQ(view->subviews().back(), highlight);
}

TEST(InteractionRecordTest, Formats) {
    struct Case {
        bool isTouchEnd;
        Point location;
        double time;
        const char* record;
    };
    // A record is flag, x, y, time: x and y are rounded to whole numbers (151.6 becomes 152 and
    // -3.6 becomes -4), and time has six decimals.
    const Case cases[] = {
        {true, {151.6f, 20.2f}, 2.5, "1,152,20,2.500000"},
        {true, {0.4f, 10.6f}, 0.25, "1,0,11,0.250000"},
        {false, {10, 5}, 0, "0,10,5,0.000000"},
        {false, {-3.6f, 50.2f}, 1.0 / 3, "0,-4,50,0.333333"},
        {true, {319.5f, 47.5f}, 12345.0000004, "1,320,48,12345.000000"},
        // A tap at the instant of the first drawing: minus no time at all, never "-0".
        {false, {10, 5}, -0.0, "0,10,5,0.000000"},
        // A clock that went back (or a time that is no number) counts from the drawing.
        {true, {10, 5}, -0.75, "1,10,5,0.000000"},
        {true, {10, 5}, std::nan(""), "1,10,5,0.000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AdNetSingleAdView::touchRecord(c.isTouchEnd, c.location, c.time), c.record);
    }
    EXPECT_EQ(AdNetSingleAdView::scrollRecord(2, 1.5), "2,1.500000");
    EXPECT_EQ(AdNetSingleAdView::scrollRecord(0, 0), "0,0.000000");
    EXPECT_EQ(AdNetSingleAdView::scrollRecord(1, -0.0), "1,0.000000");
    // A far-off time is written whole, not cut.
    EXPECT_EQ(AdNetSingleAdView::scrollRecord(1, 1e300).size(), 2u + 301u + 7u);
}

TEST_F(SingleAdViewTest, RecordTouchUsesTheViewsCoordinatesAndAppends) {
    Touch touch(Point{kBannerX + 151.6f, kBannerY + 20.2f}, T0, 1);
    touch.setView(view, window);
    // History is taken by value and returned with one record added. The touch at window point (80
    // + 151.6, 200 + 20.2) is (151.6, 20.2) in the view, which records as 152,20.
    auto history = AdNetSingleAdView::recordTouch(touch, true, *view, 2.5, {});
    EXPECT_EQ(history, (std::vector<std::string>{"1,152,20,2.500000"}));

    // In the icon's coordinates the same touch is (151.6 - 290, 20.2 - 14) = (-138.4, 6.2), which
    // rounds to -138,6.
    history = AdNetSingleAdView::recordTouch(touch, false, *icon, 3, std::move(history));
    EXPECT_EQ(history, (std::vector<std::string>{"1,152,20,2.500000", "0,-138,6,3.000000"}));
}

} // namespace
} // namespace zindle::test
