/*
 * Reads the typed values of flex ad markup out of loosely typed Values. Numbers may come as
 * numbers or as decimal strings, geometry as arrays of them, and timing functions and fill modes
 * as short codes. Each reader falls back to the caller's default when the value has the wrong
 * kind, too few elements or an element without a number, so a read never fails. Floats are held
 * within kNumberLimit with NaN counting as absent, and integers saturate at the int64 range.
 * valueOfType dispatches on an animation value type code and takes its default from a provider,
 * such as the from and to defaults at the end.
 */
#include "adclient/render/AdNetFlexValueReader.h"

#include "json/DecimalNumber.h"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

namespace zindle {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

size_t skipSpace(std::string_view text, size_t i) {
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    return i;
}

// The decimal integer at the start of a text: white space, an optional sign, digits; whatever
// follows (a decimal point, an exponent) is ignored. No digits give 0; too many saturate.
int64_t scanLeadingInteger(std::string_view text) {
    const size_t n = text.size();
    size_t i = skipSpace(text, 0);
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Only a negative number may reach 2^63, since -2^63 fits an int64 but +2^63 does not.
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    uint64_t magnitude = 0;
    for (; i < n && isDigit(text[i]); ++i) {
        const auto digit = static_cast<uint64_t>(text[i] - '0');
        // Once magnitude times ten plus the digit would pass the limit, magnitude sticks at the
        // limit instead of overflowing: "99999999999999999999" gives 2^63 - 1.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (!negative) {
        return static_cast<int64_t>(magnitude);
    }
    // 2^63 cannot be negated as an int64, so it maps straight to the minimum:
    // "-9223372036854775808" gives INT64_MIN.
    return magnitude == uint64_t(1) << 63 ? std::numeric_limits<int64_t>::min()
                                          : -static_cast<int64_t>(magnitude);
}

// A number as markup may use it: NaN is none; the rest is held within the number limit.
std::optional<float> boundedFloat(double d) {
    if (std::isnan(d)) {
        return std::nullopt;
    }
    constexpr double limit = AdNetFlexValueReader::kNumberLimit;
    // Infinities are held to the limit too: +inf gives kNumberLimit and -inf its negative.
    if (d > limit) {
        return AdNetFlexValueReader::kNumberLimit;
    }
    if (d < -limit) {
        return -AdNetFlexValueReader::kNumberLimit;
    }
    return static_cast<float>(d);
}

// The float value of one markup element: numbers and strings have one, other kinds none.
std::optional<float> floatValueOf(const Value& element) {
    if (element.isNumber()) {
        return boundedFloat(element.doubleValue());
    }
    if (element.isString()) {
        // The string's reading is bounded like any number, and a NaN result counts as none.
        return boundedFloat(DecimalNumber::read(element.string()));
    }
    return std::nullopt;
}

// The float values of the first N elements of an array; none unless all N have one.
template <size_t N> std::optional<std::array<float, N>> floatsOf(const Value& value) {
    // Elements beyond N are ignored, and one unreadable element among the first N drops the whole
    // value: [1, "2", 3, 4] reads as four floats, [1, [2], 3, 4] as none.
    if (!value.isArray() || value.size() < N) {
        return std::nullopt;
    }
    std::array<float, N> floats{};
    for (size_t i = 0; i < N; ++i) {
        const auto f = floatValueOf(value.at(i));
        if (!f) {
            return std::nullopt;
        }
        floats[i] = *f;
    }
    return floats;
}

std::shared_ptr<const TimingFunction> timingFunctionForCode(std::string_view code) {
    if (code == "l") {
        return TimingFunction::linear();
    }
    if (code == "i") {
        return TimingFunction::easeIn();
    }
    if (code == "o") {
        return TimingFunction::easeOut();
    }
    if (code == "io") {
        return TimingFunction::easeInEaseOut();
    }
    // An unknown code gives null so the caller can try its default code.
    return nullptr;
}

std::optional<FillMode> fillModeForCode(std::string_view code) {
    if (code == "r") {
        return FillMode::Removed;
    }
    if (code == "f") {
        return FillMode::Forwards;
    }
    if (code == "b") {
        return FillMode::Backwards;
    }
    if (code == "fb") {
        return FillMode::Both;
    }
    // An unknown code gives none so the caller can try its default code.
    return std::nullopt;
}

// The record a boxed default holds, or the kind's own zero (identity for transforms).
template <class T> T unboxed(const AnimationValue& boxed) {
    // A default of another kind, or an empty one from a missing provider, falls back to T{} and
    // throws nothing.
    const T* held = std::get_if<T>(&boxed);
    return held ? *held : T{};
}

// The defaults shared by the "from" and "to" providers, with the float default given.
AnimationValue defaultAnimationValue(std::string_view valueType, float floatDefault) {
    if (valueType == "F") {
        return floatDefault;
    }
    if (valueType == "R") {
        return Rect();
    }
    if (valueType == "P") {
        return Point{};
    }
    if (valueType == "S") {
        return Size{};
    }
    if (valueType == "AT") {
        return AffineTransform::identity();
    }
    if (valueType == "T3") {
        return Transform3D::identity();
    }
    // An unknown type code gives an empty AnimationValue.
    return {};
}

} // namespace

