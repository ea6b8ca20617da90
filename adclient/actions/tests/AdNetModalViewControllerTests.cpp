/*
 * Tests the full-screen takeover controller. The fixture is a 480x320 screen view inside the test
 * window, holding a 320x48 banner along its bottom edge. Probe records its load, appear and
 * disappear hooks, and records its close calls separately. Host records the will and did
 * notifications. Only advancing the main run loop moves the transitions forward. With the
 * expanding background, a rectangle grows for 0.4 s and then the modal window fades in for 0.4 s;
 * closing fades it out, then shrinks the rectangle back. The tests check hook order, teardown,
 * replacement by a second takeover, dropping the controller and one dismissal per presentation.
 */
#include "adclient/actions/AdNetModalViewController.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "testing/ScreenTest.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

// The app's side of a takeover: counts the notifications.
class Host : public AdNetDelegate {
public:
    // Silent overrides only this method. Host also overrides both notifications.
    std::optional<std::string> publisherId() override { return "pub"; }
    void willPresentFullScreenModal() override { events.push_back("will"); }
    void didDismissFullScreenModal() override { events.push_back("did"); }
    std::vector<std::string> events;
};

// A landing page that records its hooks and puts one view into its root view.
class Probe : public AdNetModalViewController {
public:
    // The test expects to be called with the full screen bounds. The added subview lets the test
    // check that the page's content ends up in the modal window.
    void loadViewWithBounds(const Rect& bounds) override {
        events.push_back("load");
        loadedBounds = bounds;
        content = std::make_shared<View>(Rect(0, 0, 10, 10));
        view()->addSubview(content);
    }
    void landingPageDidAppear() override { events.push_back("appear"); }
    void landingPageDidDisappear() override { events.push_back("disappear"); }
    // The page stopped: counted apart from the other hooks, with whether the page still
    // showed then.
    void closeLandingPage() override {
        // Records true when no hook has run yet or the last one was not "disappear". A close that
        // comes before the page leaves the screen therefore reads true.
        closes.push_back(events.empty() || events.back() != "disappear");
    }
    std::vector<std::string> events;
    std::vector<bool> closes;
    Rect loadedBounds;
    std::shared_ptr<View> content;
};

