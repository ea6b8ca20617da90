/*
 * Tests a flex ad's container view with touches dispatched through the app and a test clock. The
 * fixture builds an ad from markup, places the container at the banner's spot in the window and
 * collects clicks in a fake handler. The tests cover the ignore time after the first drawing, the
 * touchable area, the interaction histories sent with a click, the appearance pass and its
 * animations, clipping to the banner, the weakly held ad, and the paged view's page choice,
 * indicator and scroll records. The container's first drawing happens at time 0, and runTo moves
 * the clock to the given time.
 */
#include "adclient/render/AdNetLabelView.h"
#include "adclient/render/AdNetPagingScrollView.h"
#include "adclient/render/AdNetPlainView.h"
#include "adclient/render/tests/FlexFixture.h"
#include "platform/graphics/CairoContext.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"

#include <gtest/gtest.h>

namespace zindle::test {
namespace {

// A flex view that notes when it is told it appeared, and whether a transaction was open.
class AppearanceSpy : public AdNetPlainView {
public:
    using AdNetPlainView::AdNetPlainView;
    // Calls the base first so the plain view's animation still starts, then logs its name in the
    // shared order and the transaction depth of this moment.
    void viewDidAppear() override {
        AdNetPlainView::viewDidAppear();
        order->push_back(name);
        depths.push_back(Transaction::depth());
    }
    std::string name;
    // Shared by the spies of one run, so their calls land in one sequence.
    std::shared_ptr<std::vector<std::string>> order;
    std::vector<int> depths;
};

// Flex ads built from markup into a container that sits in the window at the banner's
// place, reporting clicks to a fake controller.
class FlexContainerTest : public FlexFixture {
protected:
    std::shared_ptr<AdNetFlexAdContainerView> show(std::string_view markup,
                                                   Rect frame = Rect(0, 0, 320, 48)) {
        // A fresh delegate for each show, so the load count of one checks this build alone.
        flexDelegate = std::make_shared<RecordingFlexAdDelegate>();
        flexAd = makeFlexAd(json(markup), frame);
        flexAd->buildFlexAd();
        EXPECT_EQ(flexDelegate->loads, 1);
        auto container = flexAd->containerView();
        // The built container is moved to the banner's spot; the markup frame gives only its size.
        container->setFrame(Rect(kBannerX, kBannerY, frame.width(), frame.height()));
        // The fixture's member is the ad's only other owner; TheContainerHoldsItsAdWeakly resets
        // it.
        ad = readyAd(AdNetAd::ClassicAd, "flex");
        container->setAd(ad);
        container->setController(handler);
        window->addSubview(container);
        return container;
    }
    void draw(const std::shared_ptr<AdNetFlexAdContainerView>& container) {
        // The tests rely on drawing for the container's first-drawing work (clock, animations,
        // pixel); nothing about the drawn output is checked.
        RecordingContext rec;
        container->drawRect(rec, container->bounds());
    }
    void touch(TouchPhase phase, Point inBanner) {
        // Points are given relative to the banner and go through onScreen before dispatch.
        app->dispatchTouches(phase, {onScreen(inBanner)});
    }
    void tap(Point inBanner) {
        // A tap is a Began and an Ended at one point with no time passing in between.
        touch(TouchPhase::Began, inBanner);
        touch(TouchPhase::Ended, inBanner);
    }
    // The "interactions" of the last click.
    Value lastInteractions() const {
        // An empty Value when no click has been reported.
        return handler->clicks.empty() ? Value() : handler->clicks.back().data["interactions"];
    }

