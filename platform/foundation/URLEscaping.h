#pragma once
// URLEscaping: percent escaping of text for use inside a URL, and its reverse.
//
// Escaping keeps the characters that RFC 2396 allows in a URL: letters, digits, the marks
// - _ . ! ~ * ' ( ) and the reserved ; / ? : @ & = + $ , ; every other byte becomes "%"
// and two upper-case hex digits (a space is "%20", "[" is "%5B"). With the ASCII encoding a
// text holding a non-ASCII character cannot be escaped at all; with UTF-8 each byte of a
// non-ASCII character is escaped.
//
//   URLEscaping::addingPercentEscapes("a b&c", StringEncoding::ASCII);   // "a%20b&c"
//   URLEscaping::replacingPercentEscapes("%C3%A9", StringEncoding::UTF8); // "é"

#include <optional>
#include <string>
#include <string_view>

namespace zindle {

// Text encodings named by their platform numbers.
enum class StringEncoding { ASCII = 1, UTF8 = 4 };

class URLEscaping {
public:
    // True for the bytes that stay as they are.
    static bool isURLLegal(unsigned char c);

    // The escaped text; none when the text cannot be written in the encoding (non-ASCII
    // with ASCII, invalid UTF-8 with UTF-8).
    static std::optional<std::string> addingPercentEscapes(std::string_view text,
                                                           StringEncoding encoding);
    // Replaces every "%" and two hex digits by its byte. None when a "%" is not followed by
    // two hex digits, or when the result is not valid text in the encoding (a byte of 0x80
    // or more with ASCII, invalid UTF-8 with UTF-8).
    static std::optional<std::string> replacingPercentEscapes(std::string_view text,
                                                              StringEncoding encoding);

    // True when the bytes are well-formed UTF-8 (no overlong forms, no code points beyond
    // U+10FFFF, no surrogates).
    static bool isValidUTF8(std::string_view text);
};

} // namespace zindle
