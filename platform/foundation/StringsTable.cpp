#include "platform/foundation/StringsTable.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UTF8.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zindle {

namespace {

constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Tables come from the network and their texts go to text drawing, which needs valid UTF-8:
// a surrogate that is not part of a pair becomes U+FFFD.
void appendCharacter(uint32_t cp, std::string& out) {
    // For example, 0xD83D on its own becomes U+FFFD, while 0x1F600 is written as its four UTF-8
    // bytes.
    UTF8::append(cp >= 0xD800 && cp < 0xE000 ? kReplacementCharacter : cp, out);
}

// The number of bytes at bytes that start a UTF-8 sequence but end before it is complete or
// valid (its maximal ill-formed part, at least 1); these become one U+FFFD. Only called where
// no valid sequence starts.
size_t invalidSequenceLength(const char* bytes, const char* end) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    size_t length;
    // Only the second byte gets the narrowed range; the loop widens it back to 80..BF for the
    // later bytes.
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;  // no overlong forms
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        // Continuation bytes 80..BF and the leads C0, C1 and F5..FF never start a sequence, so
        // each counts alone.
        return 1;
    }
    // For example, E2 82 followed by 'A' takes 2, giving one U+FFFD for both bytes; E0 80 takes
    // only 1, because E0 needs A0..BF next, and the 80 then counts alone.
    size_t taken = 1;
    // A sequence cut off by the end of the text counts only the bytes that are present.
    while (taken < length && bytes + taken < end) {
        const auto b = static_cast<unsigned char>(bytes[taken]);
        if (b < low || b > high) {
            break;
        }
        ++taken;
        low = 0x80;
        high = 0xBF;
    }
    return taken;
}

// UTF-16 (after its byte-order mark) to UTF-8; none for an odd length.
std::optional<std::string> fromUtf16(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(bytes.size());
    auto unitAt = [&](size_t i) {
        auto b0 = static_cast<unsigned char>(bytes[i]);
        auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        // FE FF order puts the high byte first; FF FE puts it second.
        return bigEndian ? uint32_t(b0 << 8 | b1) : uint32_t(b1 << 8 | b0);
    };
    for (size_t i = 0; i < bytes.size(); i += 2) {
        uint32_t unit = unitAt(i);
        // A pair needs a whole second unit after this one. D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = U+1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            uint32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                // Together with the loop's own step this skips the low half. An unpaired high or
                // low unit reaches appendCharacter unchanged and becomes U+FFFD.
                i += 2;
            }
        }
        appendCharacter(unit, out);
    }
    return out;
}

// The characters of an unquoted word, so "en-US" or "a.b/c" reads as a single string.
bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

// Recursive-descent reader over text_ with one position pos_. Every method returns none on failure
// after fail() has recorded why, and each caller passes that none upward without adding its own
// error.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // The top level is either one braced dictionary or bare entries that run to the end of the
    // text.
    Value table() {
        if (!skip()) {
            return Value();
        }
        Value result;
        if (peek() == '{') {
            result = dictionary(0);
            if (result.isNone() || !skip()) {
                return Value();
            }
        } else {
            result = entries(0, '\0');
        }
        if (result.isNone()) {
            return result;
        }
        // Only the braced form can stop early: "{a=b;} c" ends here with "unexpected text". Bare
        // entries always stop at the end.
        if (pos_ != text_.size()) {
            return fail("unexpected text");
        }
        return result;
    }

    const std::string& error() const { return error_; }