    std::shared_ptr<FakeClickHandler> handler = std::make_shared<FakeClickHandler>();
    std::shared_ptr<AdNetFlexAd> flexAd;
    std::shared_ptr<AdNetAd> ad;
};

TEST_F(FlexContainerTest, TouchesCountOnlyAfterTheIgnoreTimeSinceTheFirstDrawing) {
    auto container = show(R"({"itid": 2.0})");
    tap({100, 20}); // not drawn yet: no time has passed
    EXPECT_TRUE(handler->clicks.empty());

    // The drawing at time 0 starts the clock, and "itid" 2.0 makes the first two seconds ignored.
    draw(container);
    runTo(1.5);
    touch(TouchPhase::Began, {100, 20});
    // At 1.5 s, within the ignore time, a touch brings no highlight, no click and not even a
    // record.
    EXPECT_FALSE(container->isTouched());
    touch(TouchPhase::Ended, {100, 20});
    EXPECT_TRUE(handler->clicks.empty());
    EXPECT_TRUE(container->userInteractionHistory().isNone());

    runTo(2.5);
    touch(TouchPhase::Began, {100, 20});
    // At 2.5 s the finger highlights and the lift clicks; both records carry 2.500000.
    EXPECT_TRUE(container->isTouched());
    touch(TouchPhase::Ended, {100, 20});
    EXPECT_FALSE(container->isTouched());
    ASSERT_EQ(handler->clicks.size(), 1u);
    EXPECT_EQ(handler->clicks[0].view.lock(), container);
    EXPECT_EQ(lastInteractions()["container"]["touches"],
              json(R"(["0,100,20,2.500000", "1,100,20,2.500000"])"));
}

TEST_F(FlexContainerTest, OnlyTheTouchableAreaClicks) {
    // The touchable area covers x 0 to 100 at full height of a 320 by 50 banner.
    auto container = show(R"({"ta": [0, 0, 100, 50]})", Rect(0, 0, 320, 50));
    draw(container);
    runTo(1);
    tap({150, 20});
    EXPECT_TRUE(handler->clicks.empty());

    touch(TouchPhase::Began, {50, 20});
    EXPECT_TRUE(container->isTouched());
    // The highlight follows the finger in and out of the area, and ending outside gives no click
    // even though the touch began inside.
    touch(TouchPhase::Moved, {150, 20});
    EXPECT_FALSE(container->isTouched());
    touch(TouchPhase::Moved, {60, 20});
    EXPECT_TRUE(container->isTouched());
    touch(TouchPhase::Ended, {150, 20});
    EXPECT_FALSE(container->isTouched());
    EXPECT_TRUE(handler->clicks.empty());
}

TEST_F(FlexContainerTest, AClickCarriesEveryHistoryByTag) {
    // The views are a label tagged T at x 0 to 100, the "shine" view at 100 to 150, an untagged
    // plain view at 150 to 200 and a two-page paged view at 200 to 300.
    auto container = show(R"({"v": [
        {"t": "l", "f": [0, 0, 100, 48], "ut": "T", "x": "Label"},
        {"t": "p", "f": [200, 0, 100, 48], "p": [{"v": []}, {"v": []}]},
        {"t": "bg", "f": [100, 0, 50, 48], "ut": "shine"},
        {"t": "P", "f": [150, 0, 50, 48]}
    ]})");
    draw(container);
    runTo(1);
    tap({10, 10});  // the label, and through it the container
    tap({170, 10}); // the untagged plain view, and through it the container
    ASSERT_EQ(handler->clicks.size(), 2u);
    const Value interactions = lastInteractions();
    // Three keys: container, T and scroll. Neither the "shine" view nor the untagged plain view
    // adds one.
    ASSERT_EQ(interactions.size(), 3u);
    EXPECT_EQ(interactions["T"], json(R"({"touches": ["0,10,10,1.000000", "1,10,10,1.000000"]})"));
    // No page has changed yet, so the scroll list is empty.
    EXPECT_EQ(interactions["scroll"], json("[]"));
    // A click clears nothing: the second click sends the first one's records too.
    EXPECT_EQ(interactions["container"]["touches"], json(R"(["0,10,10,1.000000", "1,10,10,1.000000",
                       "0,170,10,1.000000", "1,170,10,1.000000"])"));
    EXPECT_EQ(interactions.keyAt(0), "container"); // the container first, then depth first
}

