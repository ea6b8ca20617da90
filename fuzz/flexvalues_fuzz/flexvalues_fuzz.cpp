// flexvalues_fuzz: parses arbitrary bytes as JSON and hands the value, and every value nested
// in it (to a bounded depth and count), to each reader of flex ad markup values.
// - Every float that comes out is finite and within the number limit; array readers give all
//   elements' float values or the whole default.
// - Integers from numbers are their truncation where that fits; codes give a timing function
//   and a fill mode of the table; typed values hold the kind of their type code.
// - A string made only of digits, signs, points, exponent letters and white space reads as the
//   C library's strtod reads it in the "C" locale (then bounded).
// Any crash, sanitizer report or mismatch aborts.
//
// Run from the project folder as README.md shows (Fuzzing): inputs up to 4096 bytes, the
// seeds of fuzz/flexvalues_fuzz/corpus, new inputs kept in build/fuzz/corpus/flexvalues_fuzz.

#include "adclient/render/AdNetFlexValueReader.h"
#include "json/JSONDeserializer.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zindle::AdNetFlexValueReader;
using zindle::AnimationValue;
using zindle::Value;

[[noreturn]] void fault(const char* what, const Value& value) {
    std::fprintf(stderr, "flexvalues_fuzz: %s: %.300s\n", what, value.description().c_str());
    std::abort();
}

void checkFloat(float f, const Value& value) {
    if (!std::isfinite(f) || std::fabs(f) > AdNetFlexValueReader::kNumberLimit) {
        fault("float out of bounds", value);
    }
}

// The float an element reads as on its own, or none.
std::optional<float> elementFloat(const Value& element) {
    if (!element.isNumber() && !element.isString()) {
        return std::nullopt;
    }
    if (element.isNumber() && std::isnan(element.doubleValue())) {
        return std::nullopt;
    }
    return AdNetFlexValueReader::floatWithValue(element, 0);
}

// What an array reader of n elements must give: the elements' floats, or none (the default).
std::optional<std::vector<float>> expectedFloats(const Value& value, size_t n) {
    if (!value.isArray() || value.size() < n) {
        return std::nullopt;
    }
    std::vector<float> floats;
    for (size_t i = 0; i < n; ++i) {
        auto f = elementFloat(value.at(i));
        if (!f) {
            return std::nullopt;
        }
        floats.push_back(*f);
    }
    return floats;
}

// A default no reader gives from markup: NaN in every field.
constexpr float kMark = std::numeric_limits<float>::quiet_NaN();

void checkArray(const std::vector<float>& got, const Value& value, size_t n) {
    const auto expected = expectedFloats(value, n);
    for (size_t i = 0; i < n; ++i) {
        if (expected) {
            checkFloat(got[i], value);
            if (got[i] != (*expected)[i]) {
                fault("array element differs from its float value", value);
            }
        } else if (!std::isnan(got[i])) {
            fault("array reader gave a partial result", value);
        }
    }
}

void checkArrayReaders(const Value& v) {
    const zindle::Rect r =
        AdNetFlexValueReader::rectWithValue(v, zindle::Rect(kMark, kMark, kMark, kMark));
    checkArray({r.x(), r.y(), r.width(), r.height()}, v, 4);
    const zindle::Point p = AdNetFlexValueReader::pointWithValue(v, {kMark, kMark});
    checkArray({p.x, p.y}, v, 2);
    const zindle::Size s = AdNetFlexValueReader::sizeWithValue(v, {kMark, kMark});
    checkArray({s.width, s.height}, v, 2);
    const auto c = AdNetFlexValueReader::colorWithValue(v, std::nullopt);
    if (c) {
        checkArray({c->r, c->g, c->b, c->a}, v, 4);
    } else if (expectedFloats(v, 4)) {
        fault("colour missing", v);
    }
    const zindle::AffineTransform a = AdNetFlexValueReader::affineTransformWithValue(
        v, {kMark, kMark, kMark, kMark, kMark, kMark});
    checkArray({a.a, a.b, a.c, a.d, a.tx, a.ty}, v, 6);
    zindle::Transform3D mark;
    for (float* f :
         {&mark.m11, &mark.m12, &mark.m13, &mark.m14, &mark.m21, &mark.m22, &mark.m23, &mark.m24,
          &mark.m31, &mark.m32, &mark.m33, &mark.m34, &mark.m41, &mark.m42, &mark.m43, &mark.m44}) {
        *f = kMark;
    }
    const zindle::Transform3D t = AdNetFlexValueReader::transform3DWithValue(v, mark);
    checkArray({t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24, t.m31, t.m32, t.m33, t.m34,
                t.m41, t.m42, t.m43, t.m44},
               v, 16);
}

