/*
 * Tests view animation blocks and the layer animation timing beneath them under a virtual clock
 * that starts at T0 and moves only when a test advances it. Block tests cover four things: the
 * model changes at once while the presentation moves over time, did-stop reports with their times,
 * interruption by newer blocks, and flip transitions with the release of their old content. Layer
 * tests sample presentation values at chosen instants for begin time, fill, repeat, speed,
 * autoreverse and time offset. They then cover keyframes, groups, transactions and key-path
 * parsing. Timers fire only when runTo drives RunLoop::main().
 */
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/Application.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zindle {
namespace {

// Start of the virtual clock; tests give all times as offsets from it.
constexpr double T0 = 1000;

class AnimationTest : public ::testing::Test {
protected:
    // Each test starts with a fresh virtual clock, an empty main run loop and a reset application,
    // so timers and windows left by an earlier test cannot fire or linger.
    void SetUp() override {
        Clock::useVirtual(T0);
        RunLoop::main().reset();
        Application::shared()->reset();
    }
    // The run loop is cleared before the real clock returns, so no virtual-time timers outlive the
    // test.
    void TearDown() override {
        RunLoop::main().reset();
        Clock::useReal();
    }
    // Moves virtual time on to an instant after T0, firing timers on the way.
    void runTo(double t) { RunLoop::main().advanceBy(T0 + t - Clock::now()); }
    // Samples the presentation at an offset from T0 without moving the clock.
    float opacityAt(const std::shared_ptr<View>& v, double t) {
        return v->layer()->presentationAt(T0 + t).opacity;
    }
};

// at is the offset from T0 when the callback ran; context is -1 for a block begun without one.
struct StopRecord {
    std::string id;
    bool finished;
    double at;
    int context;
};

class StopListener {
public:
    void didStop(const std::string& id, bool finished, const std::any& context) {
        // std::any_cast<int> throws on any other type; every block with this listener passes an
        // int or nothing.
        stops.push_back({id, finished, Clock::now() - T0,
                         context.has_value() ? std::any_cast<int>(context) : -1});
    }
    std::vector<StopRecord> stops;
};

TEST_F(AnimationTest, BlockChangesTheModelAtOnceAndThePresentationOverTime) {
    auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
    View::beginAnimations("fade", 7);
    View::setAnimationDuration(1.0);
    View::setAnimationCurve(AnimationCurve::Linear);
    v->setAlpha(0);
    v->setCenter({150, 50});
    // Halfway between scale 1 and 0.00001, the m11 entry reads about 0.5.
    v->setTransform(AffineTransform::makeScale(0.00001f, 0.00001f));
    View::commitAnimations();

    EXPECT_EQ(v->alpha(), 0) << "the model changes at once";
    EXPECT_EQ(v->center(), (Point{150, 50}));
    EXPECT_FLOAT_EQ(opacityAt(v, 0), 1);
    // Linear over 1 s: opacity 1 → 0 reads 0.75 at 0.25 s, and x goes from the initial centre 50
    // to 150, reaching 100 at 0.5 s.
    EXPECT_FLOAT_EQ(opacityAt(v, 0.25), 0.75f);
    const auto mid = v->layer()->presentationAt(T0 + 0.5);
    EXPECT_FLOAT_EQ(mid.position.x, 100);
    EXPECT_NEAR(mid.transform.m11, 0.5, 1e-5);
    EXPECT_FLOAT_EQ(opacityAt(v, 1.0), 0) << "after the block the model shows";
    EXPECT_FLOAT_EQ(opacityAt(v, 5.0), 0);

    // Outside a block a change is immediate.
    v->setAlpha(1);
    // The immediate set left the three running animations on the layer.
    EXPECT_EQ(v->layer()->animationKeys(),
              (std::vector<std::string>{"opacity", "position", "transform"}));
    // runTo fires the timers that remove finished animations, after which the new model value 1
    // shows.
    runTo(1.0);
    EXPECT_EQ(v->layer()->animationCount(), 0u) << "finished animations leave the layer";
    EXPECT_FLOAT_EQ(opacityAt(v, 1.0), 1);
}

TEST_F(AnimationTest, CurvesShapeTheProgress) {
    struct Case {
        AnimationCurve curve;
        float atQuarter; // presentation alpha from 0 to 1 at a quarter and half of the time
        float atHalf;
    };
    // Values of the cubic Bezier curves, worked out independently.
    const Case cases[] = {{AnimationCurve::Linear, 0.25f, 0.5f},
                          {AnimationCurve::EaseIn, 0.0935f, 0.3154f},
                          {AnimationCurve::EaseOut, 0.3781f, 0.6846f},
                          {AnimationCurve::EaseInOut, 0.1292f, 0.5f}};
    for (const auto& c : cases) {
        auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
        v->setAlpha(0);
        View::beginAnimations("c");
        View::setAnimationDuration(2);
        View::setAnimationCurve(c.curve);
        v->setAlpha(1);
        View::commitAnimations();
        // With duration 2, offsets 0.5 and 1.0 are a quarter and a half of the time.
        EXPECT_NEAR(opacityAt(v, 0.5), c.atQuarter, 2e-3) << static_cast<int>(c.curve);
        EXPECT_NEAR(opacityAt(v, 1.0), c.atHalf, 2e-3) << static_cast<int>(c.curve);
    }
}

TEST_F(AnimationTest, DidStopFiresWhenTheBlockTimeHasPassed) {
    auto listener = std::make_shared<StopListener>();
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    View::beginAnimations("grow", 42);
    View::setAnimationDuration(0.7);
    View::setAnimationDelay(0.3);
    View::setAnimationDelegate<StopListener>(listener, &StopListener::didStop);
    v->setAlpha(0.5f);
    View::commitAnimations();

    // Delay 0.3 with backwards fill keeps the from value 1 on screen until the fade begins.
    EXPECT_FLOAT_EQ(opacityAt(v, 0.2), 1) << "the old value shows during the delay";
    runTo(0.99);
    EXPECT_TRUE(listener->stops.empty());
    runTo(1.2);
    // The report comes at delay + duration = 0.3 + 0.7 = 1.0; at 0.99 nothing had fired.
    ASSERT_EQ(listener->stops.size(), 1u);
    EXPECT_EQ(listener->stops[0].id, "grow");
    EXPECT_TRUE(listener->stops[0].finished);
    EXPECT_NEAR(listener->stops[0].at, 1.0, 1e-9);
    EXPECT_EQ(listener->stops[0].context, 42);

    // A block with no changes still reports, once its time has passed.
    View::beginAnimations("empty");
    View::setAnimationDuration(0.5);
    View::setAnimationDelegate<StopListener>(listener, &StopListener::didStop);
    View::commitAnimations();
    runTo(2.0);
    ASSERT_EQ(listener->stops.size(), 2u);
    // Committed at 1.2, where runTo left the clock, with duration 0.5, so it reports at 1.7.
    EXPECT_NEAR(listener->stops[1].at, 1.7, 1e-9);

    // A dead delegate hears nothing and nothing breaks.
    View::beginAnimations("orphan");
    View::setAnimationDelegate<StopListener>(listener, &StopListener::didStop);
    v->setAlpha(0);
    View::commitAnimations();
    listener.reset();
    // Nothing is asserted: running past the block's end (2.0 + 0.2) after the listener is freed
    // must simply not fail.
    runTo(3.0);
}

TEST_F(AnimationTest, ANewerBlockOnTheSamePropertyInterruptsTheOlder) {
    auto listener = std::make_shared<StopListener>();
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    v->setAlpha(0);
    View::beginAnimations("first");
    View::setAnimationDuration(1.0);
    View::setAnimationCurve(AnimationCurve::Linear);
    View::setAnimationDelegate<StopListener>(listener, &StopListener::didStop);
    v->setAlpha(1);
    View::commitAnimations();
    // Halfway through the first linear fade, the presentation opacity is 0.5.
    runTo(0.5);

    View::beginAnimations("second");
    View::setAnimationDuration(1.0);
    View::setAnimationCurve(AnimationCurve::Linear);
    View::setAnimationBeginsFromCurrentState(true);
    View::setAnimationDelegate<StopListener>(listener, &StopListener::didStop);
    v->setAlpha(0);
    View::commitAnimations();
    EXPECT_NEAR(opacityAt(v, 0.5), 0.5, 1e-5) << "begins from where the first had got to";
    // Starting from the shown 0.5 and going linearly to 0 over 1 s, the second fade reads 0.25 at
    // offset 1.0.
    EXPECT_NEAR(opacityAt(v, 1.0), 0.25, 1e-5);

    // Without begins-from-current-state the next starts from the old model value.
    View::beginAnimations("third");
    View::setAnimationDuration(1.0);
    View::setAnimationCurve(AnimationCurve::Linear);
    v->setAlpha(1);
    View::commitAnimations();
    // Without it, the recorded start is the model value 0 set by the second block, so the third
    // shows 0 at its own start.
    EXPECT_NEAR(opacityAt(v, 0.5), 0, 1e-5);

    runTo(2.0);
    // Each newer block replaced the older animation on "opacity", so first and second both report
    // cut short. The third has no delegate, which leaves exactly two stops.
    ASSERT_EQ(listener->stops.size(), 2u);
    EXPECT_EQ(listener->stops[0].id, "first");
    EXPECT_FALSE(listener->stops[0].finished);
    EXPECT_EQ(listener->stops[1].id, "second");
    EXPECT_FALSE(listener->stops[1].finished);
}

TEST_F(AnimationTest, FlipTransitionShowsOldThenNewContent) {
    auto listener = std::make_shared<StopListener>();
    auto container = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto ball = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto settings = std::make_shared<View>(Rect(0, 0, 100, 100));
    container->addSubview(ball);

    View::beginAnimations("flip");
    View::setAnimationDuration(1.0);
    // The old content is captured here, before the block changes anything: only ball.
    View::setAnimationTransition(AnimationTransition::FlipFromLeft, container, true);
    View::setAnimationDelegate<StopListener>(listener, &StopListener::didStop);
    container->addSubview(settings);
    ball->removeFromSuperview();
    View::commitAnimations();

    // The subviews change at once, while the old list lives on in the transition.
    EXPECT_EQ(container->subviews(), (std::vector<std::shared_ptr<View>>{settings}));
    const auto* flip = container->transitionAt(T0 + 0.4);
    ASSERT_NE(flip, nullptr);
    EXPECT_EQ(flip->kind, AnimationTransition::FlipFromLeft);
    EXPECT_EQ(flip->oldSubviews, (std::vector<std::shared_ptr<View>>{ball}));
    EXPECT_TRUE(container->isAnimatingAt(T0 + 0.99));
    // A transition ends exactly at start + duration.
    EXPECT_EQ(container->transitionAt(T0 + 1.0), nullptr);
    runTo(1.0);
    ASSERT_EQ(listener->stops.size(), 1u);
    // Nothing cut this flip short, so it reports finished.
    EXPECT_TRUE(listener->stops[0].finished);

    // Flipping back before a flip ends cuts the first one short.
    for (const char* id : {"there", "back"}) {
        View::beginAnimations(id);
        View::setAnimationDuration(1.0);
        View::setAnimationTransition(AnimationTransition::FlipFromRight, container, true);
        View::setAnimationDelegate<StopListener>(listener, &StopListener::didStop);
        container->addSubview(std::string(id) == "there" ? ball : settings);
        View::commitAnimations();
        // Each flip gets half its time before the next block starts.
        runTo(Clock::now() - T0 + 0.5);
    }
    // The back flip captured settings then ball (ball was added by "there"), so ball is last in
    // its old content.
    EXPECT_EQ(container->transitionAt(Clock::now())->oldSubviews.back(), ball);
    runTo(3.0);
    // Starting the back flip called the first flip's interrupted hook, so "there" reports not
    // finished; "back" ran its full time.
    ASSERT_EQ(listener->stops.size(), 3u);
    EXPECT_EQ(listener->stops[1].id, "there");
    EXPECT_FALSE(listener->stops[1].finished);
    EXPECT_EQ(listener->stops[2].id, "back");
    EXPECT_TRUE(listener->stops[2].finished);
}

TEST_F(AnimationTest, FlipReleasesTheOldContentWhenItEnds) {
    // A swapped-out view must not be kept alive by a finished flip (until the next one).
    auto container = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto outgoing = std::make_shared<View>(Rect(0, 0, 100, 100));
    container->addSubview(outgoing);
    std::weak_ptr<View> weakOutgoing = outgoing;

    View::beginAnimations("swap");
    View::setAnimationDuration(0.7);
    // The flip runs from 0.2 to 0.9, when its release timer drops the old content.
    View::setAnimationDelay(0.2);
    View::setAnimationTransition(AnimationTransition::FlipFromRight, container, true);
    container->addSubview(std::make_shared<View>(Rect(0, 0, 100, 100)));
    outgoing->removeFromSuperview();
    View::commitAnimations();
    // From here on only the transition holds the outgoing view.
    outgoing.reset();

    runTo(0.8);
    EXPECT_FALSE(weakOutgoing.expired()) << "still drawn while the flip runs";
    ASSERT_NE(container->transitionAt(Clock::now()), nullptr);
    runTo(0.95);
    EXPECT_TRUE(weakOutgoing.expired());
    EXPECT_EQ(container->transitionAt(Clock::now()), nullptr);

    // The end of an older flip (at 1.6) leaves the newer one (1.3 to 2.0) running.
    for (const double next : {1.3, 1.8}) {
        View::beginAnimations("again");
        View::setAnimationDuration(0.7);
        View::setAnimationTransition(AnimationTransition::FlipFromRight, container, true);
        View::commitAnimations();
        // The second start bumps the view's transition serial, so the first flip's release timer
        // finds a newer serial and leaves the running flip alone.
        runTo(next);
    }
    EXPECT_NE(container->transitionAt(Clock::now()), nullptr);
    // 2.05 is past the second flip's end at 1.3 + 0.7 = 2.0.
    runTo(2.05);
    EXPECT_EQ(container->transitionAt(Clock::now()), nullptr);
}

TEST_F(AnimationTest, DisabledAnimationsChangeAtOnce) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    View::setAnimationsEnabled(false);
    View::beginAnimations("off");
    View::setAnimationDuration(1);
    v->setAlpha(0);
    View::commitAnimations();
    // The flag is process-wide, so it is restored before the checks, leaving later tests with
    // animations on.
    View::setAnimationsEnabled(true);
    // With the flag off, nothing was recorded and commit added nothing, so the new alpha shows at
    // once.
    EXPECT_EQ(v->layer()->animationCount(), 0u);
    EXPECT_FLOAT_EQ(opacityAt(v, 0.5), 0);
}

// ---- layer animations ----

class StopCounter : public AnimationDelegate {
public:
    // Counts starts and both kinds of stop, and logs each stop time as an offset from T0.
    void animationDidStart(const std::shared_ptr<Animation>&) override { ++starts; }
    void animationDidStop(const std::shared_ptr<Animation>&, bool finished) override {
        (finished ? finishedStops : cutStops)++;
        stopTimes.push_back(Clock::now() - T0);
    }
    int starts = 0, finishedStops = 0, cutStops = 0;
    std::vector<double> stopTimes;
};

// The samples below show the default timing is linear: halfway through a 2 s fade reads 0.5.
std::shared_ptr<BasicAnimation> fade(double duration) {
    auto a = BasicAnimation::animationWithKeyPath("opacity");
    a->setFromValue(0.f);
    a->setToValue(1.f);
    a->setDuration(duration);
    return a;
}

TEST_F(AnimationTest, LayerTimingAtChosenInstants) {
    // Model opacity is 0.5; a linear fade 0 -> 1 shows the timing directly.
    struct Case {
        const char* name;
        std::function<void(Animation&)> setup;
        std::vector<std::pair<double, float>> samples; // time, opacity
    };
    // A plain 2 s fade ends exactly at 2, where the model 0.5 shows again. A begin time of 1 runs
    // it from 1 to 3, with the model showing before. Speed 2 halves it to 1 s. A time offset of 1
    // starts it halfway (0.5 at 0) and wraps to the start after one second, so 1.5 s reads local
    // time 0.5, that is 0.25.
    const Case cases[] = {
        {"plain 2s", [](Animation&) {}, {{0, 0}, {1, 0.5f}, {1.999, 0.9995f}, {2, 0.5f}}},
        {"begin time 1",
         [](Animation& a) { a.setBeginTime(1); },
         {{0.5, 0.5f}, {1, 0}, {2, 0.5f}, {3, 0.5f}}},
        {"begin 1, fill backwards",
         [](Animation& a) {
             // Backward fill shows the from value 0 before the begin time.
             a.setBeginTime(1);
             a.setFillMode(FillMode::Backwards);
         },
         {{0.5, 0}, {2, 0.5f}, {3.5, 0.5f}}},
        {"fill forwards",
         [](Animation& a) { a.setFillMode(FillMode::Forwards); },
         {{1, 0.5f}, {2, 1}, {10, 1}}},
        {"fill both, begin 1",
         [](Animation& a) {
             // Filling both ways shows 0 before the fade begins and holds 1 after its end at 3.
             a.setBeginTime(1);
             a.setFillMode(FillMode::Both);
         },
         {{0, 0}, {2, 0.5f}, {4, 1}}},
        {"repeat 2.5",
         [](Animation& a) {
             // Each pass is 2 s, so at 2.5 s the second pass is a quarter done (0.25), at 4.5 s
             // the third is (0.25 again), and all 2.5 passes end at 5 s. Forward fill then holds
             // the value reached there, 0.5.
             a.setRepeatCount(2.5f);
             a.setFillMode(FillMode::Forwards);
         },
         {{1, 0.5f}, {2.5, 0.25f}, {4.5, 0.25f}, {5, 0.5f}, {9, 0.5f}}},
        {"speed 2", [](Animation& a) { a.setSpeed(2); }, {{0.5, 0.5f}, {0.75, 0.75f}, {1.0, 0.5f}}},
        {"autoreverses",
         [](Animation& a) {
             // Up for 2 s, then back for 2 s; at 4 it is at 0 again, and forward fill holds 0.
             a.setAutoreverses(true);
             a.setFillMode(FillMode::Forwards);
         },
         {{1, 0.5f}, {2, 1}, {3, 0.5f}, {4, 0}, {6, 0}}},
        {"time offset 1",
         [](Animation& a) { a.setTimeOffset(1); },
         {{0, 0.5f}, {0.5, 0.75f}, {1.5, 0.25f}, {2, 0.5f}}},
    };
    for (const auto& c : cases) {
        // Each case restarts the clock at T0 and clears the run loop afterwards, so removal timers
        // from one case never fire in the next.
        Clock::setNow(T0);
        auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
        v->setAlpha(0.5f);
        auto a = fade(2);
        c.setup(*a);
        v->layer()->addAnimation(a, "k");
        for (auto [t, expected] : c.samples) {
            EXPECT_NEAR(opacityAt(v, t), expected, 1e-4) << c.name << " at " << t;
        }
        RunLoop::main().reset();
    }
}

TEST_F(AnimationTest, LayerAnimationsEndThroughTheRunLoop) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    auto counter = std::make_shared<StopCounter>();
    auto kept = fade(1);
    kept->setRemovedOnCompletion(false);
    kept->setFillMode(FillMode::Forwards);
    kept->setDelegate(counter);
    auto sped = fade(1);
    sped->setSpeed(4);
    // Speed 4 makes each 1 s pass last 0.25 s, so two passes end at 0.5.
    sped->setRepeatCount(2);
    sped->setDelegate(counter);
    v->layer()->addAnimation(kept, "kept");
    // An animation added without a key still runs but is not listed by animationKeys.
    v->layer()->addAnimation(sped); // no key
    // Each addition reports its start at once.
    EXPECT_EQ(counter->starts, 2);
    EXPECT_EQ(v->layer()->animationKeys(), (std::vector<std::string>{"kept"}));

    runTo(0.49);
    EXPECT_EQ(counter->finishedStops, 0);
    runTo(2);
    EXPECT_EQ(counter->finishedStops, 2);
    // sped stops at 0.5, and kept stops at 1.0.
    EXPECT_EQ(counter->stopTimes, (std::vector<double>{0.5, 1.0}));
    EXPECT_EQ(v->layer()->animationCount(), 1u) << "not removed on completion";
    EXPECT_FALSE(v->layer()->hasRunningAnimations(Clock::now()));
    EXPECT_FLOAT_EQ(v->layer()->presentation().opacity, 1) << "held by fill forwards";

    // Removing or replacing a running animation reports it as cut short.
    v->layer()->addAnimation(fade(5), "a");
    v->layer()->animationForKey("a")->setDelegate(counter);
    // Replacing "a" cuts the running first fade short, which is reported to counter; the
    // replacement has no delegate.
    v->layer()->addAnimation(fade(5), "a");
    v->layer()->removeAnimationForKey("kept"); // already finished: no second report
    EXPECT_EQ(counter->cutStops, 1);
    EXPECT_EQ(counter->finishedStops, 2);
    EXPECT_TRUE(Layer::anyRunning(Clock::now()));
    // The replacement 5 s fade counts as running until removeAllAnimations clears the layer.
    v->layer()->removeAllAnimations();
    EXPECT_FALSE(Layer::anyRunning(Clock::now()));
}

