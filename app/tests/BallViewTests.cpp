/*
 * Drives the whole app through the platform's Application. Each launch loads the main layout with
 * a fixed random sequence. The tests then press alert buttons, send accelerometer readings,
 * touches and taps, and step the run loop on a virtual clock. They cover the disclaimer, stored
 * settings, the flip between ball and settings, the ask rules, and the timing, text and sizing of
 * the reveal.
 */
#include "app/Classes/BallView.h"

#include "app/Classes/ZindleAppDelegate.h"
#include "app/main.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Accelerometer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace zindle {
namespace {

// Points on the screen of the layout.
constexpr Point kOnBall{245, 140};
// A point away from the ball; together with kOnBall it builds the one- and two-finger cases.
constexpr Point kOffBall{20, 150};

class BallViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep each test's stored defaults apart from other runs.
        dir = std::filesystem::temp_directory_path() /
              ("zindle-ball-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an earlier run with the same name left behind.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        FileManager::setDataDirectory(dir.string());
        // Drops the defaults held in memory, so the previous test's values do not carry over.
        UserDefaults::resetStandard();
        // A virtual clock that starts at the same time in every test.
        Clock::useVirtual(1000);
    }
    void TearDown() override {
        // Ends the app's run before the clock and defaults it used are reset.
        stop();
        Clock::useReal();
        UserDefaults::resetStandard();
        FileManager::setDataDirectory("");
        std::filesystem::remove_all(dir);
    }

    // One run of the app, as a process start would do it. Randoms: the ball picture draw
    // first, then the answer draws.
    std::shared_ptr<BallView> launch(std::vector<uint32_t> randoms = {0}) {
        // Ends any earlier run, so each launch starts the way a fresh process would.
        stop();
        // Rereads the defaults from disk, as a new process would, so whatever the previous run
        // stored decides this one.
        UserDefaults::resetStandard();
        delegate = loadMainLayout(RandomSource::sequence(std::move(randoms)));
        Application::shared()->launch(delegate);
        // The delegate builds the answer screen during launch, so ballView is only set afterwards.
        ball = delegate->ballView();
        return ball;
    }
    void stop() {
        // Released first, so nothing from this run is still held when the shared application and
        // run loop are reset.
        ball.reset();
        delegate.reset();
        Application::shared()->reset();
        RunLoop::main().reset();
        // Unhooks the old answer screen from the shared accelerometer.
        Accelerometer::shared()->setDelegate({});
    }
    std::shared_ptr<AlertView> alertOnScreen() const {
        // Null when nothing is shown or when the topmost panel is not an alert.
        return std::dynamic_pointer_cast<AlertView>(Application::shared()->topmostAlertPanel());
    }
    void setDefaults(int64_t messageType, int64_t activationType, bool dontShow = true) {
        auto defaults = UserDefaults::standard();
        defaults->setInteger(messageType, "message_type");
        defaults->setInteger(activationType, "activation_type");
        defaults->setBool(dontShow, "dontShowReminder");
        // Written to disk, since each launch rereads the defaults from there.
        ASSERT_TRUE(defaults->synchronize());
    }
    // Ticks the reveal timer: advances the clock by n ticks of 0.1 s (half a tick off the
    // grid so float rounding of the clock cannot move a tick across the boundary).
    void ticks(int n) { RunLoop::main().advanceBy(0.1 * n); }
    // Half a tick, so later ticks(n) calls land midway between the reveal timer's ticks.
    void settle() { RunLoop::main().advanceBy(0.05); }

    std::filesystem::path dir;
    std::shared_ptr<ZindleAppDelegate> delegate;
    std::shared_ptr<BallView> ball;
};