void checkScalarReaders(const Value& v) {
    const float f = AdNetFlexValueReader::floatWithValue(v, 0.5f);
    checkFloat(f, v);

    const int64_t i = AdNetFlexValueReader::integerWithValue(v, 7);
    if (v.isNumber()) {
        const double d = v.doubleValue();
        if (std::isfinite(d) && std::fabs(d) < 9.0e18 && i != static_cast<int64_t>(d)) {
            fault("integer is not the truncated number", v);
        }
    } else if (!v.isString() && i != 7) {
        fault("integer of an unreadable value is not the default", v);
    }
    if (!v.isNumber() && !v.isString() && AdNetFlexValueReader::boolWithValue(v, true) != true) {
        fault("bool of an unreadable value is not the default", v);
    }

    // The scanner against the C library, on texts both read the same way.
    if (v.isString() && v.size() < 4096) {
        const std::string text = v.str();
        if (text.find_first_not_of(" \t\n\v\f\r0123456789+-.eE") == std::string::npos) {
            static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
            const double reference = strtod_l(text.c_str(), nullptr, c);
            const float bounded =
                std::isnan(reference)
                    ? 0.5f
                    : static_cast<float>(
                          std::fmax(-AdNetFlexValueReader::kNumberLimit,
                                    std::fmin(AdNetFlexValueReader::kNumberLimit, reference)));
            if (f != bounded) {
                fault("scanned number differs from strtod", v);
            }
        }
    }
}

void checkCodeReaders(const Value& v) {
    if (!AdNetFlexValueReader::timingFunctionWithValue(v, "l")) {
        fault("no timing function", v);
    }
    const auto mode = AdNetFlexValueReader::fillModeWithValue(v, "r");
    if (mode != zindle::FillMode::Removed && mode != zindle::FillMode::Forwards &&
        mode != zindle::FillMode::Backwards && mode != zindle::FillMode::Both) {
        fault("fill mode out of the table", v);
    }
    const std::string_view own = v.string();
    for (std::string_view type :
         {std::string_view("F"), std::string_view("R"), std::string_view("P"),
          std::string_view("S"), std::string_view("AT"), std::string_view("T3"), own}) {
        for (auto provider : {&AdNetFlexValueReader::defaultAnimationFromValueWithValueType,
                              &AdNetFlexValueReader::defaultAnimationToValueWithValueType}) {
            const AnimationValue boxed = AdNetFlexValueReader::valueOfType(type, v, provider);
            const bool known = type == "F" || type == "R" || type == "P" || type == "S" ||
                               type == "AT" || type == "T3";
            if (known != zindle::hasValue(boxed)) {
                fault("typed value of the wrong presence", v);
            }
            if (type == "F" && !std::holds_alternative<float>(boxed)) {
                fault("typed float is no float", v);
            }
        }
    }
}

void checkAll(const Value& v, int depth, int& budget) {
    if (--budget < 0) {
        return;
    }
    checkArrayReaders(v);
    checkScalarReaders(v);
    checkCodeReaders(v);
    if (depth >= 6) {
        return;
    }
    if (v.isArray()) {
        for (size_t i = 0; i < v.size() && budget > 0; ++i) {
            checkAll(v.at(i), depth + 1, budget);
        }
    } else if (v.isDictionary()) {
        for (size_t i = 0; i < v.size() && budget > 0; ++i) {
            checkAll(v.valueAt(i), depth + 1, budget);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Value value = zindle::JSONDeserializer::deserializer()->deserialize(bytes);
    int budget = 256;
    checkAll(value, 0, budget);
    // The raw bytes as one string: the scanner on texts that are no JSON.
    int once = 1;
    checkAll(Value::string(bytes), 0, once);
    return 0;
}