TEST_F(AnimationTest, AddingCopiesTheAnimation) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    auto a = fade(2);
    v->layer()->addAnimation(a, "a");
    // Later changes leave the layer's copy alone: halfway through the original 2 s fade it still
    // reads 0.5.
    a->setToValue(100.f);
    a->setDuration(100);
    EXPECT_NEAR(opacityAt(v, 1), 0.5, 1e-5);
}

TEST_F(AnimationTest, TransactionGivesOneStartTime) {
    auto a = std::make_shared<View>(Rect(0, 0, 10, 10));
    auto b = std::make_shared<View>(Rect(0, 0, 10, 10));
    Transaction::begin();
    a->layer()->addAnimation(fade(1));
    Clock::advance(0.3);  // real time passing between the additions
    Transaction::begin(); // nested: only the outermost commit counts
    b->layer()->addAnimation(fade(1));
    Transaction::commit();
    Clock::advance(0.2);
    // While the outer transaction is open, neither animation has started, so the model opacity 1
    // shows.
    EXPECT_FLOAT_EQ(a->layer()->presentation().opacity, 1) << "not started before the commit";
    Transaction::commit();
    // Both started at T0 + 0.5.
    EXPECT_NEAR(opacityAt(a, 0.75), 0.25, 1e-5);
    // Offset 0.75 is a quarter into a 1 s fade started at 0.5, so it reads 0.25.
    EXPECT_NEAR(opacityAt(b, 0.75), 0.25, 1e-5);
    // Without a transaction each starts when added.
    Clock::advance(0.1);
    a->layer()->addAnimation(fade(1), "late");
    // Added at 0.6 under its own key, the late fade is a quarter done at 0.85 and, being the last
    // added, sets the opacity.
    EXPECT_NEAR(opacityAt(a, 0.85), 0.25, 1e-5) << "the later one (added last) wins";
}

