#include "json/DecimalNumber.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

using zindle::DecimalNumber;

// Every reading path (exact small numbers, extended precision, the from_chars fallback)
// must give the correctly rounded double, which glibc's strtod gives in the C locale.
TEST(DecimalNumber, AgreesWithCorrectlyRoundedStrtod) {
    std::mt19937_64 random(20090617);
    int mismatches = 0;
    for (int i = 0; i < 300000; ++i) {
        std::string text;
        if (random() & 1) {
            text += '-';
        }
        int digits = 1 + static_cast<int>(random() % 24);
        int point = static_cast<int>(random() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) {
                text += '.';
            }
            text += static_cast<char>('0' + random() % 10);
        }
        if (random() % 3 == 0) {
            text += 'e';
            int exponent = static_cast<int>(random() % 700) - 350;
            if (random() % 2) {
                exponent = static_cast<int>(random() % 60) - 30;
            }
            text += std::to_string(exponent);
        }
        double expected = std::strtod(text.c_str(), nullptr);
        double got = DecimalNumber::read(text);
        const char* cursor = text.data();
        double run = DecimalNumber::readRun(cursor, text.data() + text.size());
        bool same = std::memcmp(&expected, &got, sizeof got) == 0 &&
                    std::memcmp(&expected, &run, sizeof run) == 0 &&
                    cursor == text.data() + text.size();
        if (!same && ++mismatches <= 5) {
            ADD_FAILURE() << text << ": " << got << " / " << run << " instead of " << expected;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(DecimalNumber, HardRoundingCases) {
    const char* cases[] = {
        "9007199254740993",
        "9007199254740995",
        "2.2250738585072011e-308",
        "2.2250738585072014e-308",
        "4.9406564584124654e-324",
        "1.7976931348623158e308",
        "0.30000000000000004",
        "123456789012345678e-5",
        "7.038531e-26",
        "1.00000000000000011102230246251565404236316680908203125",
        "1.00000000000000011102230246251565404236316680908203124",
        "8.41e21",
        "5e-324",
        "2.4703282292062328e-324",
    };
    for (const char* text : cases) {
        EXPECT_EQ(DecimalNumber::read(text), std::strtod(text, nullptr)) << text;
    }
}

// The quick step takes whole 19-digit mantissas and exponents past the exact powers of ten;
// whatever it answers must be the correctly rounded double, midpoints and the values just
// beside them included, and it must answer for nearly every small exponent.
TEST(DecimalNumber, QuickValueIsCorrectlyRoundedWhenItAnswers) {
    std::mt19937_64 random(5318008);
    int answered = 0;
    int mismatches = 0;
    constexpr int kCases = 200000;
    for (int i = 0; i < kCases; ++i) {
        uint64_t mantissa = random();
        switch (i % 4) {
        case 0:
            mantissa %= 10000000000000000000ull; // up to 19 digits
            break;
        case 1:
            mantissa >>= random() % 64; // any length
            break;
        case 2:
            // A double's 53 bits and a half, the midpoints of doubles.
            mantissa = ((mantissa >> 11) | 1) << (random() % 11);
            break;
        default:
            mantissa %= 100000000000000000ull; // 17 digits, as coordinates are written
            break;
        }
        const int64_t exponent = static_cast<int64_t>(random() % 55) - 27;
        double value = 0;
        if (!DecimalNumber::quickValue(mantissa, exponent, value)) {
            continue;
        }
        ++answered;
        const std::string text = std::to_string(mantissa) + "e" + std::to_string(exponent);
        const double expected = std::strtod(text.c_str(), nullptr);
        if (std::memcmp(&expected, &value, sizeof value) != 0 && ++mismatches <= 5) {
            ADD_FAILURE() << text << ": " << value << " instead of " << expected;
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(answered, kCases * 95 / 100);
}
