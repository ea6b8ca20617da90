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
#include <string_view>

namespace zindle {

class DecimalNumber {
public:
    static double read(const char* text, size_t length);
    static double read(std::string_view text) { return read(text.data(), text.size()); }
    // Reads the number at p within a run of the characters "0123456789eE-." (no white
    // space, no plus signs) and moves p past the whole run.
    static double readRun(const char*& p, const char* end);
};

} // namespace zindle