class AdNetModalViewControllerTest : public test::ScreenTest {
protected:
    void SetUp() override {
        test::ScreenTest::SetUp();
        screen = std::make_shared<View>(Rect(0, 0, 480, 320));
        window->addSubview(screen);
        // 272 + 48 = 320, so the banner's bottom edge lies on the screen's bottom edge.
        banner = std::make_shared<View>(Rect(80, 272, 320, 48));
        banner->setBackgroundColor(Color::rgba(0, 0, 1));
        screen->addSubview(banner);
        host = std::make_shared<Host>();
    }
    // Every transition advances only through this virtual-time step.
    void advance(double seconds) { RunLoop::main().advanceBy(seconds); }
    bool shows(const std::shared_ptr<Window>& w) const {
        for (const auto& shown : app->windows()) {
            if (shown == w) {
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<View> screen;
    std::shared_ptr<View> banner;
    std::shared_ptr<Host> host;
};

TEST_F(AdNetModalViewControllerTest, ExpandingBackgroundOpensAndClosesAroundThePage) {
    auto page = std::make_shared<Probe>();
    // The will notification and the page load happen synchronously in this call.
    page->commandeerScreenFromAdView(banner, AdNetModalTransitionExpandBackground, host);
    EXPECT_EQ(host->events, std::vector<std::string>{"will"});
    EXPECT_EQ(page->events, std::vector<std::string>{"load"});
    EXPECT_EQ(page->loadedBounds, Rect(0, 0, 480, 320));
    EXPECT_EQ(page->transitionAnimation(), AdNetModalTransitionExpandBackground);
    EXPECT_EQ(page->previousKeyWindow(), window);
    auto background = page->background();
    ASSERT_TRUE(background);
    EXPECT_EQ(background->superview(), window) << "the rectangle lies over the app's window";
    EXPECT_EQ(background->backgroundColor(), Color::white(0.2f, 0.9f));
    EXPECT_EQ(background->frame(), Rect(0, 0, 480, 320)) << "the model is at the end at once";
    // The modal window is not yet among the app's windows while the rectangle grows.
    EXPECT_FALSE(shows(page->modalWindow())) << "the page waits for the rectangle";

    // After 0.4 s the rectangle is done, and the modal window is shown, made key and starts fading
    // in.
    advance(0.4);
    ASSERT_TRUE(shows(page->modalWindow()));
    EXPECT_TRUE(page->isKeyWindow());
    EXPECT_EQ(page->modalWindow()->alpha(), 1.0f);
    EXPECT_EQ(page->modalWindow()->frame(), Rect(0, 0, 480, 320));
    EXPECT_EQ(page->content->window(), page->modalWindow());
    EXPECT_EQ(page->events, std::vector<std::string>{"load"}) << "not before the fade-in ends";
    // The second 0.4 s finishes the fade-in, which is when appear fires and the controller becomes
    // the on-screen one.
    advance(0.4);
    EXPECT_EQ(page->events, (std::vector<std::string>{"load", "appear"}));
    EXPECT_EQ(AdNetModalViewController::onScreenModalViewController(), page);

    // did is sent at once and the fade-out starts.
    page->relinquishScreen();
    page->relinquishScreen(); // a second press of the close button changes nothing
    EXPECT_EQ(host->events, (std::vector<std::string>{"will", "did"}));
    EXPECT_EQ(page->modalWindow()->alpha(), 0.0f);
    // After the 0.4 s fade-out, disappear has fired and the app's window is key again. The
    // rectangle's frame is already set to the banner's for the shrink.
    advance(0.4);
    EXPECT_EQ(page->events, (std::vector<std::string>{"load", "appear", "disappear"}));
    EXPECT_EQ(app->keyWindow(), window);
    ASSERT_TRUE(page->background());
    EXPECT_EQ(page->background()->frame(), banner->frame()) << "shrinking back onto the banner";
    // After the shrink, the controller drops its background, modal window, ad view and previous
    // key window.
    advance(0.4);
    EXPECT_FALSE(background->superview());
    EXPECT_FALSE(page->background());
    EXPECT_FALSE(page->modalWindow());
    EXPECT_FALSE(page->adView());
    EXPECT_FALSE(page->previousKeyWindow());
    EXPECT_FALSE(AdNetModalViewController::onScreenModalViewController());
    EXPECT_EQ(app->windows(), std::vector<std::shared_ptr<Window>>{window});
    EXPECT_EQ(host->events, (std::vector<std::string>{"will", "did"}));
}

TEST_F(AdNetModalViewControllerTest, ASecondTakeoverReplacesTheFirstWithoutNewNotifications) {
    auto first = std::make_shared<Probe>();
    first->commandeerScreenFromAdView(banner, AdNetModalTransitionExpandBackground, host);
    // 0.8 s lets the first page finish both its rectangle and its fade-in.
    advance(0.8);
    auto firstWindow = first->modalWindow();

    auto second = std::make_shared<Probe>();
    // A move-to-top request is downgraded to no transition while another takeover is on screen.
    // The previous key window is the app's, not the first page's.
    second->commandeerScreenFromAdView(banner, AdNetModalTransitionMoveAdToTop, host);
    EXPECT_EQ(second->transitionAnimation(), AdNetModalTransitionNone);
    EXPECT_EQ(second->previousKeyWindow(), window) << "the app's window, not the first page's";
    EXPECT_TRUE(second->isKeyWindow());
    EXPECT_FALSE(second->background());
    EXPECT_FALSE(second->screenshotOfAd());
    // The first page stays registered as on screen until the second's fade-in ends.
    EXPECT_EQ(AdNetModalViewController::onScreenModalViewController(), first);

    // Once the 0.4 s fade-in ends, the first page is torn down and the second takes its place. The
    // host gets no new notification.
    advance(0.4);
    EXPECT_EQ(AdNetModalViewController::onScreenModalViewController(), second);
    EXPECT_EQ(first->events, (std::vector<std::string>{"load", "appear", "disappear"}));
    EXPECT_FALSE(shows(firstWindow)) << "the first page is torn down at once";
    EXPECT_FALSE(first->background());
    EXPECT_EQ(host->events, std::vector<std::string>{"will"});

    second->relinquishScreen();
    advance(0.4);
    EXPECT_EQ(host->events, (std::vector<std::string>{"will", "did"}));
    EXPECT_EQ(app->keyWindow(), window);
    EXPECT_FALSE(second->modalWindow()) << "no closing transition without rectangle or picture";
    EXPECT_FALSE(banner->isHidden());
}

TEST_F(AdNetModalViewControllerTest, MovingTheAdToTheTopFallsBackWithoutASingleScreenView) {
    // The app's key window holds two views: no picture, no slide.
    window->addSubview(std::make_shared<View>(Rect(0, 0, 5, 5)));
    auto page = std::make_shared<Probe>();
    page->commandeerScreenFromAdView(banner, AdNetModalTransitionMoveAdToTop, host);
    EXPECT_EQ(page->transitionAnimation(), AdNetModalTransitionNone);
    EXPECT_FALSE(page->screenshotOfAd());
    EXPECT_TRUE(page->isKeyWindow()) << "the fade-in starts at once";
    EXPECT_FALSE(banner->isHidden());
}

TEST_F(AdNetModalViewControllerTest, MovingTheAdToTheTopSlidesAPictureOfTheBanner) {
    struct Case {
        Rect bannerFrame;
        bool statusBarHidden;
        float top;
        double slide; // 0: no slide
    };
    // Slide time is the banner's y divided by 480, times 0.8. For example, y = 272 gives 272 / 480
    // × 0.8 ≈ 0.453 s, and y = 432 gives 0.72 s. A banner at y = 0 gets no slide.
    const std::vector<Case> cases = {
        {Rect(80, 272, 320, 48), true, 0, 272.0 / 480 * 0.8},
        {Rect(0, 432, 480, 48), true, 0, 0.72},
        // A banner already at the top strip goes straight to the fade-in.
        {Rect(0, 0, 480, 48), true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bannerFrame.y());
        app->setStatusBarHidden(c.statusBarHidden);
        banner->setFrame(c.bannerFrame);
        auto page = std::make_shared<Probe>();
        page->commandeerScreenFromAdView(banner, AdNetModalTransitionMoveAdToTop, host);
        EXPECT_EQ(page->transitionAnimation(), AdNetModalTransitionMoveAdToTop);
        auto picture = page->screenshotOfAd();
        ASSERT_TRUE(picture);
        ASSERT_TRUE(picture->image());
        // The image keeps the banner's size, while the picture's frame is already the full-width
        // top strip.
        EXPECT_EQ(picture->image()->size(), c.bannerFrame.size);
        EXPECT_TRUE(banner->isHidden()) << "the picture stands in for the banner";
        EXPECT_EQ(picture->frame(), Rect(0, c.top, 480, 48));
        // The page becomes key only after the slide. The extra 0.01 s covers the end of the
        // animation.
        if (c.slide > 0) {
            EXPECT_FLOAT_EQ(AdNetModalViewController::slideDuration(c.bannerFrame.y()), c.slide);
            EXPECT_FALSE(page->isKeyWindow());
            advance(c.slide + 0.01);
        }
        EXPECT_TRUE(page->isKeyWindow());
        // The sequence is fade-in, close, fade-out. After that the picture's frame is the banner's
        // and it slides back for the same duration.
        advance(0.4);
        page->relinquishScreen();
        advance(0.4);
        EXPECT_EQ(picture->frame(), c.bannerFrame) << "sliding back onto the banner";
        advance(c.slide + 0.01);
        // Once the slide back ends, the picture is removed and the banner shows again. This leaves
        // the shared banner ready for the next case.
        EXPECT_FALSE(picture->superview());
        EXPECT_FALSE(banner->isHidden()) << "the banner is back after the takeover";
    }
}

TEST_F(AdNetModalViewControllerTest, ClosingAPageThatIsNotKeyTearsDownAtOnceAndTellsTheHost) {
    auto page = std::make_shared<Probe>();
    page->commandeerScreenFromAdView(banner, AdNetModalTransitionExpandBackground, host);
    // Closed while the rectangle still grows: the page's window never became key.
    page->relinquishScreen();
    EXPECT_EQ(host->events, (std::vector<std::string>{"will", "did"}))
        << "a host that paused on the first must hear the second";
    // There is no appear, because the page never finished showing.
    EXPECT_EQ(page->events, (std::vector<std::string>{"load", "disappear"}));
    EXPECT_FALSE(page->modalWindow());
    EXPECT_FALSE(page->background());
    // The rectangle's animation still completes during this advance but changes nothing.
    advance(1);
    EXPECT_EQ(app->windows(), std::vector<std::shared_ptr<Window>>{window});
    EXPECT_EQ(page->events, (std::vector<std::string>{"load", "disappear"}))
        << "the animation that was running reaches nobody";
}

TEST_F(AdNetModalViewControllerTest, ADroppedControllerTakesItsPageOffTheScreen) {
    auto page = std::make_shared<Probe>();
    page->commandeerScreenFromAdView(banner, AdNetModalTransitionExpandBackground, host);
    // After 0.8 s the page is fully on screen.
    advance(0.8);
    auto modal = page->modalWindow();
    auto background = page->background();
    // Dropping the last reference removes the window and the rectangle and restores the key
    // window, all synchronously.
    page.reset();
    EXPECT_FALSE(shows(modal));
    EXPECT_FALSE(background->superview());
    EXPECT_EQ(app->keyWindow(), window);
    EXPECT_FALSE(AdNetModalViewController::onScreenModalViewController());
    // Lets any pending animation callbacks run after the controller is gone.
    advance(1);
}

TEST_F(AdNetModalViewControllerTest, AHostWithoutNotificationsChangesNothing) {
    // This host overrides neither notification, and the takeover still opens and closes normally.
    class Silent : public AdNetDelegate {
    public:
        std::optional<std::string> publisherId() override { return "pub"; }
    };
    auto silent = std::make_shared<Silent>();
    auto page = std::make_shared<Probe>();
    page->commandeerScreenFromAdView(banner, AdNetModalTransitionExpandBackground, silent);
    advance(0.8);
    EXPECT_TRUE(page->isKeyWindow());
    page->relinquishScreen();
    advance(0.8);
    EXPECT_EQ(app->keyWindow(), window);
    EXPECT_FALSE(page->modalWindow());
}

// However a takeover ends, its page is stopped before it leaves the screen, and the owner
// hears once, when nothing of it is left on the screen, that it may let the controller go.
TEST_F(AdNetModalViewControllerTest, EveryEndStopsThePageFirstAndThenLetsTheOwnerGo) {
    struct Case {
        const char* name;
        double closeAt; // seconds after the takeover started
        bool replace;   // closed by a second takeover instead of relinquishScreen
    };
    const Case cases[] = {
        {"closed while the rectangle grows", 0.1, false},
        {"closed on screen", 1.0, false},
        {"replaced on screen", 1.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = std::make_shared<Probe>();
        // ended counts handler calls. windowsAtEnd snapshots the app's windows at that moment.
        int ended = 0;
        std::vector<std::shared_ptr<Window>> windowsAtEnd;
        page->setScreenEndedHandler([&] {
            ++ended;
            windowsAtEnd = app->windows();
        });
        page->commandeerScreenFromAdView(banner, AdNetModalTransitionExpandBackground, host);
        // 0.1 s falls while the rectangle grows. 1.0 s is after the page is fully on screen.
        advance(c.closeAt);
        std::shared_ptr<Probe> second;
        if (c.replace) {
            second = std::make_shared<Probe>();
            second->commandeerScreenFromAdView(banner, AdNetModalTransitionExpandBackground, host);
            // 0.5 s lets the second page's fade-in finish, which replaces the first.
            advance(0.5);
        } else {
            page->relinquishScreen();
        }
        ASSERT_FALSE(page->closes.empty()) << "the page stops as the takeover ends";
        // Checked right after the end, before any time passes.
        EXPECT_TRUE(page->closes.front()) << "before it is taken off the screen";
        advance(2);
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(shows(page->modalWindow()));
        if (c.replace) {
            // At the end, the app's window and the replacement's modal window remain.
            EXPECT_EQ(windowsAtEnd.size(), 2u) << "the replacement stays";
            // Closes the replacement so the next case starts from the app's window alone.
            second->relinquishScreen();
            advance(2);
        } else {
            EXPECT_EQ(windowsAtEnd, std::vector<std::shared_ptr<Window>>{window});
        }
    }

    // A takeover without a banner never shows: its page stops at once.
    auto orphan = std::make_shared<Probe>();
    // With no banner the takeover never starts, and close is called exactly once.
    orphan->commandeerScreenFromAdView(nullptr, AdNetModalTransitionExpandBackground, host);
    EXPECT_EQ(orphan->closes.size(), 1u);
}

// However a takeover ends (closed while it opens, during its fade-in, on screen, replaced and
// then closed at any of those moments, or dropped), the host hears one "did" for its "will".
TEST_F(AdNetModalViewControllerTest, EveryPresentationIsFollowedByExactlyOneDismissal) {
    struct Case {
        const char* name;
        bool replace;   // a second page replaces the first after the first is on screen
        double closeAt; // seconds after the (last) takeover started; < 0: drop it instead
    };
    const Case cases[] = {
        {"closed while the rectangle grows", false, 0.1},
        {"closed during the fade-in", false, 0.6},
        {"closed on screen", false, 1.0},
        {"dropped on screen", false, -1},
        {"replacement closed during its fade-in", true, 0.1},
        {"replacement closed on screen", true, 1.0},
        {"replacement dropped during its fade-in", true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The host is shared across cases, so its events are cleared for each one.
        host->events.clear();
        auto first = std::make_shared<Probe>();
        first->commandeerScreenFromAdView(banner, AdNetModalTransitionExpandBackground, host);
        std::shared_ptr<Probe> second;
        if (c.replace) {
            // The first page is fully on screen before the second takes over.
            advance(0.8);
            second = std::make_shared<Probe>();
            second->commandeerScreenFromAdView(banner, AdNetModalTransitionExpandBackground, host);
        }
        // A reference to whichever pointer closes or drops the last takeover.
        auto& last = c.replace ? second : first;
        if (c.closeAt >= 0) {
            advance(c.closeAt);
            last->relinquishScreen();
        } else {
            // A lone page is first brought fully on screen. A replacement is dropped during its
            // fade-in, right after it starts.
            if (!c.replace) {
                advance(1.0);
            }
            last.reset();
            // When there is no replacement, last is first, so this reset does nothing.
            first.reset();
        }
        // 2 s is enough for every pending transition to finish.
        advance(2);
        EXPECT_EQ(host->events, (std::vector<std::string>{"will", "did"}));
        EXPECT_EQ(app->windows(), std::vector<std::shared_ptr<Window>>{window})
            << "nothing is left over the app";
        EXPECT_EQ(app->keyWindow(), window);
        // Releasing controllers that have already ended must send no second did.
        first.reset();
        second.reset();
        EXPECT_EQ(host->events, (std::vector<std::string>{"will", "did"}))
            << "letting the controllers go adds nothing";
    }
}

} // namespace
} // namespace zindle
