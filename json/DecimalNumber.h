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
    static bool quickValue(uint64_t mantissa, int64_t exponent, double& value);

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