TEST_F(FlexContainerTest, OfTwoViewsWithOneTagTheLaterOneIsSent) {
    auto container = show(R"({"v": [
        {"t": "P", "f": [0, 0, 50, 48], "ut": "same"},
        {"t": "P", "f": [50, 0, 50, 48], "ut": "same"}
    ]})");
    draw(container);
    runTo(1);
    // Each location is in its own view's coordinates: x 60 is 10 in the second view, so both taps
    // read "0,10,10".
    tap({10, 10});
    tap({60, 10});
    // Two records, not four: the histories of views that share one tag are not merged.
    EXPECT_EQ(lastInteractions()["same"],
              json(R"({"touches": ["0,10,10,1.000000", "1,10,10,1.000000"]})"));
}

TEST_F(FlexContainerTest, TheFirstDrawingStartsEveryAnimationOnceAndEveryDrawingAsksForThePixel) {
    auto container = show(R"({"v": [
        {"t": "P", "a": [{"t": "B", "kp": "opacity", "vt": "F", "d": 2}]},
        {"t": "p", "f": [0, 0, 100, 48], "p": [{"v": [
            {"t": "l", "a": [{"t": "B", "kp": "opacity", "vt": "F", "d": 2}]}]}]}
    ]})");
    // The plain view is the container's first subview, while the label sits on the paged view's
    // only page inside its touch-forwarding content view.
    auto plain = container->subviews().at(0);
    auto pages = std::dynamic_pointer_cast<AdNetPagingScrollView>(container->subviews().at(1));
    auto label = pages->touchForwardingView()->subviews().at(0);
    // Before any drawing there is no animation on the layers and no accounting pixel.
    EXPECT_EQ(plain->layer()->animationCount(), 0u);
    EXPECT_FALSE(ad->accountingPixelLoaded());

    draw(container);
    EXPECT_TRUE(container->dateOfFirstRender().has_value());
    EXPECT_EQ(plain->layer()->animationCount(), 1u);
    // The first drawing also starts animations inside the paged view's pages.
    EXPECT_EQ(label->layer()->animationCount(), 1u);
    EXPECT_TRUE(ad->accountingPixelLoaded());
    // Half-way through, the opacity is half-way from 0 to 1.
    runTo(1);
    EXPECT_NEAR(plain->layer()->presentation().opacity, 0.5, 1e-3);

    draw(container); // nothing starts again
    EXPECT_EQ(plain->layer()->animationCount(), 1u);
    // The first drawing's time is kept: one second of clock gives exactly 1.0 after the second
    // drawing.
    EXPECT_DOUBLE_EQ(container->timeIntervalSinceFirstRender(), 1.0);
}

TEST_F(FlexContainerTest, TheAppearancePassIsDepthFirstAndInOneTransactionUnlessUcatIsFalse) {
    for (bool ucat : {true, false}) {
        // Each run gets its own container, which is removed from the window at the end so the next
        // run starts afresh.
        auto container = show(ucat ? "{}" : R"({"ucat": false})");
        auto order = std::make_shared<std::vector<std::string>>();
        auto makeSpy = [&](const char* name) {
            auto spy = std::make_shared<AppearanceSpy>(Rect(0, 0, 10, 10));
            spy->name = name;
            spy->order = order;
            return spy;
        };
        auto outer = makeSpy("outer");
        auto inner = makeSpy("inner");
        auto next = makeSpy("next");
        outer->addSubview(inner);
        // The spies are added after the build, yet the first drawing still tells them they
        // appeared.
        container->addSubview(outer);
        container->addSubview(next);
        draw(container);
        // Depth first: outer, then its child inner, then the sibling next.
        EXPECT_EQ(*order, (std::vector<std::string>{"outer", "inner", "next"}));
        // With "ucat" left at its default the pass runs inside one transaction, so the depth reads
        // 1; with "ucat" false there is none, so 0.
        EXPECT_EQ(outer->depths, std::vector<int>{ucat ? 1 : 0});
        container->removeFromSuperview();
    }
}

