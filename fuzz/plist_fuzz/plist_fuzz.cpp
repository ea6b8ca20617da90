// plist_fuzz: feeds arbitrary bytes to PropertyList::parse. A refusal must say why. Every
// value that parses is written with PropertyList::serialize and read back: it must come back
// the same, type by type (integers stay integers, booleans stay booleans, nan stays nan),
// and writing it again must give the same text. Any crash, sanitizer report or mismatch
// aborts.
//
// Run from the project folder as README.md shows (Fuzzing): inputs up to 4096 bytes, the
// seeds of fuzz/plist_fuzz/corpus, new inputs kept in build/fuzz/corpus/plist_fuzz.

#include "platform/foundation/PropertyList.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fault(const char* what, std::string_view detail) {
    std::fprintf(stderr, "plist_fuzz: %s: %.300s\n", what, std::string(detail).c_str());
    std::abort();
}

bool sameNumber(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b);
    }
    // -0 and 0 are both written as they are, so the sign must survive too.
    return a == b && std::signbit(a) == std::signbit(b);
}

// Equality that also tells integers from other numbers, keeps key order, and takes nan
// for nan.
bool same(const zindle::Value& a, const zindle::Value& b) {
    if (a.type() != b.type()) {
        return false;
    }
    switch (a.type()) {
    case zindle::Value::Type::Number:
        return a.isBool() == b.isBool() && a.isInteger() == b.isInteger() &&
               sameNumber(a.doubleValue(), b.doubleValue());
    case zindle::Value::Type::Date:
        return sameNumber(a.dateValue(), b.dateValue());
    case zindle::Value::Type::String:
        return a.string() == b.string();
    case zindle::Value::Type::Data:
        return a.bytes().size() == b.bytes().size() &&
               std::memcmp(a.bytes().data(), b.bytes().data(), a.bytes().size()) == 0;
    case zindle::Value::Type::Array:
    case zindle::Value::Type::Dictionary:
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t i = 0; i < a.size(); ++i) {
            if (a.isDictionary() ? a.keyAt(i) != b.keyAt(i) || !same(a.valueAt(i), b.valueAt(i))
                                 : !same(a.at(i), b.at(i))) {
                return false;
            }
        }
        return true;
    default:
        return true;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    zindle::Value value = zindle::PropertyList::parse(bytes, &error);
    if (value.isNone()) {
        if (error.empty()) {
            fault("refused without an error", bytes);
        }
        return 0;
    }

    std::string text = zindle::PropertyList::serialize(value);
    std::string againError;
    zindle::Value again = zindle::PropertyList::parse(text, &againError);
    if (again.isNone()) {
        fault(("written text does not parse (" + againError + ")").c_str(), text);
    }
    if (!same(again, value)) {
        fault("written text reads back differently", text);
    }
    if (zindle::PropertyList::serialize(again) != text) {
        fault("text changed on the second write", text);
    }
    return 0;
}