Rect AdNetFlexValueReader::rectWithValue(const Value& value, Rect defaultValue) {
    const auto f = floatsOf<4>(value);
    // The four floats go to Rect's constructor in the order the array lists them.
    return f ? Rect((*f)[0], (*f)[1], (*f)[2], (*f)[3]) : defaultValue;
}

Point AdNetFlexValueReader::pointWithValue(const Value& value, Point defaultValue) {
    const auto f = floatsOf<2>(value);
    return f ? Point{(*f)[0], (*f)[1]} : defaultValue;
}

Size AdNetFlexValueReader::sizeWithValue(const Value& value, Size defaultValue) {
    const auto f = floatsOf<2>(value);
    return f ? Size{(*f)[0], (*f)[1]} : defaultValue;
}

std::optional<Color> AdNetFlexValueReader::colorWithValue(const Value& value,
                                                          std::optional<Color> defaultValue) {
    const auto f = floatsOf<4>(value);
    // The default may itself be none, so an unreadable color can stay unset.
    return f ? std::optional<Color>(Color::rgba((*f)[0], (*f)[1], (*f)[2], (*f)[3])) : defaultValue;
}

AffineTransform AdNetFlexValueReader::affineTransformWithValue(const Value& value,
                                                               AffineTransform defaultValue) {
    const auto f = floatsOf<6>(value);
    if (!f) {
        return defaultValue;
    }
    const auto& m = *f;
    // Six elements, passed on in the order the array lists them.
    return AffineTransform{m[0], m[1], m[2], m[3], m[4], m[5]};
}

Transform3D AdNetFlexValueReader::transform3DWithValue(const Value& value,
                                                       Transform3D defaultValue) {
    const auto f = floatsOf<16>(value);
    if (!f) {
        return defaultValue;
    }
    const auto& m = *f;
    // Sixteen elements, passed on in the order the array lists them.
    return Transform3D{m[0], m[1], m[2],  m[3],  m[4],  m[5],  m[6],  m[7],
                       m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]};
}

float AdNetFlexValueReader::floatWithValue(const Value& value, float defaultValue) {
    return floatValueOf(value).value_or(defaultValue);
}

int64_t AdNetFlexValueReader::integerWithValue(const Value& value, int64_t defaultValue) {
    if (value.isString()) {
        // Strings use the leading-integer scan and never fall back to the default: "abc" gives 0,
        // "12.9" gives 12, " -7px" gives -7.
        return scanLeadingInteger(value.string());
    }
    if (!value.isNumber()) {
        return defaultValue;
    }
    const double d = value.doubleValue();
    // 2^63 is exact in a double; everything strictly between -2^63 - 1 and 2^63 truncates to
    // a value of the range.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // NaN has no integer, so the default stands.
    if (std::isnan(d)) {
        return defaultValue;
    }
    // Example: 1e19 gives INT64_MAX and -1e19 INT64_MIN; 3.99 truncates to 3 and -3.99 to -3.
    if (d >= kTwoTo63) {
        return std::numeric_limits<int64_t>::max();
    }
    if (d <= -kTwoTo63) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(d);
}