TEST_F(BallViewTest, FirstStartWithEmptyDefaults) {
    // The single number 8 goes to the ball picture, giving 9.png.
    auto b = launch({8});
    auto app = Application::shared();
    EXPECT_EQ(app->statusBarOrientation(), InterfaceOrientation::LandscapeRight);
    EXPECT_TRUE(app->isStatusBarHidden());
    ASSERT_TRUE(delegate->window());
    EXPECT_TRUE(delegate->window()->isKeyWindow());

    // With no stored dontShowReminder, the disclaimer comes up at launch.
    auto alert = alertOnScreen();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Disclaimer");
    EXPECT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Don't show");
    EXPECT_EQ(alert->cancelButtonIndex(), 0);

    EXPECT_EQ(b->messageType(), 0);
    EXPECT_EQ(b->activationType(), 0);
    EXPECT_EQ(b->messageTypes()->selectedSegmentIndex(), 0);
    EXPECT_EQ(b->activationTypes()->selectedSegmentIndex(), 0);
    // One segment for each answer kind, 0 to 3.
    EXPECT_EQ(b->messageTypes()->numberOfSegments(), 4);

    // The ball screen shows, the settings screen not; the ball has its picture.
    EXPECT_EQ(b->ballView()->superview(), b->view());
    // The settings screen exists but is not placed in the root view.
    EXPECT_FALSE(b->settView()->superview());
    EXPECT_EQ(b->ballPictureName(), "9.png");
    ASSERT_TRUE(b->ballImage()->image());
    EXPECT_EQ(b->ballImage()->image()->size(), (Size{256, 256}));

    // The answer hides at once, the eight shrinks away over a second.
    EXPECT_EQ(b->smartTip()->alpha(), 0);
    // A hidden answer sits at alpha 0 and a near-zero scale, and the reveal grows it from there.
    EXPECT_EQ(b->smartTip()->transform(), AffineTransform::makeScale(0.00001f, 0.00001f));
    EXPECT_EQ(b->numberEight()->alpha(), 0);
    EXPECT_TRUE(b->hidePreviousTip());
    EXPECT_TRUE(b->numberEight()->layer()->animationForKey("opacity"));
    EXPECT_FALSE(b->smartTip()->layer()->animationForKey("opacity"));
    EXPECT_EQ(Accelerometer::shared()->updateInterval(), 0.3);
    EXPECT_EQ(b->tips().size(), 65u);
    EXPECT_EQ(b->tipsYesNo().size(), 2u);
    EXPECT_EQ(b->tipsPercent().size(), 22u);
    // No reveal runs until something asks.
    EXPECT_FALSE(b->isRevealRunning());
}

TEST_F(BallViewTest, BallPictureIsOneOfNine) {
    // The picture is random % 9 + 1: 9 wraps back to 1.png, and 0xFFFFFFFF % 9 = 3 gives 4.png.
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "1.png"}, {8, "9.png"}, {9, "1.png"}, {0xFFFFFFFFu, "4.png"}};
    for (const auto& [random, name] : cases) {
        auto b = launch({random});
        EXPECT_EQ(b->ballPictureName(), name);
        EXPECT_TRUE(b->ballImage()->image()) << name;
    }
}

TEST_F(BallViewTest, DisclaimerAnswersPersistAcrossRuns) {
    launch();
    // OK leaves dontShowReminder unset, so the disclaimer returns at the next launch.
    ASSERT_TRUE(Application::shared()->pressAlertButton(0)); // OK
    EXPECT_FALSE(alertOnScreen());
    EXPECT_TRUE(UserDefaults::standard()->objectForKey("dontShowReminder").isNone());

    launch();
    ASSERT_TRUE(alertOnScreen()) << "OK shows the disclaimer again at the next start";
    ASSERT_TRUE(Application::shared()->pressAlertButton(1)); // Don't show
    // Rereading from disk shows the choice was stored, not just held in memory.
    UserDefaults::resetStandard();
    EXPECT_TRUE(UserDefaults::standard()->boolForKey("dontShowReminder"));

    launch();
    EXPECT_FALSE(alertOnScreen());
    launch();
    // Once stored, the choice holds at every later launch.
    EXPECT_FALSE(alertOnScreen());
}

