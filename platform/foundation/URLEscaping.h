#pragma once
// URLEscaping: percent escaping of text for use inside a URL, and its reverse.
//
// Escaping keeps the characters that RFC 2396 allows in a URL: letters, digits, the marks
// - _ . ! ~ * ' ( ) and the reserved ; / ? : @ & = + $ , ; every other byte becomes "%"
// and two upper-case hex digits (a space is "%20", "[" is "%5B"). percentEscaped does the
// same for any set of marks kept. With the ASCII encoding a
// text holding a non-ASCII character cannot be escaped at all; with UTF-8 each byte of a
// non-ASCII character is escaped.
//
//   URLEscaping::addingPercentEscapes("a b&c", StringEncoding::ASCII);   // "a%20b&c"
//   URLEscaping::replacingPercentEscapes("%C3%A9", StringEncoding::UTF8); // "é"
//   URLEscaping::percentEscaped("a&b=c", URLEscaping::kUnreservedMarks);  // "a%26b%3Dc"

#include <optional>
#include <string>
#include <string_view>

namespace zindle {

// Text encodings named by their platform numbers.
enum class StringEncoding { ASCII = 1, UTF8 = 4 };

class URLEscaping {
public:
    // The marks that the URL-legal set keeps besides letters and digits (RFC 2396's marks and
    // reserved characters).
    static constexpr std::string_view kURLLegalMarks = "-_.!~*'();/?:@&=+$,";
    // RFC 3986's unreserved marks: what a query name or value may hold as it is.
    static constexpr std::string_view kUnreservedMarks = "-_.~";
    // The marks a script's URI-component encoding keeps.
    static constexpr std::string_view kURIComponentMarks = "-_.!~*'()";

    // The bytes of text with every byte but the ASCII letters and digits and the marks given
    // written as "%" and two upper-case hex digits. With keepEscapes, a "%" that starts an
    // escape (two hex digits follow) stays as it is, for text that is partly escaped already.
    // No check of the encoding: every byte is one.
    static std::string percentEscaped(std::string_view text, std::string_view marks,
                                      bool keepEscapes = false);

    // True for the bytes that stay as they are: letters, digits and kURLLegalMarks.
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