TEST_F(AnimationTest, KeyframesWithKeyTimesAndTimingFunctions) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    auto k = KeyframeAnimation::animationWithKeyPath("transform.scale");
    k->setValues({0.f, 1.f, 0.5f});
    k->setKeyTimes({0, 0.8, 1});
    // Key times put the peak at 0.8: 0 → 1 linearly over the first 0.8 s, then 1 → 0.5 with
    // ease-in over the last 0.2 s.
    k->setTimingFunctions({TimingFunction::linear(), TimingFunction::easeIn()});
    k->setDuration(1);
    v->layer()->addAnimation(k);
    auto scaleAt = [&](double t) { return v->layer()->presentationAt(T0 + t).transform.m11; };
    // 0.4 s is half of the first, linear segment, so it reads 0.5.
    EXPECT_NEAR(scaleAt(0.4), 0.5, 1e-5);
    EXPECT_NEAR(scaleAt(0.8), 1.0, 1e-5);
    // 0.9 s is halfway through the second segment: 1 minus 0.5 times the eased progress at 0.5.
    EXPECT_NEAR(scaleAt(0.9), 1 - 0.5 * TimingFunction::easeIn()->evaluate(0.5), 1e-5);
    EXPECT_NEAR(scaleAt(1.0), 1.0, 1e-5) << "removed at the end: the model again";

    // Mismatched key times fall back to even spacing; no values do nothing.
    EXPECT_TRUE(std::holds_alternative<float>(k->valueAtProgress(0.5)));
    k->setKeyTimes({0, 1});
    // Two key times for three values are ignored, and the values are spread evenly at 0, 0.5 and
    // 1, so progress 0.25 is halfway from 0 to 1.
    EXPECT_FLOAT_EQ(std::get<float>(k->valueAtProgress(0.25)), 0.5f);
    KeyframeAnimation empty("opacity");
    LayerState state;
    state.opacity = 0.3f;
    // With no values, apply leaves the state untouched.
    empty.apply(state, 0.1);
    EXPECT_FLOAT_EQ(state.opacity, 0.3f);
}