TEST_F(BallViewTest, StoredSettingsSelectTheirSegmentsAndChangesAreStored) {
    setDefaults(2, 1);
    auto b = launch();
    EXPECT_EQ(b->messageType(), 2);
    EXPECT_EQ(b->activationType(), 1);
    EXPECT_EQ(b->messageTypes()->selectedSegmentIndex(), 2);
    EXPECT_EQ(b->activationTypes()->selectedSegmentIndex(), 1);

    // Touching the segments on the settings screen stores the choice at once.
    b->messageTypes()->setSelectedSegmentIndex(3);
    // Sends the event a user's touch would send, which runs the handler that stores the choice.
    b->messageTypes()->sendActionsForControlEvents(ControlEventValueChanged);
    b->activationTypes()->setSelectedSegmentIndex(0);
    b->activationTypes()->sendActionsForControlEvents(ControlEventValueChanged);
    EXPECT_EQ(b->messageType(), 3);
    EXPECT_EQ(b->activationType(), 0);
    // Rereads from disk to see the stored values.
    UserDefaults::resetStandard();
    EXPECT_EQ(UserDefaults::standard()->integerForKey("message_type"), 3);
    EXPECT_EQ(UserDefaults::standard()->integerForKey("activation_type"), 0);

    // Out-of-range stored values select no segment and never break the app.
    setDefaults(7, -4);
    b = launch();
    EXPECT_EQ(b->messageTypes()->selectedSegmentIndex(), SegmentedControl::NoSegment);
    EXPECT_EQ(b->activationTypes()->selectedSegmentIndex(), SegmentedControl::NoSegment);
}

TEST_F(BallViewTest, SwitchViewFlipsByTag) {
    setDefaults(0, 0);
    auto b = launch();
    auto root = b->view();
    struct Case {
        int tag;
        bool settingsShow;
    };
    // Tag 1 opens the settings; every other tag returns to the ball, even when it shows.
    const Case cases[] = {{0, false}, {1, true},  {1, true}, {0, false},
                          {1, true},  {5, false}, {1, true}, {-1, false}};
    for (const auto& c : cases) {
        Button sender;
        sender.setTag(c.tag);
        b->switchView(sender);
        // Samples the root's transition halfway through the 1-second flip.
        const auto* flip = root->transitionAt(Clock::now() + 0.5);
        ASSERT_TRUE(flip) << c.tag;
        EXPECT_EQ(flip->kind, c.settingsShow ? AnimationTransition::FlipFromLeft
                                             : AnimationTransition::FlipFromRight);
        EXPECT_DOUBLE_EQ(flip->duration, 1.0);
        ASSERT_EQ(root->subviews().size(), 1u) << c.tag;
        EXPECT_EQ(root->subviews()[0], c.settingsShow ? b->settView() : b->ballView()) << c.tag;
        EXPECT_EQ(b->screenDescription(), c.settingsShow ? "Settings" : "Ball");
        // Lets the flip finish before the next case.
        RunLoop::main().advanceBy(1.1);
    }
    // The layout's buttons carry those tags.
    RunLoop::main().advanceBy(1.1);
    Application::shared()->tap({440, 296}); // "Settings"
    EXPECT_EQ(root->subviews()[0], b->settView());
    RunLoop::main().advanceBy(1.1);
    Application::shared()->tap({240, 241}); // "Done"
    EXPECT_EQ(root->subviews()[0], b->ballView());
}

TEST_F(BallViewTest, OnlyLandscapeRotates) {
    auto b = launch();
    EXPECT_FALSE(b->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
    EXPECT_FALSE(
        b->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::PortraitUpsideDown));
    EXPECT_TRUE(b->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeRight));
    EXPECT_TRUE(b->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
}