bool AdNetFlexValueReader::boolWithValue(const Value& value, bool defaultValue) {
    if (value.isNumber()) {
        const double d = value.doubleValue();
        // Any non-zero number is true, negatives and 0.5 included; NaN keeps the default.
        return std::isnan(d) ? defaultValue : d != 0;
    }
    if (!value.isString()) {
        return defaultValue;
    }
    const std::string_view text = value.string();
    // After white space, an optional sign and any leading zeros, a first character Y, y, T, t or 1
    // to 9 means true and anything else, or nothing, false; a string never falls back to the
    // default. Example: "yes" and "007" are true, while "", "-0", "no" and " 0.5" are false, the
    // last because '.' follows the zero.
    size_t i = skipSpace(text, 0);
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    while (i < text.size() && text[i] == '0') {
        ++i;
    }
    if (i == text.size()) {
        return false;
    }
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::shared_ptr<const TimingFunction>
AdNetFlexValueReader::timingFunctionWithValue(const Value& value, std::string_view defaultValue) {
    // A non-string or unknown code falls to the default code, and an unknown default code to
    // linear.
    if (value.isString()) {
        if (auto function = timingFunctionForCode(value.string())) {
            return function;
        }
    }
    if (auto function = timingFunctionForCode(defaultValue)) {
        return function;
    }
    return TimingFunction::linear();
}

FillMode AdNetFlexValueReader::fillModeWithValue(const Value& value,
                                                 std::string_view defaultValue) {
    // A non-string or unknown code falls to the default code, and an unknown default code to
    // Removed.
    if (value.isString()) {
        if (const auto mode = fillModeForCode(value.string())) {
            return *mode;
        }
    }
    return fillModeForCode(defaultValue).value_or(FillMode::Removed);
}

AnimationValue AdNetFlexValueReader::valueOfType(std::string_view valueType, const Value& value,
                                                 DefaultValueProvider defaultValueProvider) {
    // The provider is asked even for a code that turns out unknown.
    const AnimationValue boxedDefault =
        defaultValueProvider ? defaultValueProvider(valueType) : AnimationValue{};
    // Each known code unboxes the provider's default as its own kind; without a provider every
    // kind takes its zero, 0 for "F".
    if (valueType == "F") {
        return floatWithValue(value, unboxed<float>(boxedDefault));
    }
    if (valueType == "R") {
        return rectWithValue(value, unboxed<Rect>(boxedDefault));
    }
    if (valueType == "P") {
        return pointWithValue(value, unboxed<Point>(boxedDefault));
    }
    if (valueType == "S") {
        return sizeWithValue(value, unboxed<Size>(boxedDefault));
    }
    if (valueType == "AT") {
        return affineTransformWithValue(value, unboxed<AffineTransform>(boxedDefault));
    }
    if (valueType == "T3") {
        return transform3DWithValue(value, unboxed<Transform3D>(boxedDefault));
    }
    // Unknown type codes give an empty value, whatever the provider returned.
    return {};
}

AnimationValue
AdNetFlexValueReader::defaultAnimationFromValueWithValueType(std::string_view valueType) {
    // From defaults give floats 0 and to defaults give them 1, so with these providers a float
    // animation whose two ends are unreadable runs from 0 to 1; the other kinds default alike at
    // both ends.
    return defaultAnimationValue(valueType, 0.0f);
}

AnimationValue
AdNetFlexValueReader::defaultAnimationToValueWithValueType(std::string_view valueType) {
    return defaultAnimationValue(valueType, 1.0f);
}

} // namespace zindle
