/*
 * Exercises touch delivery, tap counting, the responder chain, window ordering, status-bar and
 * screen frames, URL opening, view-controller loading and accelerometer delivery, all on the
 * window and application supplied by the ScreenTest fixture. RecorderView and RecorderController
 * append one line per handled phase to a shared Log. Each test drives input through
 * app->dispatchTouches or app->tap and compares the whole Log with the expected sequence.
 * RecorderView either records a touch or hands it to the View base handler, so a test can stack
 * declining views and see where a touch finally lands. The Log accumulates across dispatches,
 * which is why sections clear it first.
 */
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Accelerometer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include "testing/ScreenTest.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zindle {
namespace {

using Log = std::vector<std::string>;

// A view that records the touches it handles and, unless told to, passes them on.
class RecorderView : public View {
public:
    // log is held by reference, so the Log must outlive the view; handles chooses between
    // recording a phase and forwarding it.
    RecorderView(Rect frame, std::string name, Log& log, bool handles)
        : View(frame), name_(std::move(name)), log_(log), handles_(handles) {}
    void touchesBegan(const TouchSet& t, const Event& e) override { note("began", t, e); }
    void touchesMoved(const TouchSet& t, const Event& e) override { note("moved", t, e); }
    void touchesEnded(const TouchSet& t, const Event& e) override { note("ended", t, e); }
    void touchesCancelled(const TouchSet& t, const Event& e) override { note("cancelled", t, e); }
    Point lastLocation;

private:
    void note(const char* what, const TouchSet& touches, const Event& event) {
        // A view that declines calls the View base method for the same phase;
        // UnhandledTouchesClimbTheResponderChain expects that call to carry the touch on to the
        // next responder.
        if (!handles_) {
            View* self = this;
            // what is a const char*, so it goes through std::string to compare text rather than
            // pointers.
            if (what == std::string("began")) {
                View::touchesBegan(touches, event);
            } else if (what == std::string("moved")) {
                View::touchesMoved(touches, event);
            } else if (what == std::string("ended")) {
                View::touchesEnded(touches, event);
            } else {
                View::touchesCancelled(touches, event);
            }
            (void)self;
            return;
        }
        // Requires a non-empty touch set; the location is in this view's own coordinates.
        lastLocation = touches.front()->locationInView(this);
        std::ostringstream line;
        // Produces lines such as "a began 1/2 tap1": the name, the phase, the touches sent to this
        // view over all touches in the event, and the first touch's tap count.
        line << name_ << " " << what << " " << touches.size() << "/" << event.allTouches().size()
             << " tap" << touches.front()->tapCount();
        log_.push_back(line.str());
    }
    std::string name_;
    Log& log_;
    bool handles_;
};

// Logs only the count of touches it receives as a responder, and counts loadView and viewDidLoad
// calls so a test can check how often the view is built.
class RecorderController : public ViewController {
public:
    explicit RecorderController(Log& log) : log_(log) {}
    void touchesBegan(const TouchSet& t, const Event&) override {
        log_.push_back("controller began " + std::to_string(t.size()));
    }
    // Counts first, then still calls the base loadView, which builds the view.
    void loadView() override {
        ++loads;
        ViewController::loadView();
    }
    void viewDidLoad() override { ++didLoads; }
    int loads = 0, didLoads = 0;

private:
    Log& log_;
};

class InputTest : public test::ScreenTest {
protected:
    // Set in the constructor so the value is in place before the fixture's SetUp runs.
    InputTest() { statusBarHidden_ = false; }
    Log log;
};

// A touch stays with the view it began on: the move to (250, 50) lies over b but is still
// delivered to a. a's frame starts at the origin, so its lastLocation equals the window point.
TEST_F(InputTest, LaterPhasesGoToTheViewThatGotTheBeginning) {
    auto a = std::make_shared<RecorderView>(Rect(0, 0, 100, 100), "a", log, true);
    auto b = std::make_shared<RecorderView>(Rect(200, 0, 100, 100), "b", log, true);
    window->addSubview(a);
    window->addSubview(b);

    app->dispatchTouches(TouchPhase::Began, {{10, 10}});
    app->dispatchTouches(TouchPhase::Moved, {{250, 50}}); // now over b
    EXPECT_EQ(a->lastLocation, (Point{250, 50}));
    app->dispatchTouches(TouchPhase::Ended, {{250, 60}});
    EXPECT_EQ(log, (Log{"a began 1/1 tap1", "a moved 1/1 tap1", "a ended 1/1 tap1"}));
    // Ended removes the touch from the application's active set.
    EXPECT_TRUE(app->activeTouches().empty());

    // Two fingers on two views: each view gets its own touch, both see allTouches of 2.
    log.clear();
    // dispatchTouches returns the touches it created or updated.
    for (const auto& touch : app->dispatchTouches(TouchPhase::Began, {{10, 10}, {210, 10}})) {
        EXPECT_EQ(touch->phase(), TouchPhase::Began);
    }
    // Ended with an empty list finishes every active touch, here both; each view still sees 1/2.
    app->dispatchTouches(TouchPhase::Ended, {});
    EXPECT_EQ(
        log, (Log{"a began 1/2 tap1", "b began 1/2 tap1", "a ended 1/2 tap1", "b ended 1/2 tap1"}));

    // A finger landing while another is down: the event lists both.
    log.clear();
    app->dispatchTouches(TouchPhase::Began, {{10, 10}});
    // The second Began adds a touch and marks the first Stationary. Only the new touch is sent to
    // a, but the event holds both, hence "1/2".
    app->dispatchTouches(TouchPhase::Began, {{20, 20}});
    EXPECT_EQ(app->activeTouches()[0]->phase(), TouchPhase::Stationary);
    // Cancelled with an empty list cancels both active touches, which a receives in one call,
    // hence "2/2".
    app->dispatchTouches(TouchPhase::Cancelled, {});
    EXPECT_EQ(log, (Log{"a began 1/1 tap1", "a began 1/2 tap1", "a cancelled 2/2 tap1"}));
}

// A second tap 0.2 s later and a few points away counts as tap2. After 1.0 s the count restarts.
// The final tap follows at once but lands at (150, 150), far from the last one, so it restarts as
// well.
TEST_F(InputTest, RepeatedTapsNearbyCountUp) {
    auto a = std::make_shared<RecorderView>(Rect(0, 0, 200, 200), "a", log, true);
    window->addSubview(a);
    app->tap({50, 50});
    RunLoop::main().advanceBy(0.2);
    app->tap({55, 52});
    RunLoop::main().advanceBy(1.0); // too late for a third
    app->tap({55, 52});
    app->tap({150, 150}); // too far
    EXPECT_EQ(
        log, (Log{"a began 1/1 tap1", "a ended 1/1 tap1", "a began 1/1 tap2", "a ended 1/1 tap2",
                  "a began 1/1 tap1", "a ended 1/1 tap1", "a began 1/1 tap1", "a ended 1/1 tap1"}));
}

// Neither leaf nor middle handles the touch, so a tap at (10, 30) inside leaf ends up logged only
// by the controller. The controller overrides only touchesBegan, so no "ended" line appears.
TEST_F(InputTest, UnhandledTouchesClimbTheResponderChain) {
    // window > container (controller's view) > middle (passes on) > leaf (passes on)
    auto controller = std::make_shared<RecorderController>(log);
    auto container = controller->view();
    auto middle = std::make_shared<RecorderView>(Rect(0, 0, 200, 200), "middle", log, false);
    auto leaf = std::make_shared<RecorderView>(Rect(0, 0, 50, 50), "leaf", log, false);
    window->addSubview(container);
    container->addSubview(middle);
    middle->addSubview(leaf);

    // A view's next responder is its superview, except that a controller's view answers with its
    // controller. The controller answers with the window its view sits in, then the application,
    // and the chain ends at nullptr.
    EXPECT_EQ(leaf->nextResponder(), middle);
    EXPECT_EQ(middle->nextResponder(), container);
    EXPECT_EQ(container->nextResponder(), controller);
    EXPECT_EQ(controller->nextResponder(), window);
    EXPECT_EQ(window->nextResponder(), app);
    EXPECT_EQ(app->nextResponder(), nullptr);

    app->tap({10, 30}); // below the status bar
    EXPECT_EQ(log, (Log{"controller began 1"}));

    // A view that handles the touch stops the climb.
    log.clear();
    auto handler = std::make_shared<RecorderView>(Rect(0, 0, 200, 200), "mid2", log, true);
    container->addSubview(handler);
    // handler is added after middle and takes the tap at the same point; its leaf2 declines and
    // passes the touch to it.
    handler->addSubview(std::make_shared<RecorderView>(Rect(0, 0, 50, 50), "leaf2", log, false));
    // Advancing a second keeps this tap from counting as a repeat of the earlier one at the same
    // spot, so the log reads tap1.
    RunLoop::main().advanceBy(1);
    app->tap({10, 30}); // below the status bar
    EXPECT_EQ(log, (Log{"mid2 began 1/1 tap1", "mid2 ended 1/1 tap1"}));
}

// Windows are ordered by level and then by when they are shown, so later, a normal-level window
// shown after window, comes before the alert-level one. The touch at (150, 150) goes to
// alertWindow; with its origin at (100, 100) the location in its own coordinates is (50, 50).
TEST_F(InputTest, TopmostVisibleWindowTakesTheTouch) {
    auto under = std::make_shared<RecorderView>(Rect(0, 0, 480, 320), "under", log, true);
    window->addSubview(under);
    auto alertWindow = std::make_shared<Window>(Rect(100, 100, 100, 100));
    alertWindow->setWindowLevel(Window::LevelAlert);
    auto over = std::make_shared<RecorderView>(Rect(0, 0, 100, 100), "over", log, true);
    alertWindow->addSubview(over);
    alertWindow->setVisible(true);
    auto later = std::make_shared<Window>(Rect(0, 0, 480, 320));
    EXPECT_TRUE(later->isHidden()) << "a new window is not on screen";
    later->setHidden(false); // a normal window shown later still sits below the alert level

    EXPECT_EQ(app->windows(), (std::vector<std::shared_ptr<Window>>{window, later, alertWindow}));
    // Showing the alert window does not change the key window.
    EXPECT_EQ(app->keyWindow(), window);
    auto touches = app->dispatchTouches(TouchPhase::Began, {{150, 150}});
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0]->window(), alertWindow);
    EXPECT_EQ(touches[0]->locationInView(nullptr), (Point{50, 50})) << "in its window";
    // window sits at the screen origin, so in its coordinates the point is unchanged.
    EXPECT_EQ(touches[0]->locationInView(window), (Point{150, 150}));
    app->dispatchTouches(TouchPhase::Ended, {});
    EXPECT_EQ(over->lastLocation, (Point{50, 50}));
    // Hiding a window takes it off screen and out of the application's keeping.
    std::weak_ptr<Window> weakLater = later;
    // Hiding later drops the application's reference, so resetting the local one destroys the
    // window.
    later->setHidden(true);
    later.reset();
    EXPECT_TRUE(weakLater.expired());
    // (10, 10) lies outside alertWindow, so under takes it.
    app->tap({10, 10});
    alertWindow->setVisible(false);
    // With the alert hidden, the same point now reaches under; the alert also leaves windows(),
    // even though the test still holds it.
    app->tap({150, 150});
    EXPECT_EQ(log, (Log{"over began 1/1 tap1", "over ended 1/1 tap1", "under began 1/1 tap1",
                        "under ended 1/1 tap1", "under began 1/1 tap1", "under ended 1/1 tap1"}));
    EXPECT_EQ(app->windows().size(), 1u);
}