TEST_F(BallViewTest, RevealTicks) {
    // Message type 1 (yes/no) with activation 0 (shake).
    setDefaults(1, 0);
    auto b = launch({0, 1}); // picture 1.png, then the draw 1: "No"
    Log::Capture log;
    // 1 + 1 + 0.01 = 2.01 is above the threshold of 2, so the shake asks.
    Application::shared()->sendAccelerometer(1, 1, 0.1);
    ASSERT_TRUE(b->isRevealRunning());
    EXPECT_EQ(b->time(), 0.0f);
    EXPECT_EQ(b->randomID(), 1);
    auto tip = b->smartTip();

    settle();
    // Nine ticks log one line each. The show step waits for tick 10, so the answer is still blank.
    ticks(9);
    EXPECT_EQ(log.lines().size(), 9u);
    EXPECT_EQ(b->counterPhaze(), 0);
    EXPECT_EQ(tip->alpha(), 0);
    EXPECT_EQ(tip->text(), "");

    EXPECT_EQ(b->screenDescription(), "Ball");
    ticks(1); // tick 10: the answer grows in
    EXPECT_EQ(b->screenDescription(), "Answer: No");
    EXPECT_EQ(b->counterPhaze(), 1);
    EXPECT_EQ(tip->text(), "No");
    EXPECT_EQ(tip->alpha(), 1);
    EXPECT_EQ(tip->transform(), AffineTransform::makeScale(1, 1));
    const auto grow = tip->layer()->animationForKey("opacity");
    ASSERT_TRUE(grow);
    EXPECT_DOUBLE_EQ(grow->duration(), 0.7);

    ticks(5); // tick 15
    EXPECT_EQ(b->counterPhaze(), 1);
    ticks(1); // tick 16: settles at 0.8
    EXPECT_EQ(b->counterPhaze(), 2);
    // From tick 16 the answer shrinks from full size to 0.8.
    EXPECT_EQ(tip->transform(), AffineTransform::makeScale(0.8f, 0.8f));

    ticks(14); // tick 30: still shown
    EXPECT_EQ(tip->alpha(), 1);
    EXPECT_TRUE(b->isRevealRunning());
    ticks(1); // tick 31: gone
    // At tick 31 the answer hides again and the time goes back to 0, while the phase stays 2.
    EXPECT_EQ(tip->alpha(), 0);
    EXPECT_EQ(tip->transform(), AffineTransform::makeScale(0.00001f, 0.00001f));
    EXPECT_FALSE(b->isRevealRunning());
    EXPECT_EQ(b->time(), 0.0f);
    EXPECT_EQ(b->counterPhaze(), 2);

    // Long after the end, no more ticks are logged and the reveal timer has been removed.
    ticks(50);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 31u);
    for (const auto& line : lines) {
        EXPECT_EQ(line, "randomID: 1, additionalID: 0");
    }
    EXPECT_EQ(RunLoop::main().timerCount(), 0u);
}

TEST_F(BallViewTest, ShakeRule) {
    struct Case {
        double x, y, z;
        float tempAcc;
        bool asks;
    };
    // tempAcc is x² + y² + z² as a float. Only a sum above 2 asks, and only when activation is 0
    // (shake); with activation 1 the sum is still kept.
    const Case cases[] = {
        {0, 0, -1, 1.0f, false},   {1, 1, 0.1, 2.01f, true},
        {1, 1, 0, 2.0f, false}, // exactly 2 does not ask
        {-1.5, 0, 0, 2.25f, true}, {0.8, 0.8, 0.7, float(0.8 * 0.8 + 0.8 * 0.8 + 0.7 * 0.7), false},
    };
    for (int activation : {0, 1}) {
        for (const auto& c : cases) {
            setDefaults(1, activation);
            // Each case is a fresh launch, so a reveal from the previous case cannot block this
            // one.
            auto b = launch({0, 0});
            Application::shared()->sendAccelerometer(c.x, c.y, c.z);
            EXPECT_EQ(b->tempAcc(), c.tempAcc) << c.x << "," << c.y << "," << c.z;
            EXPECT_EQ(b->isRevealRunning(), c.asks && activation == 0)
                << c.x << "," << c.y << "," << c.z << " activation " << activation;
        }
    }
}

TEST_F(BallViewTest, TouchRules) {
    struct Case {
        int activation;
        std::vector<Point> fingers;
        bool asks;
        bool loveSayYes; // while the fingers are down
    };
    // With activation 1, a touch asks when one of one or two fingers is on the ball, and three
    // fingers never ask. Any two fingers set loveSayYes, whatever the activation.
    const Case cases[] = {
        {1, {kOnBall}, true, false},
        {1, {kOffBall}, false, false},
        {1, {kOnBall, kOffBall}, true, true},
        {1, {kOffBall, kOnBall}, true, true},
        {1, {kOffBall, {400, 40}}, false, true},
        {1, {kOnBall, kOnBall, kOnBall}, false, false},
        {0, {kOnBall}, false, false},
        {0, {kOnBall, kOffBall}, false, true},
    };
    for (const auto& c : cases) {
        setDefaults(1, c.activation);
        auto b = launch({0, 0});
        auto app = Application::shared();
        app->dispatchTouches(TouchPhase::Began, c.fingers);
        EXPECT_EQ(b->isRevealRunning(), c.asks)
            << "activation " << c.activation << ", " << c.fingers.size() << " finger(s)";
        EXPECT_EQ(b->loveSayYes(), c.loveSayYes)
            << "activation " << c.activation << ", " << c.fingers.size() << " finger(s)";
        // Lifting the fingers clears loveSayYes.
        app->dispatchTouches(TouchPhase::Ended, {});
        EXPECT_FALSE(b->loveSayYes());
    }
}

