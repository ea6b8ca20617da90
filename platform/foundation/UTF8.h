#pragma once
// UTF8: the byte-level UTF-8 helpers shared by every reader of text (the JSON scanner and
// serializer, the property-list and strings-table readers). Validation is
// strict (no overlong forms, no surrogates, nothing above U+10FFFF); encoding also writes
// the three-byte form of a lone surrogate, so a "\ud800" escape loses nothing.
//
//   if (!UTF8::isValid(bytes, length)) { ... }
//   char* out = buffer; UTF8::encode(0xE9, out); // writes C3 A9

#include <cstddef>
#include <cstdint>
#include <string>

namespace zindle {

class UTF8 {
public:
    // True when [bytes, bytes + length) is well-formed UTF-8.
    static bool isValid(const char* bytes, size_t length);

    // Length of the well-formed sequence at bytes (1 to 4), or 0 when the bytes there do
    // not start one. Reads no byte at or past end.
    static size_t sequenceLength(const char* bytes, const char* end);

    // The code point of a three-byte lone-surrogate sequence (ED A0..BF xx) at bytes, or 0
    // when the bytes there are not one.
    static uint32_t surrogateAt(const char* bytes, const char* end);

    // Writes code point cp (surrogates included) and advances out; 1 to 4 bytes.
    static void encode(uint32_t cp, char*& out) {
        if (cp < 0x80) {
            *out++ = static_cast<char>(cp);
        } else if (cp < 0x800) {
            *out++ = static_cast<char>(0xC0 | (cp >> 6));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (cp >> 12));
            *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (cp >> 18));
            *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Appends code point cp to out, as encode() writes it.
    static void append(uint32_t cp, std::string& out) {
        char buffer[4];
        char* end = buffer;
        encode(cp, end);
        out.append(buffer, static_cast<size_t>(end - buffer));
    }

    // The value of one hexadecimal digit, or -1 for any other character.
    static int hexDigitValue(char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }
};

} // namespace zindle
