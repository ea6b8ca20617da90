/*
 * Checks how AdNetFlexViewBuilder turns markup arrays into animation groups. It covers which keys
 * a basic or keyframe animation reads and their defaults, how the group's length is worked out
 * from its members, which descriptions are dropped, and how keyframe key times and timing
 * functions are validated. The last test builds a whole flex ad and follows one view's layer on
 * the fixture's clock: the group starts only at the first drawing and is removed when it ends.
 */
#include "adclient/render/AdNetFlexValueReader.h"
#include "adclient/render/tests/FlexFixture.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/Layer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zindle::test {
namespace {

class FlexAnimationTest : public FlexFixture {
protected:
    // Parses both JSON texts; the default "null" becomes an empty Value(), so the builder sees no
    // group properties instead of a JSON null.
    std::shared_ptr<AnimationGroup> group(std::string_view animations,
                                          std::string_view properties = "null") {
        const Value props = json(properties);
        return AdNetFlexViewBuilder::animationGroupFromArray(json(animations),
                                                             props.isNull() ? Value() : props);
    }
};

// With only type "B", a key path and value type "F", every other key takes its default: 0 to 1,
// linear, 0.25 s, played once at speed 1, removed on completion.
TEST_F(FlexAnimationTest, ABareBasicAnimationTakesEveryDefault) {
    auto built = group(R"([{"t": "B", "kp": "opacity", "vt": "F"}])");
    ASSERT_TRUE(built);
    ASSERT_EQ(built->animations().size(), 1u);
    auto basic = std::dynamic_pointer_cast<BasicAnimation>(built->animations()[0]);
    ASSERT_TRUE(basic);
    EXPECT_EQ(basic->keyPath(), "opacity");
    EXPECT_EQ(basic->fromValue(), AnimationValue(0.0f));
    EXPECT_EQ(basic->toValue(), AnimationValue(1.0f));
    EXPECT_EQ(basic->timingFunction(), TimingFunction::linear());
    EXPECT_DOUBLE_EQ(basic->duration(), 0.25);
    EXPECT_DOUBLE_EQ(basic->beginTime(), 0);
    EXPECT_DOUBLE_EQ(basic->timeOffset(), 0);
    EXPECT_FLOAT_EQ(basic->repeatCount(), 1);
    EXPECT_FLOAT_EQ(basic->speed(), 1);
    EXPECT_FALSE(basic->autoreverses());
    EXPECT_TRUE(basic->isRemovedOnCompletion());
    EXPECT_EQ(basic->fillMode(), FillMode::Removed);
    // The group lasts as long as its one animation, plays once and goes.
    EXPECT_DOUBLE_EQ(built->duration(), 0.25);
    EXPECT_FLOAT_EQ(built->repeatCount(), 1);
    EXPECT_TRUE(built->isRemovedOnCompletion());
    EXPECT_EQ(built->fillMode(), FillMode::Removed);
}

// Every key is given, several as strings or numbers in place of the expected kind: "to" "0.25" and
// the "2" in "tv" read as numbers, "ar" 1 reads as true and "fm" "fb" as both.
TEST_F(FlexAnimationTest, BasicAnimationKeys) {
    auto built = group(R"([{"t": "B", "kp": "position", "vt": "P", "fv": [5], "tv": [1, "2"],
        "tf": "io", "bt": 0.5, "to": "0.25", "rc": 3, "d": 2, "ar": 1, "roc": false,
        "fm": "fb", "s": 4}])");
    ASSERT_TRUE(built);
    auto basic = std::dynamic_pointer_cast<BasicAnimation>(built->animations().at(0));
    EXPECT_EQ(basic->fromValue(), AnimationValue(Point{0, 0})); // a short array: the default
    EXPECT_EQ(basic->toValue(), AnimationValue(Point{1, 2}));
    EXPECT_EQ(basic->timingFunction(), TimingFunction::easeInEaseOut());
    EXPECT_DOUBLE_EQ(basic->beginTime(), 0.5);
    EXPECT_DOUBLE_EQ(basic->timeOffset(), 0.25);
    EXPECT_FLOAT_EQ(basic->repeatCount(), 3);
    EXPECT_DOUBLE_EQ(basic->duration(), 2);
    EXPECT_TRUE(basic->autoreverses());
    EXPECT_FALSE(basic->isRemovedOnCompletion());
    EXPECT_EQ(basic->fillMode(), FillMode::Both);
    EXPECT_FLOAT_EQ(basic->speed(), 4);
    // (0.5 + 0.25 + 2 * 3) / 4
    EXPECT_DOUBLE_EQ(built->duration(), 1.6875);
}