TEST_F(AnimationTest, GroupMembersRunOnTheGroupsClock) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    auto move = BasicAnimation::animationWithKeyPath("position");
    move->setFromValue(Point{0, 0});
    move->setToValue(Point{100, 0});
    move->setDuration(1);
    move->setBeginTime(1); // one second into the group
    auto f = fade(1);
    f->setFillMode(FillMode::Forwards);
    auto group = AnimationGroup::animation();
    group->setAnimations({move, f});
    group->setDuration(3);
    group->setBeginTime(0.5);
    v->layer()->addAnimation(group);
    // The model alpha is set after adding, so 0.2 is what shows outside the group.
    v->setAlpha(0.2f);
    auto at = [&](double t) { return v->layer()->presentationAt(T0 + t); };
    EXPECT_FLOAT_EQ(at(0.25).opacity, 0.2f) << "before the group begins";
    // The group began at 0.5, so at 1.0 the fade member is half done.
    EXPECT_FLOAT_EQ(at(1.0).opacity, 0.5f);
    // The model x of 5 is the centre of the 10 × 10 view.
    EXPECT_FLOAT_EQ(at(1.0).position.x, 5) << "member not begun: the model position";
    // The move member began at 0.5 + 1 = 1.5 and is half done at 2.0, so x is 50.
    EXPECT_FLOAT_EQ(at(2.0).position.x, 50);
    EXPECT_FLOAT_EQ(at(3.0).opacity, 1) << "member filled forwards inside the group";
    EXPECT_FLOAT_EQ(at(3.5).opacity, 0.2f) << "group over and removed";
}

TEST_F(AnimationTest, UnknownKeyPathsAndMismatchedValuesAreIgnored) {
    LayerState state;
    state.opacity = 0.4f;
    // set refuses unknown key paths and values of the wrong type, leaving the state as it was.
    EXPECT_FALSE(state.set("nonsense", 1.f));
    EXPECT_FALSE(state.set("opacity", Point{1, 2}));
    EXPECT_FALSE(state.set("position", 3.f));
    EXPECT_FLOAT_EQ(state.opacity, 0.4f);
    EXPECT_TRUE(state.set("transform", AffineTransform::makeScale(2, 3)));
    EXPECT_FLOAT_EQ(state.transform.m22, 3);
    // "transform.rotation.z" sets a rotation that reads back through "transform.rotation".
    EXPECT_TRUE(state.set("transform.rotation.z", static_cast<float>(M_PI / 2)));
    EXPECT_NEAR(std::get<float>(state.get("transform.rotation")), M_PI / 2, 1e-6);
}

} // namespace
} // namespace zindle
