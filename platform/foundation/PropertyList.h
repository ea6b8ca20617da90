#pragma once
// PropertyList: the text form in which the platform stores Values on disk (user defaults).
// A JSON-like text that keeps every Value type apart, so that a value read back equals the
// value written, integer-ness and booleans included:
//
//   {
//     "name": "Zindle",            strings: UTF-8, with \" \\ \n \t \r \b \f \/ \uXXXX escapes
//     "count": 3,                  integers: no fraction or exponent
//     "ratio": 0.5,                other numbers: always with a "." or an exponent (or nan, inf)
//     "on": true, "gone": null,
//     "bytes": <00ff10>,           data: hex digits between angle brackets
//     "when": @1245196800.5,       dates: "@" and seconds since 1970
//     "list": [1, "two"]
//   }
//
//   std::string text = PropertyList::serialize(value);
//   Value back = PropertyList::parse(text);   // none (and an error text) when it does not parse

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace zindle {

class PropertyList {
public:
    // Text for the value; a none value (which cannot be stored) is written as null. The
    // entries of a top-level container go one a line; everything deeper is written inline,
    // so the text's size follows the value's size, not its depth.
    static std::string serialize(const Value& value);
    // The same text when it takes at most maxBytes; none (found without writing more than
    // about maxBytes) when it would take more.
    static std::optional<std::string> serialize(const Value& value, size_t maxBytes);
    // The value the text holds, or none when it is not one complete, well-formed value.
    // Nesting deeper than kMaxDepth is refused (hostile files must not exhaust the stack).
    static Value parse(std::string_view text, std::string* error = nullptr);

    // Reads the hexadecimal bytes of a data block written as <48 65 6c>, with pos just past
    // the '<'; white space between digits is skipped. On success pos is past the '>'; on
    // failure the answer is none and error names the fault. Shared with the strings tables.
    static std::optional<std::string> readHexData(std::string_view text, size_t& pos,
                                                  const char*& error);

    // As deep as the JSON reader goes, so every value read from JSON can be stored and read
    // back.
    static constexpr int kMaxDepth = 512;
    // Whether the value's nesting stays within maxDepth; with kMaxDepth, whether parse would
    // read it back. Writers that must read back what they store check it first (serialize
    // itself writes any depth).
    static bool isWithinDepth(const Value& value, int maxDepth = kMaxDepth);
};

} // namespace zindle