// Landscape 480×320 with the bar hidden gives a full-screen application frame and an empty bar
// frame. Portrait 320×480 with the bar gives a bar 20 high at the top and an application frame
// starting at y 20 and 460 high.
TEST_F(InputTest, StatusBarAndScreenFrames) {
    struct Case {
        Size screen;
        bool barHidden;
        Rect appFrame;
        Rect barFrame;
    };
    const Case cases[] = {
        {{480, 320}, true, Rect(0, 0, 480, 320), Rect()},
        {{320, 480}, false, Rect(0, 20, 320, 460), Rect(0, 0, 320, 20)},
    };
    for (const auto& c : cases) {
        Screen::mainScreen()->setSize(c.screen);
        app->setStatusBarHidden(c.barHidden, false);
        EXPECT_EQ(Screen::mainScreen()->bounds(), Rect(0, 0, c.screen.width, c.screen.height));
        EXPECT_EQ(Screen::mainScreen()->applicationFrame(), c.appFrame);
        EXPECT_EQ(app->statusBarFrame(), c.barFrame);
    }
    app->setStatusBarOrientation(InterfaceOrientation::LandscapeRight, false);
    EXPECT_EQ(static_cast<int>(app->statusBarOrientation()), 3);
}

// Without a handler openURL returns false. With one, it passes every URL to the handler and
// returns the handler's answer, here false only for "tel:" URLs.
TEST_F(InputTest, OpenURLGoesToTheHandler) {
    EXPECT_FALSE(app->openURL("http://example.com/")) << "nothing opens without a handler";
    std::vector<std::string> opened;
    app->setOpenURLHandler([&](const std::string& url) {
        opened.push_back(url);
        // rfind starting at position 0 is a prefix test.
        return url.rfind("tel:", 0) != 0;
    });
    EXPECT_TRUE(app->openURL("http://example.com/"));
    EXPECT_FALSE(app->openURL("tel:123"));
    EXPECT_EQ(opened, (std::vector<std::string>{"http://example.com/", "tel:123"}));
}

