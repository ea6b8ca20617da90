/*
 * Escapes bytes as "%" plus two hex digits, keeping letters, digits and a chosen set of marks, and
 * turns such escapes back into bytes. addingPercentEscapes and replacingPercentEscapes check the
 * result's encoding, ASCII or UTF-8, with UTF8::isValid doing the UTF-8 check.
 */
#include "platform/foundation/URLEscaping.h"

#include "platform/foundation/UTF8.h"

namespace zindle {

namespace {

// Returns -1 for a character that is not a hex digit, which callers test to reject an escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool isASCII(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool isAlphanumeric(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

bool URLEscaping::isURLLegal(unsigned char c) {
    return isAlphanumeric(c) || kURLLegalMarks.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string URLEscaping::percentEscaped(std::string_view text, std::string_view marks,
                                        bool keepEscapes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        // "%41" is kept when keepEscapes is set, but "%4G" or a "%" near the end is escaped to
        // "%25".
        const bool startsEscape = keepEscapes && c == '%' && i + 2 < text.size() &&
                                  hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0;
        if (isAlphanumeric(u) || startsEscape || marks.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            // The high nibble, then the low one: a space (0x20) becomes "%20".
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

std::optional<std::string> URLEscaping::addingPercentEscapes(std::string_view text,
                                                             StringEncoding encoding) {
    // Checked before escaping, because after escaping every byte would be ASCII.
    if (encoding == StringEncoding::ASCII ? !isASCII(text) : !isValidUTF8(text)) {
        return std::nullopt;
    }
    return percentEscaped(text, kURLLegalMarks);
}

std::optional<std::string> URLEscaping::replacingPercentEscapes(std::string_view text,
                                                                StringEncoding encoding) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        int high = hexValue(text[i + 1]);
        int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // Bytes are collected raw first, so a character escaped as several bytes, such as
        // "%C3%A9", is checked as a whole below.
        out += char(high * 16 + low);
        i += 2;
    }
    if (encoding == StringEncoding::ASCII ? !isASCII(out) : !isValidUTF8(out)) {
        return std::nullopt;
    }
    return out;
}

bool URLEscaping::isValidUTF8(std::string_view text) {
    return UTF8::isValid(text.data(), text.size());
}

} // namespace zindle