// Markup may place views anywhere; the ad still paints only its banner, never the app around.
TEST_F(FlexContainerTest, ViewsBeyondTheBannerArePaintedOnlyInsideIt) {
    // A red box from (-200, -150), 800 by 400, covers the whole 320 by 48 banner and far beyond
    // it.
    show(R"({"v": [{"t": "P", "f": [-200, -150, 800, 400], "bgc": [1, 0, 0, 1]}]})");
    // Renders the 480 by 320 window at scale 1, so pixel coordinates equal points.
    CairoContext ctx({480, 320}, 1);
    window->renderInContext(ctx);
    auto image = ctx.image();
    ASSERT_TRUE(image);
    auto red = [&](float x, float y) {
        const Color c = image->pixelAt(int(x), int(y));
        return c.r > 0.9f && c.g < 0.1f && c.b < 0.1f;
    };
    EXPECT_TRUE(red(kBannerX + 10, kBannerY + 10)) << "inside the banner";
    // Near the bottom-right corner, still inside.
    EXPECT_TRUE(red(kBannerX + 310, kBannerY + 40));
    EXPECT_FALSE(red(kBannerX + 10, kBannerY - 10)) << "above the banner";
    EXPECT_FALSE(red(kBannerX - 10, kBannerY + 10)) << "left of the banner";
    EXPECT_FALSE(red(kBannerX + 330, kBannerY + 10)) << "right of the banner";
}

TEST_F(FlexContainerTest, TheContainerHoldsItsAdWeakly) {
    auto container = show("{}");
    std::weak_ptr<AdNetAd> weakAd = ad;
    // The fixture held the only other reference, so dropping it frees the ad at once.
    ad.reset();
    EXPECT_TRUE(weakAd.expired());
    EXPECT_FALSE(container->ad());
    draw(container); // no ad, no pixel, no trouble
    runTo(1);
    tap({10, 10});
    // The click is still reported even though there is no ad.
    EXPECT_EQ(handler->clicks.size(), 1u);
}

class FlexPagesTest : public FlexContainerTest {
protected:
    std::shared_ptr<AdNetPagingScrollView> pages;
    std::shared_ptr<AdNetFlexAdContainerView> container;

    // Builds count pages, each with one label at x 10 to 90 tagged label0, label1 and so on,
    // inside a paged view as wide as the banner. Drawing at the end starts the clock.
    void showPages(int count, float width = 300) {
        std::string list;
        for (int i = 0; i < count; ++i) {
            list += (i ? "," : "") + std::string(R"({"v": [{"t": "l", "f": [10, 0, 80, 48],
                "ut": "label)" + std::to_string(i) +
                                                 R"("}]})");
        }
        // std::to_string of the float writes 300.000000, which is still a JSON number.
        container = show(R"({"v": [{"t": "p", "f": [0, 0, )" + std::to_string(width) +
                             R"(, 48], "p": [)" + list + "]}]}",
                         Rect(0, 0, width, 48));
        pages = std::dynamic_pointer_cast<AdNetPagingScrollView>(container->subviews().at(0));
        ASSERT_TRUE(pages);
        draw(container);
    }
};

TEST_F(FlexPagesTest, ThePageIsTheNearestCentreAndEveryChangeIsRecorded) {
    showPages(3);
    runTo(2);
    auto scroll = pages->scrollView();
    // Pages are 300 wide. Offset 449 is 1.497 pages, so the nearest centre is page 1; 450 is
    // exactly 1.5 and goes to page 2.
    scroll->setContentOffset({449, 0});
    EXPECT_EQ(pages->pageControl()->currentPage(), 1);
    scroll->setContentOffset({450, 0});
    EXPECT_EQ(pages->pageControl()->currentPage(), 2);
    // 460 stays on page 2, so it adds no record; going back to 0 gives page 0.
    scroll->setContentOffset({460, 0});
    scroll->setContentOffset({0, 0});
    EXPECT_EQ(pages->storedScrolls(),
              (std::vector<std::string>{"1,2.000000", "2,2.000000", "0,2.000000"}));
    // The paged view's interaction history is its scroll records, all timed 2.000000.
    EXPECT_EQ(pages->userInteractionHistory(),
              json(R"(["1,2.000000", "2,2.000000", "0,2.000000"])"));
}

