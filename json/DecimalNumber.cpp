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
            (q >= end || (*q != 'e' && *q != 'E')) &&
            DecimalNumber::quickValue(m, -fractionCount, value)) {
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
    if (!truncated && DecimalNumber::quickValue(mantissa, e, quick)) {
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

double DecimalNumber::readRun(const char*& p, const char* end) {
    double value = readNumber(p, end, false);
    while (p < end && isRunCharacter(*p)) {
        ++p;
    }
    return value;
}

} // namespace zindle