private:
    // At the end peek() gives '\0', so every comparison with a real delimiter fails there without
    // a bounds check.
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    bool atEnd() const { return pos_ >= text_.size(); }

    Value fail(const std::string& what) {
        // The innermost failure comes first and is the precise one: when quoted() reports an
        // unterminated string, the key reader's later "expected a key" does not replace it.
        if (error_.empty()) {
            // Line numbers help whoever fixes a broken table.
            size_t line = 1;
            for (size_t i = 0; i < pos_ && i < text_.size(); ++i) {
                line += text_[i] == '\n';
            }
            error_ = what + " on line " + std::to_string(line);
        }
        return Value();
    }

    // Skips white space and comments; false for an unterminated comment.
    bool skip() {
        while (!atEnd()) {
            char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (text_.substr(pos_, 2) == "//") {
                size_t end = text_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (text_.substr(pos_, 2) == "/*") {
                size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) {
                    fail("unterminated comment");
                    return false;
                }
                pos_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // key [= value] ; ... up to the closing character ('\0' for the end of the text).
    Value entries(int depth, char close) {
        std::vector<std::pair<std::string, Value>> list;
        for (;;) {
            if (!skip()) {
                return Value();
            }
            // With close '\0' the list ends only at the end of the text. With '}' it stops on the
            // brace and leaves pos_ there for dictionary() to step over.
            if (close ? peek() == close : atEnd()) {
                return Value::dictionary(list);
            }
            // Only the braced form gets here: the text ran out before its '}'.
            if (atEnd()) {
                return fail("missing }");
            }
            std::optional<std::string> key = text();
            if (!key) {
                return fail("expected a key");
            }
            if (!skip()) {
                return Value();
            }
            Value value;
            // An entry without '=' maps its key to itself, so `Hello;` gives "Hello" = "Hello".
            if (peek() == '=') {
                ++pos_;
                value = this->value(depth + 1);
                if (value.isNone()) {
                    return Value();
                }
                if (!skip()) {
                    return Value();
                }
            } else {
                value = Value::string(*key);
            }
            // Every entry, the last one included, needs its ';'.
            if (peek() != ';') {
                return fail("expected ;");
            }
            ++pos_;
            list.emplace_back(std::move(*key), std::move(value));
        }
    }

    Value value(int depth) {
        // Checked before descending, so hostile nesting is refused instead of exhausting the
        // stack. Depth grows by one per dictionary or array level.
        if (depth > StringsTable::kMaxDepth) {
            return fail("nesting too deep");
        }
        if (!skip()) {
            return Value();
        }
        switch (peek()) {
        case '{':
            return dictionary(depth);
        case '(':
            return array(depth);
        case '<':
            return data();
        default:
            break;
        }
        // Anything else must be a quoted string or a bare word.
        std::optional<std::string> s = text();
        if (!s) {
            return fail("expected a value");
        }
        return Value::string(*s);
    }

    Value dictionary(int depth) {
        // Called only when peek() is '{'; entries() returns with pos_ on the matching '}'.
        ++pos_; // '{'
        Value d = entries(depth, '}');
        if (d.isNone()) {
            return d;
        }
        ++pos_; // '}'
        return d;
    }

    Value array(int depth) {
        ++pos_; // '('
        std::vector<Value> items;
        for (;;) {
            if (!skip()) {
                return Value();
            }
            // Also ends the list after a trailing comma: "(a, b,)" gives two items, and "()" gives
            // none.
            if (peek() == ')') {
                ++pos_;
                return Value::array(items);
            }
            Value item = value(depth + 1);
            if (item.isNone()) {
                return Value();
            }
            items.push_back(std::move(item));
            if (!skip()) {
                return Value();
            }
            if (peek() == ',') {
                ++pos_;
            } else if (peek() != ')') {
                // Items must be separated by commas: "(a b)" fails here.
                return fail("expected , or )");
            }
        }
    }

    Value data() {
        ++pos_; // '<'
        const char* error = nullptr;
        // readHexData moves pos_ past the '>' on success.
        auto bytes = PropertyList::readHexData(text_, pos_, error);
        return bytes ? Value::data(*bytes) : fail(error);
    }

    // A quoted string or an unquoted word; none when neither starts here.
    std::optional<std::string> text() {
        char first = peek();
        // Strings may be quoted with either ' or "; the other quote character is ordinary text
        // inside them.
        if (first == '"' || first == '\'') {
            return quoted(first);
        }
        size_t start = pos_;
        while (!atEnd() && isWordChar(text_[pos_])) {
            ++pos_;
        }
        // An empty word is answered with none, so the caller can name what it expected.
        if (pos_ == start) {
            return std::nullopt;
        }
        return std::string(text_.substr(start, pos_ - start));
    }

    std::optional<std::string> quoted(char quote) {
        ++pos_;
        std::string out;
        uint32_t pendingHigh = 0; // a high surrogate waiting for its low half (0: none)
        // A high surrogate not followed by an escaped low half is written on its own, which
        // appendCharacter turns into U+FFFD.
        auto flushHigh = [&] {
            if (pendingHigh) {
                appendCharacter(pendingHigh, out);
                pendingHigh = 0;
            }
        };
        while (!atEnd()) {
            char c = text_[pos_++];
            if (c == quote) {
                flushHigh();
                return out;
            }
            if (c != '\\') {
                flushHigh();
                // ASCII is copied as is; other bytes are checked as UTF-8 sequences.
                if (static_cast<unsigned char>(c) < 0x80) {
                    out += c;
                } else {
                    copySequence(out);
                }
                continue;
            }
            // A backslash at the very end falls through to the "unterminated string" error.
            if (atEnd()) {
                break;
            }
            char e = text_[pos_++];
            if (e == 'U' || e == 'u') {
                uint32_t unit = 0;
                int digits = 0;
                // Up to four hex digits, fewer allowed: "\U41x" gives 'A' followed by 'x'.
                while (digits < 4 && !atEnd() && UTF8::hexDigitValue(text_[pos_]) >= 0) {
                    unit = unit * 16 + uint32_t(UTF8::hexDigitValue(text_[pos_++]));
                    ++digits;
                }
                if (digits == 0) {
                    fail("\\U without hex digits");
                    return std::nullopt;
                }
                // "\UD83D\UDE00" joins into U+1F600.
                if (pendingHigh && unit >= 0xDC00 && unit < 0xE000) {
                    UTF8::append(0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00), out);
                    pendingHigh = 0;
                    continue;
                }
                flushHigh();
                // A high half is held back until the next character shows whether its low half
                // follows.
                if (unit >= 0xD800 && unit < 0xDC00) {
                    pendingHigh = unit;
                } else {
                    appendCharacter(unit, out);
                }
                continue;
            }
            // Any other escape ends a pending high half.
            flushHigh();
            // Up to three octal digits: "\101" is 1*64 + 0*8 + 1 = 65, 'A'. The largest, "\777",
            // is U+01FF, written as two UTF-8 bytes.
            if (e >= '0' && e <= '7') {
                uint32_t code = uint32_t(e - '0');
                for (int i = 0; i < 2 && !atEnd() && text_[pos_] >= '0' && text_[pos_] <= '7';
                     ++i) {
                    code = code * 8 + uint32_t(text_[pos_++] - '0');
                }
                appendCharacter(code, out);
                continue;
            }
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'a':
                out += '\a';
                break;
            case 'v':
                out += '\v';
                break;
            default:
                // \" \\ \' and anything else stand for themselves; a character that is not
                // ASCII is checked like an unescaped one.
                if (static_cast<unsigned char>(e) < 0x80) {
                    out += e;
                } else {
                    copySequence(out);
                }
            }
        }
        fail("unterminated string");
        return std::nullopt;
    }

    // Copies the sequence whose lead byte (not ASCII) was just read; an invalid one becomes
    // U+FFFD.
    void copySequence(std::string& out) {
        // The lead byte has already been consumed, so the sequence begins one byte before pos_.
        const char* begin = text_.data() + pos_ - 1;
        const char* end = text_.data() + text_.size();
        // A length of 0 means no valid sequence starts here.
        size_t length = UTF8::sequenceLength(begin, end);
        if (length > 0) {
            out.append(begin, length);
        } else {
            length = invalidSequenceLength(begin, end);
            UTF8::append(kReplacementCharacter, out);
        }
        // Minus one because the lead byte is already behind pos_. invalidSequenceLength answers at
        // least 1, so pos_ never moves backwards.
        pos_ += length - 1;
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::string error_;
};

} // namespace

Value StringsTable::parse(std::string_view bytes, std::string* error) {
    std::optional<std::string> converted;
    // A UTF-8 byte-order mark is dropped; text without any mark is read as UTF-8.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    } else if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        // FE FF marks big-endian text, FF FE little-endian.
        converted = fromUtf16(bytes.substr(2), bytes[0] == '\xFE');
        if (!converted) {
            if (error) {
                *error = "odd number of bytes in UTF-16 text";
            }
            return Value();
        }
        // The view now points into converted, which is declared before the reader and outlives it.
        bytes = *converted;
    }
    Reader reader(bytes);
    Value table = reader.table();
    // The reader's error is copied only on failure, and only when the caller asked for it.
    if (table.isNone() && error) {
        *error = reader.error();
    }
    return table;
}

} // namespace zindle