TEST_F(FlexPagesTest, TheIndicatorSitsAtTheBottomCentreAndFadesBackAfterMoving) {
    showPages(3);
    auto dots = pages->pageControl();
    EXPECT_EQ(dots->numberOfPages(), 3);
    EXPECT_FALSE(dots->isHidden());
    EXPECT_FALSE(dots->isUserInteractionEnabled());
    const Size size = dots->sizeForNumberOfPages(3);
    // Centred horizontally in the 300 wide view, 6 points above its 48 point bottom, and scaled to
    // 0.7.
    EXPECT_FLOAT_EQ(dots->center().x, 150);
    EXPECT_FLOAT_EQ(dots->center().y, 48 - 6);
    EXPECT_FLOAT_EQ(dots->bounds().width(), size.width);
    EXPECT_FLOAT_EQ(dots->transform().a, 0.7f);
    // Lit on the first drawing, then fading to 0.35 over a second.
    EXPECT_FLOAT_EQ(dots->alpha(), 0.35f);
    EXPECT_NEAR(dots->layer()->presentation().opacity, 1.0, 1e-3);
    runTo(1.1);
    EXPECT_NEAR(dots->layer()->presentation().opacity, 0.35, 1e-3);

    // A drag lights it at once; when the finger lifts it fades again.
    touch(TouchPhase::Began, {200, 20});
    runTo(1.2);
    // The move, not the touch-down, lights it, and the opacity is 1 at once.
    touch(TouchPhase::Moved, {150, 20});
    EXPECT_NEAR(dots->layer()->presentation().opacity, 1.0, 1e-3);
    runTo(1.3);
    touch(TouchPhase::Moved, {60, 20});
    touch(TouchPhase::Ended, {60, 20});
    // Lifted at 1.3 s; by 3.5 s the fade has brought it back to 0.35.
    runTo(3.5);
    EXPECT_NEAR(dots->layer()->presentation().opacity, 0.35, 1e-3);
}

TEST_F(FlexPagesTest, ASwipeChangesThePageRecordsItAndIsNoClick) {
    showPages(3);
    runTo(1);
    touch(TouchPhase::Began, {250, 20});
    runTo(1.05);
    // A 150 point leftward swipe within 0.1 s.
    touch(TouchPhase::Moved, {200, 20});
    runTo(1.1);
    touch(TouchPhase::Moved, {100, 20});
    touch(TouchPhase::Ended, {100, 20});
    runTo(3);
    // It settles on page 1 at offset 300, with one record starting "1,", no click and no
    // highlight.
    EXPECT_EQ(pages->scrollView()->contentOffset(), (Point{300, 0}));
    EXPECT_EQ(pages->pageControl()->currentPage(), 1);
    ASSERT_EQ(pages->storedScrolls().size(), 1u);
    EXPECT_EQ(pages->storedScrolls()[0].substr(0, 2), "1,");
    EXPECT_TRUE(handler->clicks.empty());
    EXPECT_FALSE(container->isTouched());

    // A tap on the page's label now is a click with both histories.
    tap({20, 10});
    ASSERT_EQ(handler->clicks.size(), 1u);
    const Value interactions = lastInteractions();
    EXPECT_EQ(interactions["label1"]["touches"].size(), 2u);
    EXPECT_EQ(interactions["scroll"].size(), 1u);
    // The container's history holds only the tap's two records; the swipe left none there.
    EXPECT_EQ(interactions["container"]["touches"].size(), 2u);
}

TEST_F(FlexPagesTest, ASinglePageHidesTheIndicatorButStillRecords) {
    showPages(1);
    EXPECT_TRUE(pages->pageControl()->hidesForSinglePage());
    EXPECT_FALSE(pages->pageControl()->showsDots());
    runTo(1);
    // With a single 300 wide page, offset 200 (0.67 of a page) still gives page 0, so nothing is
    // recorded.
    pages->scrollView()->setContentOffset({200, 0});
    EXPECT_TRUE(pages->storedScrolls().empty()); // still the one page
    EXPECT_EQ(pages->pageForContentOffset(), 0);
}

} // namespace
} // namespace zindle::test