// view() builds the view on first use and reuses it afterwards, as the counts of 1 after two calls
// show. The built view takes the screen's application frame and points back to its controller.
TEST_F(InputTest, ViewControllerLoadsOnceAndUnloadsOffScreen) {
    auto controller = std::make_shared<RecorderController>(log);
    EXPECT_FALSE(controller->isViewLoaded());
    auto view = controller->view();
    controller->view();
    EXPECT_EQ(controller->loads, 1);
    EXPECT_EQ(controller->didLoads, 1);
    EXPECT_EQ(view->viewController(), controller);
    EXPECT_EQ(view->frame(), Screen::mainScreen()->applicationFrame());

    window->addSubview(view);
    // A memory warning keeps the view while it has a superview, drops it once removed, and the
    // next view() loads it again.
    controller->didReceiveMemoryWarning();
    EXPECT_TRUE(controller->isViewLoaded()) << "a view on screen stays";
    view->removeFromSuperview();
    controller->didReceiveMemoryWarning();
    EXPECT_FALSE(controller->isViewLoaded());
    controller->view();
    EXPECT_EQ(controller->loads, 2);
    // By default only portrait is accepted.
    EXPECT_TRUE(controller->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
    EXPECT_FALSE(
        controller->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
}

// Records every sample it is given, in order.
class Shaker : public AccelerometerDelegate {
public:
    void accelerometer(Accelerometer&, const Acceleration& a) override { samples.push_back(a); }
    std::vector<Acceleration> samples;
};

// The accelerometer is shared between tests, so the test clears its delegate at the end. Each
// sample is stamped with the clock's current time.
TEST_F(InputTest, AccelerometerSamplesReachALiveDelegateOnly) {
    auto accel = Accelerometer::shared();
    accel->setUpdateInterval(0.3);
    EXPECT_DOUBLE_EQ(accel->updateInterval(), 0.3);
    auto shaker = std::make_shared<Shaker>();
    accel->setDelegate(shaker);
    app->sendAccelerometer(0.5, -1.5, 0.25);
    ASSERT_EQ(shaker->samples.size(), 1u);
    EXPECT_EQ(shaker->samples[0].y, -1.5);
    EXPECT_EQ(shaker->samples[0].timestamp, Clock::now());
    // This is the only strong reference, so the Shaker is destroyed. The following send is
    // expected neither to keep it alive nor to call it.
    shaker.reset();
    app->sendAccelerometer(1, 1, 1); // the delegate is gone: nothing happens
    accel->setDelegate({});
}

} // namespace
} // namespace zindle
