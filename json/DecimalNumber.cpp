#include "json/DecimalNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace zindle {

namespace {

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

inline bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Slow path: the significant digits and a decimal exponent rewritten as "DDDDe-NN", a form
// std::from_chars reads exactly.
double readCanonical(const char* digits, const char* end, int64_t exponent, bool negative) {
    std::string text;
    int64_t fractionDigits = 0;
    bool inFraction = false;
    bool leading = true;
    for (const char* p = digits; p < end; ++p) {
        if (*p == '.') {
            inFraction = true;
            continue;
        }
        if (inFraction) {
            ++fractionDigits;
        }
        if (leading && *p == '0') {
            continue;
        }
        leading = false;
        text += *p;
    }
    if (text.empty()) {
        return negative ? -0.0 : 0.0;
    }
    int64_t e = exponent - fractionDigits;
    int64_t magnitude = e + static_cast<int64_t>(text.size()); // value is below 10^magnitude
    if (magnitude > 400) {
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    if (magnitude < -400) {
        return negative ? -0.0 : 0.0;
    }
    text += 'e';
    text += std::to_string(e);
    double value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

inline bool isRunCharacter(char c) {
    return isDigit(c) || c == '.' || c == '-' || c == 'e' || c == 'E';
}

inline bool allDigits(const char* p) {
    return DecimalNumber::isEightDigits(p);
}

inline uint64_t eightDigits(const char* p) {
    return DecimalNumber::eightDigits(p);
}

// The correctly rounded value of mantissa * 10^e when a quick way gives it; false otherwise.
inline bool quickValue(uint64_t mantissa, int64_t e, double& value) {
    if (mantissa <= (uint64_t(1) << 53) && e >= -22 && e <= 22) {
        value = static_cast<double>(mantissa);
        value = e < 0 ? value / kPowersOfTen[-e] : value * kPowersOfTen[e];
        return true;
    }
#if defined(__x86_64__) || defined(__i386__)
    // Up to 19 digits and a small exponent: the value in 80-bit extended precision (the
    // mantissa and 10^27 are exact there; a negative exponent multiplies by the rounded
    // reciprocal, so the result is off by at most two units in its last place), then rounded
    // to double. That second rounding is exact unless the extended result lies within a few
    // units of a midpoint between two doubles; those rare values take the slow path.
    if (e >= -27 && e <= 27) {
        static_assert(sizeof(long double) >= 10);
        static constexpr long double kExtendedPowers[] = {
            1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
            1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
            1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
        static constexpr long double kExtendedReciprocals[] = {
            1e-0L,  1e-1L,  1e-2L,  1e-3L,  1e-4L,  1e-5L,  1e-6L,  1e-7L,  1e-8L,  1e-9L,
            1e-10L, 1e-11L, 1e-12L, 1e-13L, 1e-14L, 1e-15L, 1e-16L, 1e-17L, 1e-18L, 1e-19L,
            1e-20L, 1e-21L, 1e-22L, 1e-23L, 1e-24L, 1e-25L, 1e-26L, 1e-27L};
        long double extended = static_cast<long double>(mantissa);
        extended *= e < 0 ? kExtendedReciprocals[-e] : kExtendedPowers[e];
        uint64_t significand;
        std::memcpy(&significand, &extended, sizeof significand);
        uint64_t low = significand & 0x7FF; // the bits below a double's 53
        if (low < 0x400 - 4 || low > 0x400 + 4) {
            value = static_cast<double>(extended);
            return true;
        }
    }
#endif
    return false;
}

// Reads the number at cursor and moves cursor past it. textForm: leading white space and
// plus signs count (as a text field reads them); otherwise only the characters of a number
// run do ("0123456789eE-.").
double readNumber(const char*& cursor, const char* end, bool textForm) {
    const char* p = cursor;
    {
        // The common form first: [-]digits[.digits], at most 19 digits, no exponent.
        const char* q = p;
        bool minus = q < end && *q == '-';
        q += minus;
        const char* first = q;
        uint64_t m = 0;
        while (q < end && isDigit(*q)) {
            m = m * 10 + static_cast<unsigned>(*q++ - '0');
        }
        ptrdiff_t integerCount = q - first;
        ptrdiff_t fractionCount = 0;
        if (integerCount > 0 && q < end && *q == '.') {
            const char* fraction = ++q;
            if (end - q >= 8 && allDigits(q)) {
                m = m * 100000000 + eightDigits(q);
                q += 8;
            }
            while (q < end && isDigit(*q)) {
                m = m * 10 + static_cast<unsigned>(*q++ - '0');
            }
            fractionCount = q - fraction;
            if (fractionCount == 0) {
                q = first; // "1." is left to the general reading
            }
        }
        double value;
        if (integerCount > 0 && q > first && integerCount + fractionCount <= 19 &&
            (q >= end || (*q != 'e' && *q != 'E')) && quickValue(m, -fractionCount, value)) {
            cursor = q;
            return minus ? -value : value;
        }
    }
    if (textForm) {
        while (p < end && isSpace(*p)) {
            ++p;
        }
    }
    bool negative = false;
    if (p < end && (*p == '-' || (textForm && *p == '+'))) {
        negative = *p == '-';
        ++p;
    }
    const char* digits = p;
    uint64_t mantissa = 0;
    int significant = 0;  // digits kept in mantissa (after leading zeros)
    int64_t exponent = 0; // decimal exponent of mantissa's last digit
    bool truncated = false;
    // One run of digits: those before the first non-zero one, then eight at a time while
    // they fit in 19 significant digits, then one at a time. Digits past 19 only scale
    // (integer part) or are dropped (fraction), noting that the value was cut.
    auto digitRun = [&](bool fraction) {
        const char* first = p;
        auto one = [&] {
            unsigned d = static_cast<unsigned>(*p - '0');
            if (significant < 19) {
                mantissa = mantissa * 10 + d;
                significant += mantissa != 0;
                exponent -= fraction;
            } else {
                exponent += !fraction;
                truncated |= d != 0;
            }
            ++p;
        };
        while (significant == 0 && p < end && isDigit(*p)) {
            one();
        }
        while (significant <= 11 && end - p >= 8 && allDigits(p)) {
            mantissa = mantissa * 100000000 + eightDigits(p);
            significant += 8;
            exponent -= fraction ? 8 : 0;
            p += 8;
        }
        while (p < end && isDigit(*p)) {
            one();
        }
        return static_cast<int>(std::min<ptrdiff_t>(p - first, 1 << 30));
    };
    const int integerDigits = digitRun(false);
    int fractionDigits = 0;
    bool plainFraction = true;
    if (p < end && *p == '.') {
        ++p;
        fractionDigits = digitRun(true);
        plainFraction = integerDigits > 0 && fractionDigits > 0;
    }
    if (integerDigits == 0 && fractionDigits == 0) {
        return 0; // no number at the start (the cursor stays)
    }
    const char* mantissaEnd = p;
    int64_t writtenExponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        bool negativeExponent = false;
        if (q < end && (*q == '-' || (textForm && *q == '+'))) {
            negativeExponent = *q == '-';
            ++q;
        }
        if (q < end && isDigit(*q)) {
            for (; q < end && isDigit(*q); ++q) {
                if (writtenExponent < 100000000) {
                    writtenExponent = writtenExponent * 10 + (*q - '0');
                }
            }
            if (negativeExponent) {
                writtenExponent = -writtenExponent;
            }
            p = q;
        }
    }
    cursor = p;
    if (mantissa == 0 && !truncated) {
        return negative ? -0.0 : 0.0;
    }
    int64_t e = exponent + writtenExponent;
    double quick;
    if (!truncated && quickValue(mantissa, e, quick)) {
        return negative ? -quick : quick;
    }
    if (plainFraction && writtenExponent > -100000000 && writtenExponent < 100000000) {
        // digits[.digits][e[-]digits]: a form std::from_chars reads as it stands.
        double value = 0;
        auto result = std::from_chars(digits, p, value);
        if (result.ec == std::errc() && result.ptr == p) {
            return negative ? -value : value;
        }
    }
    return readCanonical(digits, mantissaEnd, writtenExponent, negative);
}

} // namespace

double DecimalNumber::read(const char* text, size_t length) {
    const char* cursor = text;
    return readNumber(cursor, text + length, true);
}

bool DecimalNumber::quickValue(uint64_t mantissa, int64_t exponent, double& value) {
    return zindle::quickValue(mantissa, exponent, value);
}

double DecimalNumber::readRun(const char*& p, const char* end) {
    double value = readNumber(p, end, false);
    while (p < end && isRunCharacter(*p)) {
        ++p;
    }
    return value;
}

} // namespace zindle