// Without a group "d", the length is the latest end among the animations, each computed as in the
// test above: in the first case max(0.5 + 1, 2 × 2) = 4, in either order. Speed 2 halves 1 s to
// 0.5. A group "d" of 10 overrides the computed 1, and its "rc" of 0 is kept, not raised to 1.
TEST_F(FlexAnimationTest, TheGroupLastsUntilItsLastAnimationEnds) {
    struct Case {
        const char* animations;
        const char* properties;
        double duration;
        float repeatCount;
    };
    const Case cases[] = {
        {R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 1, "bt": 0.5},
             {"t": "B", "kp": "opacity", "vt": "F", "d": 2, "rc": 2}])",
         "null", 4.0, 1},
        {R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 2, "rc": 2},
             {"t": "B", "kp": "opacity", "vt": "F", "d": 1, "bt": 0.5}])",
         "null", 4.0, 1},
        {R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 1, "s": 2}])", "null", 0.5, 1},
        {R"([{"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1], "d": 3}])", "{}", 3.0, 1},
        {R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 1}])", R"({"d": 10, "rc": 0})", 10.0, 0},
        // A zero speed would end never: the length is kept within the markup's bounds.
        {R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 1, "s": 0}])", "null",
         double(AdNetFlexValueReader::kNumberLimit), 1},
    };
    for (const auto& c : cases) {
        auto built = group(c.animations, c.properties);
        ASSERT_TRUE(built) << c.animations;
        EXPECT_DOUBLE_EQ(built->duration(), c.duration) << c.animations;
        EXPECT_FLOAT_EQ(built->repeatCount(), c.repeatCount) << c.animations;
    }
}

// Group-level keys apply to the group itself and read loosely: "roc" 0 means false, and "s" given
// as the string "0.5" is the number 0.5.
TEST_F(FlexAnimationTest, GroupProperties) {
    auto built = group(R"([{"t": "B", "kp": "opacity", "vt": "F"}])",
                       R"({"bt": 1, "to": 2, "ar": true, "roc": 0, "fm": "f", "s": "0.5"})");
    ASSERT_TRUE(built);
    EXPECT_DOUBLE_EQ(built->beginTime(), 1);
    EXPECT_DOUBLE_EQ(built->timeOffset(), 2);
    EXPECT_TRUE(built->autoreverses());
    EXPECT_FALSE(built->isRemovedOnCompletion());
    EXPECT_EQ(built->fillMode(), FillMode::Forwards);
    EXPECT_FLOAT_EQ(built->speed(), 0.5f);
}

// Of the ten entries, only the last survives. Non-dictionaries, a missing or non-string "t", the
// lowercase "b", a missing or non-string "kp", a missing "vt" and a keyframe without "vs" are each
// dropped silently. A group with no surviving animation, or an empty array, comes back null.
TEST_F(FlexAnimationTest, DescriptionsThatYieldNoAnimationAreSkipped) {
    auto built = group(R"([
        "text", 3, {"kp": "opacity", "vt": "F"}, {"t": 1}, {"t": "b", "kp": "opacity", "vt": "F"},
        {"t": "B", "vt": "F"}, {"t": "B", "kp": 5, "vt": "F"}, {"t": "B", "kp": "opacity"},
        {"t": "K", "kp": "opacity", "vt": "F"},
        {"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1], "d": 7}
    ])");
    ASSERT_TRUE(built);
    ASSERT_EQ(built->animations().size(), 1u);
    EXPECT_DOUBLE_EQ(built->animations()[0]->duration(), 7);
    EXPECT_FALSE(group(R"(["text", {"t": "B"}])"));
    EXPECT_FALSE(group("[]"));
}

// "kt" must be an array of plain numbers, one per value, starting at 0 and ending at 1; its middle
// entries are not checked for order, as the four-value case with 0.9 before 0.2 shows. "tfs" must
// hold exactly one string per gap, two for three values, yet an unknown code such as "nonsense" is
// accepted. An empty "vs" is allowed alone but not with an empty "kt" or "tfs".
TEST_F(FlexAnimationTest, KeyframeAnimationsCheckTheirKeyTimesAndTimingFunctions) {
    struct Case {
        const char* description;
        bool built;
        size_t values;
        size_t keyTimes;
        size_t functions;
    };
    const Case cases[] = {
        {R"({"vs": [0, 0.5, 1]})", true, 3, 0, 0},
        {R"({"vs": [0, 0.5, 1], "kt": [0, 0.5, 1], "tfs": ["i", "o"]})", true, 3, 3, 2},
        {R"({"vs": [0, 0.5, 1], "kt": [0, 0.5, 0.9]})", false, 0, 0, 0},
        {R"({"vs": [0, 0.5, 1], "kt": [0.1, 0.5, 1]})", false, 0, 0, 0},
        {R"({"vs": [0, 0.5, 1], "kt": [0, 1]})", false, 0, 0, 0},
        {R"({"vs": [0, 0.5, 1], "kt": [0, "0.5", 1]})", false, 0, 0, 0},
        {R"({"vs": [0, 0.5, 1], "kt": "0 0.5 1"})", false, 0, 0, 0},
        {R"({"vs": [0, 0.5, 1], "kt": [0, 0.9, 0.2, 1]})", false, 0, 0, 0},
        {R"({"vs": [0, 0.5, 0.2, 1], "kt": [0, 0.9, 0.2, 1]})", true, 4, 4, 0},
        {R"({"vs": [0, 0.5, 1], "tfs": ["i"]})", false, 0, 0, 0},
        {R"({"vs": [0, 0.5, 1], "tfs": ["i", 2]})", false, 0, 0, 0},
        {R"({"vs": [0, 0.5, 1], "tfs": ["nonsense", "o"]})", true, 3, 0, 2},
        {R"({"vs": [], "kt": []})", false, 0, 0, 0},
        {R"({"vs": [], "tfs": []})", false, 0, 0, 0},
        {R"({"vs": []})", true, 0, 0, 0},
        {R"({"vs": "0 1"})", false, 0, 0, 0},
        {R"({"vs": [0, [1], "x", {}], "vt": "X"})", true, 0, 0, 0},
        {R"({"vs": [0, [1], "2"]})", true, 3, 0, 0},
    };
    for (const auto& c : cases) {
        Value description = json(c.description);
        // "vt" defaults to "F" unless the case gives its own, and "kp" is always "opacity", so
        // each failure comes from the fields under test.
        if (!description.contains("vt")) {
            description = description.with("vt", Value::string("F"));
        }
        description = description.with("kp", Value::string("opacity"));
        // With the unknown type "X", no value is kept, yet the animation is built. With "F", an
        // array or a string in "vs" still takes a place, so three values stay three.
        auto keyframes = AdNetFlexViewBuilder::keyframeAnimationFromDictionary(description);
        EXPECT_EQ(keyframes != nullptr, c.built) << c.description;
        if (!keyframes) {
            continue;
        }
        EXPECT_EQ(keyframes->values().size(), c.values) << c.description;
        EXPECT_EQ(keyframes->keyTimes().size(), c.keyTimes) << c.description;
        EXPECT_EQ(keyframes->timingFunctions().size(), c.functions) << c.description;
    }
}