TEST_F(BallViewTest, TwoFingerYes) {
    struct Case {
        int activation;
        std::vector<Point> fingers; // down while asking
        bool shake;
        const char* answer;
    };
    // Message type 3 answers Yes only when two fingers are down at the moment of asking, on or off
    // the ball, whether the ask comes by touch or by shake.
    const Case cases[] = {
        {1, {kOnBall}, false, "No"},
        {1, {kOnBall, kOffBall}, false, "Yes"},
        {1, {kOffBall, kOnBall}, false, "Yes"},
        {0, {kOffBall, {400, 40}}, true, "Yes"},
        {0, {}, true, "No"},
        {0, {kOnBall}, true, "No"},
    };
    for (const auto& c : cases) {
        setDefaults(3, c.activation);
        auto b = launch({0});
        auto app = Application::shared();
        if (!c.fingers.empty()) {
            app->dispatchTouches(TouchPhase::Began, c.fingers);
        }
        if (c.shake) {
            app->sendAccelerometer(1, 1, 0.1);
        }
        if (!c.fingers.empty()) {
            // Lifted before the show tick: the answer was fixed when the ask began.
            app->dispatchTouches(TouchPhase::Ended, {});
        }
        ASSERT_TRUE(b->isRevealRunning());
        settle();
        // Tick 10 is the show tick.
        ticks(10);
        EXPECT_EQ(b->smartTip()->text(), c.answer)
            << "activation " << c.activation << ", " << c.fingers.size() << " finger(s)";
    }
}

TEST_F(BallViewTest, TriggersDuringARevealAreIgnored) {
    setDefaults(3, 1);
    auto b = launch({0});
    auto app = Application::shared();
    Log::Capture log;
    // One finger on the ball asks with loveSayYes off, so type 3 will answer No.
    app->tap(kOnBall); // one finger: "No"
    ASSERT_TRUE(b->isRevealRunning());
    const auto timer = b->timerTip();
    EXPECT_FALSE(b->freezeLove());

    // Before the first tick and later on: two fingers would say yes, but nothing changes.
    app->dispatchTouches(TouchPhase::Began, {kOnBall, kOffBall});
    app->dispatchTouches(TouchPhase::Ended, {});
    // Same timer: the running reveal was not restarted.
    EXPECT_EQ(b->timerTip(), timer);
    EXPECT_FALSE(b->freezeLove());
    settle();
    // At tick 15 the answer is showing, and neither touches nor the ask button change it.
    ticks(15);
    app->dispatchTouches(TouchPhase::Began, {kOnBall, kOffBall});
    app->dispatchTouches(TouchPhase::Ended, {});
    Button ask;
    // The ask button's action is ignored during a reveal too.
    b->randomTip(ask);
    EXPECT_FALSE(b->freezeLove());
    EXPECT_EQ(b->smartTip()->text(), "No");
    ticks(15); // tick 30: still running
    // A tap on the last running tick is ignored as well.
    app->tap(kOnBall);
    ticks(1); // tick 31: over
    // One log line per tick, 31 in all, and none from a second reveal.
    EXPECT_EQ(log.lines().size(), 31u);
    EXPECT_FALSE(b->isRevealRunning());

    // After it has vanished a new ask starts a new reveal.
    app->dispatchTouches(TouchPhase::Began, {kOnBall, kOffBall});
    app->dispatchTouches(TouchPhase::Ended, {});
    // A two-finger ask now starts a new reveal with freezeLove set, so it answers Yes.
    EXPECT_TRUE(b->isRevealRunning());
    EXPECT_TRUE(b->freezeLove());
    settle();
    ticks(10);
    EXPECT_EQ(b->smartTip()->text(), "Yes");
}

