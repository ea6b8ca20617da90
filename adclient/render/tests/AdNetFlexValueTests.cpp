/*
 * Pins down AdNetFlexValueReader, the loose readers that turn markup values into floats, integers,
 * booleans, geometry, colours, transforms, timing functions, fill modes and typed animation
 * values. One table of single elements feeds both the float reader and, element by element, every
 * fixed-length array reader. That table thus fixes how strings are scanned, how huge and tiny
 * numbers saturate, and which kinds have no value at all. Each reader falls back to a caller's
 * default when it cannot read, and the tests pick defaults that no case produces, so a fallback
 * can be told from a result.
 */
#include "adclient/render/AdNetFlexValueReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zindle::test {
namespace {

// The magnitude that overflowing or infinite numbers saturate to; the cases show 1e9 lies within
// it.
constexpr float L = AdNetFlexValueReader::kNumberLimit;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Bounds the integer reader saturates to.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Short builders that keep the case tables readable.
Value num(double d) {
    return Value::number(d);
}
Value str(std::string_view s) {
    return Value::string(s);
}
Value arr(const std::vector<Value>& items) {
    return Value::array(items);
}
// "7", a NUL byte, "8".
constexpr std::string_view kSevenNulEight("7\08", 3);

// A non-empty dictionary, which no reader accepts as a number or an array.
Value dict() {
    return Value::dictionary({{"a", num(1)}});
}

// One markup element and the float it reads as (none: the element has no float value).
struct ElementCase {
    Value element;
    // Empty for kinds the float reader refuses, where the caller's default must come back.
    std::optional<float> expected;
};

// Every kind of element the readers meet, with the numeric beginnings of strings, the
// locale-free scanner's corners, and non-finite and huge numbers.
std::vector<ElementCase> elementCases() {
    // Worked readings: "+.5E+1" is 0.5 × 10 = 5, and "1.5e-2x" is 0.015 with the scan stopping at
    // "x". "1e" and "1e+" stop before the e because no exponent digit follows. Overflow gives ±L
    // and underflow gives 0, even for exponents too long for any integer type.
    return {
        {num(3), 3.0f},
        {num(-0.5), -0.5f},
        {Value::integer(7), 7.0f},
        {Value::boolean(true), 1.0f},
        {Value::boolean(false), 0.0f},
        {str("0.25"), 0.25f},
        {str(" \t\n\v\f\r12px"), 12.0f},
        {str("-1e1"), -10.0f},
        {str("+.5E+1"), 5.0f},
        {str(".5"), 0.5f},
        {str("5."), 5.0f},
        {str("00012.50"), 12.5f},
        {str("1.5e-2x"), 0.015f},
        {str("1e"), 1.0f}, // an exponent without digits is not read
        {str("1e+"), 1.0f},
        {str("2E-"), 2.0f},
        {str("1,5"), 1.0f}, // the decimal point is "." whatever the locale
        {str("1 2"), 1.0f},
        {str("abc"), 0.0f}, // no number at the start reads as zero
        {str(""), 0.0f},
        {str("   "), 0.0f},
        {str("-"), 0.0f},
        {str("."), 0.0f},
        {str("-.e5"), 0.0f},
        {str("e5"), 0.0f},
        {str("--1"), 0.0f},
        {str("+-1"), 0.0f},
        {str("0x1A"), 0.0f}, // no hexadecimal forms
        {str("inf"), 0.0f},  // no words
        {str("-Infinity"), 0.0f},
        {str("nan"), 0.0f},
        {str(kSevenNulEight), 7.0f}, // the scan stops at a NUL byte inside the text
        {str("1e999"), L},           // overflow saturates
        {str("-1e999"), -L},
        {str("12345678901234567890123456789"), L},
        {str("0.0000001e400"), L},
        {str("1e99999999999999999999999"), L},
        {str("1e-999"), 0.0f}, // underflow is zero
        {str("-0.0001e-330"), 0.0f},
        {str("12300000000000000000000e-350"), 0.0f},
        {str("1e-99999999999999999999999"), 0.0f},
        {num(1e300), L},
        {num(-1e300), -L},
        {num(3e38), L},
        {num(kInf), L},
        {num(-kInf), -L},
        {num(1e9), 1e9f},
        {num(kNaN), std::nullopt}, // NaN has no value
        {Value::null(), std::nullopt},
        {arr({num(1)}), std::nullopt},
        {arr({}), std::nullopt},
        {dict(), std::nullopt},
        {Value::data(std::string_view("12")), std::nullopt},
    };
}

TEST(FlexFloatReader, ReadsNumbersAndNumericBeginningsOfStrings) {
    constexpr float kDefault = -7.25f;
    for (const auto& c : elementCases()) {
        SCOPED_TRACE(c.element.description());
        const float f = AdNetFlexValueReader::floatWithValue(c.element, kDefault);
        // The result must also be finite, even for infinite or overflowing input.
        EXPECT_FLOAT_EQ(f, c.expected.value_or(kDefault));
        EXPECT_TRUE(std::isfinite(f));
    }
    // An absent Value() is not in the table; like null, it gives the default.
    EXPECT_EQ(AdNetFlexValueReader::floatWithValue(Value(), kDefault), kDefault);
    EXPECT_TRUE(std::isnan(AdNetFlexValueReader::floatWithValue(Value(), std::nanf(""))))
        << "the caller's default comes back unchanged";
}

// An array reader seen through the floats of its result, given a sentinel default that no
// case reads.
struct ArrayReader {
    const char* name;
    size_t count;
    std::function<std::vector<float>(const Value&)> read;
};

// Every component of every default is set to this; no element case reads as -7.25, so a
// whole-default result cannot be mistaken for a read.
constexpr float S = -7.25f;

std::vector<ArrayReader> arrayReaders() {
    return {
        {"rect", 4,
         [](const Value& v) {
             const Rect r = AdNetFlexValueReader::rectWithValue(v, Rect(S, S, S, S));
             return std::vector<float>{r.x(), r.y(), r.width(), r.height()};
         }},
        {"point", 2,
         [](const Value& v) {
             const Point p = AdNetFlexValueReader::pointWithValue(v, Point{S, S});
             return std::vector<float>{p.x, p.y};
         }},
        {"size", 2,
         [](const Value& v) {
             const Size s = AdNetFlexValueReader::sizeWithValue(v, Size{S, S});
             return std::vector<float>{s.width, s.height};
         }},
        {"color", 4,
         [](const Value& v) {
             const auto c = AdNetFlexValueReader::colorWithValue(v, Color{S, S, S, S});
             // An empty vector would match no expectation, so a lost default fails the comparison.
             return c ? std::vector<float>{c->r, c->g, c->b, c->a} : std::vector<float>{};
         }},
        {"affine", 6,
         [](const Value& v) {
             const AffineTransform t = AdNetFlexValueReader::affineTransformWithValue(
                 v, AffineTransform{S, S, S, S, S, S});
             return std::vector<float>{t.a, t.b, t.c, t.d, t.tx, t.ty};
         }},
        {"transform3D", 16,
         [](const Value& v) {
             // Sixteen fields, set in the same m11…m44 order in which the lambda reads them back.
             Transform3D d{S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S};
             const Transform3D t = AdNetFlexValueReader::transform3DWithValue(v, d);
             return std::vector<float>{t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24,
                                       t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44};
         }},
    };
}

// 1, 2, ... n as numbers, and as the floats they read as.
std::vector<Value> counting(size_t n) {
    std::vector<Value> items;
    for (size_t i = 1; i <= n; ++i) {
        items.push_back(num(double(i)));
    }
    return items;
}
std::vector<float> countingFloats(size_t n) {
    std::vector<float> floats;
    for (size_t i = 1; i <= n; ++i) {
        floats.push_back(float(i));
    }
    return floats;
}

// Exactly count elements, or more with the extra ones ignored, fill the type in order. Fewer, an
// empty array or any non-array gives back the whole default, never a partial mix.
TEST(FlexArrayReaders, ReadAllElementsInOrderOrGiveTheWholeDefault) {
    for (const auto& reader : arrayReaders()) {
        SCOPED_TRACE(reader.name);
        const size_t n = reader.count;
        const std::vector<float> whole(n, S);

        EXPECT_EQ(reader.read(arr(counting(n))), countingFloats(n));
        EXPECT_EQ(reader.read(arr(counting(n + 3))), countingFloats(n)) << "extra ignored";
        EXPECT_EQ(reader.read(arr(counting(n - 1))), whole) << "short array";
        EXPECT_EQ(reader.read(arr({})), whole);
        for (const Value& notArray : {Value(), Value::null(), num(1), str("1, 2, 3, 4"), dict()}) {
            EXPECT_EQ(reader.read(notArray), whole) << notArray.description();
        }

        // Each kind of element, at the first and at the last place: it reads as its float
        // value, or spoils the whole array.
        for (const auto& c : elementCases()) {
            SCOPED_TRACE(c.element.description());
            // Both ends are tried, so a reader that stops early or skips the last slot is caught.
            for (size_t place : {size_t(0), n - 1}) {
                std::vector<Value> items = counting(n);
                items[place] = c.element;
                std::vector<float> expected = countingFloats(n);
                // When the element has no value, this vector is unused and the whole default is
                // required; the 0 only fills the optional.
                expected[place] = c.expected.value_or(0);
                EXPECT_EQ(reader.read(arr(items)), c.expected ? expected : whole);
            }
        }
    }
}

TEST(FlexArrayReaders, MarkupExamples) {
    const Rect d(9, 9, 9, 9);
    // Three numbers are too few for a rect, so the default comes back whole.
    EXPECT_EQ(AdNetFlexValueReader::rectWithValue(arr({num(1), num(2), num(3)}), d), d);
    EXPECT_EQ(
        AdNetFlexValueReader::rectWithValue(arr({num(1), str("2"), num(3.5), num(4), num(99)}), d),
        Rect(1, 2, 3.5f, 4));
    // Components reach the colour unchanged, even outside 0...1.
    EXPECT_EQ(
        AdNetFlexValueReader::colorWithValue(arr({num(1), num(0), num(0), num(1)}), std::nullopt),
        Color::rgba(1, 0, 0, 1));
    // No clamping to 0...1: the 2 and the -1 pass through.
    EXPECT_EQ(AdNetFlexValueReader::colorWithValue(arr({num(2), num(-1), num(0.5), num(0.25)}),
                                                   std::nullopt),
              Color::rgba(2, -1, 0.5f, 0.25f));
    // A missing colour default stays missing; a given one comes back.
    EXPECT_EQ(AdNetFlexValueReader::colorWithValue(str("red"), std::nullopt), std::nullopt);
    EXPECT_EQ(AdNetFlexValueReader::colorWithValue(Value(), std::nullopt), std::nullopt);
    EXPECT_EQ(AdNetFlexValueReader::colorWithValue(str("red"), Color::whiteColor()),
              Color::whiteColor());
    // Transforms keep the platform's field order.
    EXPECT_EQ(AdNetFlexValueReader::affineTransformWithValue(
                  arr({num(2), num(0), num(0), num(3), num(10), num(20)}), {}),
              AffineTransform::makeScale(2, 3).concat(AffineTransform::makeTranslation(10, 20)));
    // Identity apart from m41, m42, m43 = 4, 5, 6, where this layout keeps the translation.
    std::vector<Value> translation = {num(1), num(0), num(0), num(0), num(0), num(1),
                                      num(0), num(0), num(0), num(0), num(1), num(0),
                                      num(4), num(5), num(6), num(1)};
    EXPECT_EQ(AdNetFlexValueReader::transform3DWithValue(arr(translation), {}),
              Transform3D::makeTranslation(4, 5, 6));
}

// Numbers are cut toward zero, so 12.9 gives 12 and -0.5 gives 0; strings give only the leading
// integer, with whitespace and one sign allowed. Values past the int64 range saturate to kMax or
// kMin, whether numbers or digit strings of any length. 9.2233720368547748e18 is the largest
// double below 2^63 and converts exactly to 9223372036854774784; 2^63 itself is out of range and
// saturates.
TEST(FlexIntegerReader, TruncatesSaturatesAndReadsLeadingDigits) {
    constexpr int64_t kDefault = -77;
    struct Case {
        Value value;
        std::optional<int64_t> expected; // none: the default
    };
    const std::vector<Case> cases = {
        {num(12), 12},
        {num(12.9), 12},
        {num(-12.9), -12},
        {num(-0.5), 0},
        {Value::boolean(true), 1},
        {Value::integer(kMax), kMax},
        {str("42abc"), 42},
        {str(" \t-17.8"), -17},
        {str("+0009"), 9},
        {str("1e3"), 1}, // the integer at the start only
        {str(".5"), 0},
        {str("abc"), 0},
        {str(""), 0},
        {str("inf"), 0},
        {str("nan"), 0},
        {str("--3"), 0},
        {str("9223372036854775807"), kMax},
        {str("9223372036854775808"), kMax},
        {str("99999999999999999999999999"), kMax},
        {str("-9223372036854775808"), kMin},
        {str("-9223372036854775809"), kMin},
        {str("-99999999999999999999999999"), kMin},
        {num(1e300), kMax},
        {num(-1e300), kMin},
        {num(9223372036854775808.0), kMax},
        {num(-9223372036854775808.0), kMin},
        {num(9.2233720368547748e18), 9223372036854774784},
        {num(kInf), kMax},
        {num(-kInf), kMin},
        {num(kNaN), std::nullopt},
        {Value(), std::nullopt},
        {Value::null(), std::nullopt},
        {arr({num(1)}), std::nullopt},
        {dict(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.description());
        EXPECT_EQ(AdNetFlexValueReader::integerWithValue(c.value, kDefault),
                  c.expected.value_or(kDefault));
    }
}

// A string is true when, after whitespace, one sign and leading zeros, its first character is y,
// Y, t, T or a digit 1 to 9; anything else, "on" and all-zero strings included, is false. Numbers
// are true when non-zero, infinity included, and NaN falls to the default.
TEST(FlexBoolReader, NumbersAndLeadingCharactersOfStrings) {
    struct Case {
        Value value;
        std::optional<bool> expected; // none: the default
    };
    const std::vector<Case> cases = {
        {str("yes"), true},
        {str("Yes"), true},
        {str("YES"), true},
        {str("true"), true},
        {str("T"), true},
        {str("  +0007"), true},
        {str("-y"), true},
        {str("9 lives"), true},
        {str("no"), false},
        {str("false"), false},
        {str("0"), false},
        {str("-000"), false},
        {str("0.5"), false}, // the first character after the zeros is "."
        {str(""), false},
        {str("   "), false},
        {str("+-1"), false},
        {str("on"), false},
        {num(1), true},
        {num(-0.25), true},
        {num(kInf), true},
        {num(0), false},
        {Value::boolean(true), true},
        {Value::boolean(false), false},
        {num(kNaN), std::nullopt},
        {Value(), std::nullopt},
        {Value::null(), std::nullopt},
        {arr({num(1)}), std::nullopt},
        {dict(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.description());
        // Each case runs with both defaults, so a fixed answer shows the default was not used.
        for (bool defaultValue : {false, true}) {
            EXPECT_EQ(AdNetFlexValueReader::boolWithValue(c.value, defaultValue),
                      c.expected.value_or(defaultValue));
        }
    }
}

// Only the exact lowercase codes l, i, o and io are recognised. Anything else, whether "IO", a
// padded " io", an empty string, a number or an array, is replaced by the default code, read the
// same way. So "IO" with default "l" is linear, and "" with default "o" is ease-out.
TEST(FlexCodeReaders, TimingFunctionsByExactCodeElseTheDefaultCode) {
    const auto linear = TimingFunction::linear();
    const auto easeIn = TimingFunction::easeIn();
    const auto easeOut = TimingFunction::easeOut();
    const auto easeInOut = TimingFunction::easeInEaseOut();
    struct Case {
        Value value;
        std::string_view defaultCode;
        std::shared_ptr<const TimingFunction> expected;
    };
    const std::vector<Case> cases = {
        {str("l"), "io", linear},
        {str("i"), "l", easeIn},
        {str("o"), "l", easeOut},
        {str("io"), "l", easeInOut},
        {str("IO"), "l", linear},
        {str("ease"), "l", linear},
        {str(" io"), "l", linear},
        {str(""), "o", easeOut},
        {Value(), "i", easeIn},
        {num(1), "io", easeInOut},
        {arr({str("io")}), "l", linear},
        {str("zz"), "zz", linear}, // a default that is no code either: linear, never null
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.description() + " default " + std::string(c.defaultCode));
        EXPECT_EQ(AdNetFlexValueReader::timingFunctionWithValue(c.value, c.defaultCode),
                  c.expected);
    }
}

// The same scheme for fill modes: r, f, b and fb must match exactly. "bf" and "F" fall to the
// default "r", null and absent values take their default code, and an unknown default code ends at
// Removed.
TEST(FlexCodeReaders, FillModesByExactCodeElseTheDefaultCode) {
    struct Case {
        Value value;
        std::string_view defaultCode;
        FillMode expected;
    };
    const std::vector<Case> cases = {
        {str("r"), "fb", FillMode::Removed},       {str("f"), "r", FillMode::Forwards},
        {str("b"), "r", FillMode::Backwards},      {str("fb"), "r", FillMode::Both},
        {str("bf"), "r", FillMode::Removed},       {str("F"), "r", FillMode::Removed},
        {num(1), "r", FillMode::Removed},          {Value(), "f", FillMode::Forwards},
        {Value::null(), "b", FillMode::Backwards}, {str("x"), "q", FillMode::Removed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.description() + " default " + std::string(c.defaultCode));
        EXPECT_EQ(AdNetFlexValueReader::fillModeWithValue(c.value, c.defaultCode), c.expected);
    }
}

// Only the uppercase codes F, R, P, S, AT and T3 have defaults. F runs 0 to 1, rect, point and
// size are zero, and the transforms are identity; any other code, lowercase "f" and "" included,
// gives an empty AnimationValue.
TEST(FlexTypedValues, DefaultProvidersByValueType) {
    struct Case {
        std::string_view type;
        AnimationValue from, to;
    };
    const std::vector<Case> cases = {
        {"F", 0.0f, 1.0f},
        {"R", Rect(), Rect()},
        {"P", Point{}, Point{}},
        {"S", Size{}, Size{}},
        {"AT", AffineTransform::identity(), AffineTransform::identity()},
        {"T3", Transform3D::identity(), Transform3D::identity()},
        {"X", AnimationValue{}, AnimationValue{}},
        {"f", AnimationValue{}, AnimationValue{}},
        {"", AnimationValue{}, AnimationValue{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type));
        EXPECT_EQ(AdNetFlexValueReader::defaultAnimationFromValueWithValueType(c.type), c.from);
        EXPECT_EQ(AdNetFlexValueReader::defaultAnimationToValueWithValueType(c.type), c.to);
    }
}

// A provider that records the codes it is asked for and answers with a point for every code:
// the wrong kind for everything but "P".
std::vector<std::string> askedCodes;
// Appends to askedCodes before answering, so the last check can see whether it was called for an
// unknown code.
AnimationValue pointProvider(std::string_view type) {
    askedCodes.emplace_back(type);
    return Point{3, 4};
}

// valueOfType reads the value as its type and, when that fails, asks the provider for a default. A
// one-element point array with the "to" provider thus gives Point{0, 0}, and a float given as an
// array gives "to"'s 1. Unknown or lowercase types give an empty value, and pointProvider's point
// is kept only for "P".
TEST(FlexTypedValues, ReadsTheValueOfItsTypeWithTheProvidersDefault) {
    // Pointers to the two default functions, used here as providers.
    const auto from = &AdNetFlexValueReader::defaultAnimationFromValueWithValueType;
    const auto to = &AdNetFlexValueReader::defaultAnimationToValueWithValueType;
    std::vector<Value> sixteen(16, num(2));
    Transform3D twos{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    struct Case {
        std::string_view type;
        Value value;
        AdNetFlexValueReader::DefaultValueProvider provider;
        AnimationValue expected;
    };
    const std::vector<Case> cases = {
        {"P", arr({num(5)}), to, Point{0, 0}},
        {"P", arr({num(5), str("6")}), to, Point{5, 6}},
        {"F", Value(), from, 0.0f},
        {"F", Value(), to, 1.0f},
        {"F", arr({num(0.5)}), to, 1.0f},
        {"F", str("0.5"), from, 0.5f},
        {"F", num(kInf), from, L},
        {"R", arr({num(1), num(2), num(3), num(4)}), from, Rect(1, 2, 3, 4)},
        {"R", arr({num(1), num(2), num(3)}), from, Rect()},
        {"S", arr({num(3), num(4)}), to, Size{3, 4}},
        {"AT", Value(), to, AffineTransform::identity()},
        {"AT", arr({num(1), num(2), num(3), num(4), num(5), num(6)}), to,
         AffineTransform{1, 2, 3, 4, 5, 6}},
        {"T3", arr(sixteen), from, twos},
        {"T3", arr(std::vector<Value>(15, num(2))), from, Transform3D::identity()},
        {"X", num(1), to, AnimationValue{}},
        {"p", arr({num(1), num(2)}), to, AnimationValue{}},
        // No provider, or one answering with the wrong kind: the kind's own zero.
        {"R", Value(), nullptr, Rect()},
        {"F", dict(), nullptr, 0.0f},
        {"F", Value(), pointProvider, 0.0f},
        {"T3", Value(), pointProvider, Transform3D::identity()},
        {"P", Value(), pointProvider, Point{3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value.description());
        EXPECT_EQ(AdNetFlexValueReader::valueOfType(c.type, c.value, c.provider), c.expected);
    }

    // Clears what the table's calls recorded, so only this call's codes are compared.
    askedCodes.clear();
    EXPECT_EQ(AdNetFlexValueReader::valueOfType("X", num(1), pointProvider), AnimationValue{});
    EXPECT_EQ(askedCodes, std::vector<std::string>{"X"})
        << "the provider is asked even for an unknown code";
}

} // namespace
} // namespace zindle::test