// Three values, three key times and two functions for the two gaps pass the checks; the middle key
// time lies outside 0...1 yet is accepted, since only the first and last are checked.
TEST_F(FlexAnimationTest, KeyframeValuesAndFunctionsInOrder) {
    auto keyframes =
        AdNetFlexViewBuilder::keyframeAnimationFromDictionary(json(R"({"kp": "transform",
        "vt": "AT", "vs": [[1, 0, 0, 1, 0, 0], [1, 0, 0, 1, 3], [2, 0, 0, 2, 0, 0]],
        "kt": [0, 1e999, 1], "tfs": ["io", "x"]})"));
    ASSERT_TRUE(keyframes);
    ASSERT_EQ(keyframes->values().size(), 3u);
    // An unreadable value is the type's "to" default, the identity.
    EXPECT_EQ(keyframes->values()[1], AnimationValue(AffineTransform::identity()));
    EXPECT_EQ(keyframes->values()[2], AnimationValue(AffineTransform::makeScale(2, 2)));
    // Key times go on as they are, but never infinite.
    EXPECT_EQ(keyframes->keyTimes(),
              (std::vector<double>{0, double(AdNetFlexValueReader::kNumberLimit), 1}));
    EXPECT_EQ(keyframes->timingFunctions(),
              (std::vector<std::shared_ptr<const TimingFunction>>{TimingFunction::easeInEaseOut(),
                                                                  TimingFunction::linear()}));
}

// Frame [0, 0, 10, 10] puts the layer's position, its centre, at x = 5. The basic animation moves
// it from 0 to 100 over 1 s; the keyframe one fades 1, 0, 1 over 1 s, starting 1 s into the group,
// so the group lasts 2 s from the drawing at time 5.
TEST_F(FlexAnimationTest, AGroupRunsOnItsViewFromTheFirstDrawing) {
    auto flexAd = makeFlexAd(json(R"({"v": [{"t": "P", "f": [0, 0, 10, 10], "a": [
        {"t": "B", "kp": "position", "vt": "P", "fv": [0, 0], "tv": [100, 0], "d": 1},
        {"t": "K", "kp": "opacity", "vt": "F", "vs": [1, 0, 1], "d": 1, "bt": 1}]}]})"));
    flexAd->buildFlexAd();
    auto container = flexAd->containerView();
    window->addSubview(container);
    auto box = container->subviews().at(0);
    runTo(5); // nothing moves before the first drawing
    RecordingContext rec;
    // Drawing the container once starts the group, so the times below count from 5.
    container->drawRect(rec, container->bounds());
    runTo(5.5);
    // Half of the linear 1 s move gives 0 + 0.5 × 100 = 50; the fade has not begun, so the opacity
    // is the markup's 1.
    EXPECT_NEAR(box->layer()->presentation().position.x, 50, 1e-3);
    EXPECT_NEAR(box->layer()->presentation().opacity, 1, 1e-3);
    runTo(6.5);
    // Half way through the fade, with evenly spaced values 1, 0, 1, the opacity is the middle
    // value, 0.
    EXPECT_NEAR(box->layer()->presentation().opacity, 0, 1e-3);
    runTo(8);
    // Removed on completion: back to the markup's state.
    EXPECT_EQ(box->layer()->animationCount(), 0u);
    EXPECT_NEAR(box->layer()->presentation().position.x, 5, 1e-3);
}

} // namespace
} // namespace zindle::test
