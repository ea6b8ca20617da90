#pragma once
// DecimalNumber: reads the double of a decimal number text the way a text field's
// doubleValue does: optional leading white space and sign, digits with an optional
// fraction after ".", an optional exponent after "e" or "E"; only the longest beginning
// that has this form counts, and a text with no such beginning reads as 0. The result is
// the correctly rounded double (plain numbers take an exact fast path; the rest go to
// std::from_chars); too large a value is an infinity, too small a zero.
//
//   DecimalNumber::read("12.5e3xyz"); // 12500

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zindle {

class DecimalNumber {
public:
    static double read(const char* text, size_t length);
    static double read(std::string_view text) { return read(text.data(), text.size()); }
    // Reads the number at p within a run of the characters "0123456789eE-." (no white
    // space, no plus signs) and moves p past the whole run.
    static double readRun(const char*& p, const char* end);
    // The correctly rounded value of mantissa * 10^exponent when a quick way gives it (up to
    // 19 digits and a small exponent, mostly); false when only the general reading can.
    // Defined here, so that the scanner's number reading takes it inline.
    static bool quickValue(uint64_t mantissa, int64_t exponent, double& value) {
        static constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const int64_t e = exponent;
        if (mantissa <= (uint64_t(1) << 53) && e >= -22 && e <= 22) {
            value = static_cast<double>(mantissa);
            value = e < 0 ? value / kExactPowers[-e] : value * kExactPowers[e];
            return true;
        }
#if defined(__x86_64__) || defined(__i386__)
        // Up to 19 digits and a small exponent: the value in 80-bit extended precision (the
        // mantissa and 10^27 are exact there; a negative exponent multiplies by the rounded
        // reciprocal, so the result is off by at most two units in its last place), then
        // rounded to double. That second rounding is exact unless the extended result lies
        // within a few units of a midpoint between two doubles; those rare values take the
        // slow path.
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
            const uint64_t low = significand & 0x7FF; // the bits below a double's 53
            if (low < 0x400 - 4 || low > 0x400 + 4) {
                value = static_cast<double>(extended);
                return true;
            }
        }
#endif
        return false;
    }

    // True when the eight bytes at p are all digits.
    static bool isEightDigits(const char* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return (((w & 0xF0F0F0F0F0F0F0F0ull) |
                 (((w + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ==
                0x3333333333333333ull);
    }
    // The value of the eight digits at p (SWAR: pairs, then quads, then the whole).
    static uint32_t eightDigits(const char* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        w -= 0x3030303030303030ull;
        w = (w * 10) + (w >> 8);
        w = (((w & 0x000000FF000000FFull) * 0x000F424000000064ull) +
             (((w >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >>
            32;
        return static_cast<uint32_t>(w);
    }
};

} // namespace zindle