TEST_F(BallViewTest, AnswerSizesAndCentres) {
    struct Case {
        uint32_t draw; // free-answer draw
        const char* text;
        float fontSize;
        Point center;
    };
    const Case cases[] = {
        {2, "Call him", 38, {245, 170}},
        {28, "It is\ncertain", 28, {245, 165}},
        {12, "Shake\nme\nharder", 23, {245, 160}},
        {65 + 66 * 3, "Yes", 38, {245, 170}}, // 65: a random yes or no, here additional 4
    };
    for (const auto& c : cases) {
        setDefaults(0, 0);
        // The numbers are the ball picture, then the draw, then 4 as additionalID when the draw
        // lands on 65. For the last case, 65 + 66 * 3 = 263 and 263 % 66 = 65, and 4 % 2 = 0 picks
        // Yes.
        auto b = launch({0, c.draw, 4});
        Application::shared()->sendAccelerometer(1, 1, 0.1);
        settle();
        ticks(10);
        auto tip = b->smartTip();
        EXPECT_EQ(tip->text(), c.text);
        ASSERT_TRUE(tip->font());
        EXPECT_EQ(tip->font()->fontName(), "Trebuchet MS");
        // Size and centre follow the line count, as in the answer book's sizing.
        EXPECT_EQ(tip->font()->pointSize(), c.fontSize) << c.text;
        EXPECT_EQ(tip->center(), c.center) << c.text;
    }
}

TEST_F(BallViewTest, EveryAnswerShowsWholeAtItsSize) {
    // Each text of each table, revealed as a draw would reveal it and drawn by the answer
    // view: every line of the text is drawn, each on a line of its own.
    struct Table {
        int32_t kind;
        const std::vector<std::string>& texts;
    };
    const Table tables[] = {{0, AnswerBook::freeAnswers()},
                            {1, AnswerBook::yesNoAnswers()},
                            {2, AnswerBook::percentAnswers()}};
    // Captures the per-tick log lines so they do not flood the output.
    Log::Capture quiet; // one line per tick
    for (const Table& table : tables) {
        setDefaults(table.kind, 0);
        std::vector<uint32_t> randoms = {0}; // the ball picture, then one draw per text
        for (uint32_t i = 0; i < table.texts.size(); ++i) {
            // Draw i picks text i in each table, since i stays below the table's modulus. Only the
            // last free draw, 64, takes one more number, and nothing follows it.
            randoms.push_back(i);
        }
        auto b = launch(randoms);
        for (const std::string& text : table.texts) {
            SCOPED_TRACE(text);
            Application::shared()->sendAccelerometer(1, 1, 0.1);
            settle();
            ticks(10); // shown, at the size of its line count
            auto tip = b->smartTip();
            ASSERT_EQ(tip->text(), text);

            // Records what the answer view draws instead of rendering it, so the drawn lines can
            // be compared.
            RecordingContext context;
            tip->drawRect(context, tip->bounds());
            const auto draws = context.operationsOfKind(RecordedOperation::Kind::DrawTextInRect);
            ASSERT_EQ(draws.size(), 1u);
            std::vector<std::string> drawn;
            for (const TextLine& line : draws[0].lines) {
                drawn.push_back(line.text);
            }
            std::vector<std::string> expected;
            // Splits the text at each \n; a text without one gives a single line.
            for (size_t start = 0;;) {
                const size_t end = text.find('\n', start);
                expected.push_back(text.substr(start, end - start));
                if (end == std::string::npos) {
                    break;
                }
                start = end + 1;
            }
            // A line dropped or joined at this font size would show up here.
            EXPECT_EQ(drawn, expected) << "at " << tip->font()->pointSize() << " points";
            // 10 + 21 = 31 ticks reaches the end tick, so the next text starts a fresh reveal.
            ticks(21); // the reveal ends
            ASSERT_FALSE(b->isRevealRunning());
        }
    }
}

TEST_F(BallViewTest, KindChangedBeforeTheShowTick) {
    // A free-answer draw of 40 read as yes/no after the kind changed: wrapped, never past the
    // end of the two-entry table.
    setDefaults(0, 0);
    auto b = launch({0, 40});
    Application::shared()->sendAccelerometer(1, 1, 0.1);
    b->messageTypes()->setSelectedSegmentIndex(1);
    b->messageTypes()->sendActionsForControlEvents(ControlEventValueChanged);
    settle();
    ticks(10);
    // The draw itself is kept; only how it is read changes.
    EXPECT_EQ(b->randomID(), 40);
    // 40 % 2 = 0 picks the first yes/no text.
    EXPECT_EQ(b->smartTip()->text(), "Yes");
}

} // namespace
} // namespace zindle
