/*
 * Converts Values to and from a JSON-like text that also carries nan and infinities, hex data in
 * angle brackets, and dates as '@' followed by a number. Integers are told apart from doubles by
 * the absence of '.' or an exponent. write turns a Value into text, putting top-level entries one
 * per line and giving up once a byte limit is passed. Reader is a recursive-descent parser over a
 * string_view that keeps only its first error, with an offset, and signals failure with a None
 * value. Both sides count depth from 0 at the root.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/UTF8.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace zindle {

namespace {

// %.17g gives enough digits for the text to read back as the same double. Example: 3.0 prints as
// "3" and becomes "3.0", while 1e20 prints as "1e+20" and keeps its exponent.
void writeNumber(double d, std::string& out) {
    if (std::isnan(d)) {
        out += "nan";
        return;
    }
    if (std::isinf(d)) {
        out += d < 0 ? "-inf" : "inf";
        return;
    }
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", d);
    out += buffer;
    // Keep the reader from taking a whole-valued double for an integer.
    if (!std::strpbrk(buffer, ".e")) {
        out += ".0";
    }
}

void writeString(std::string_view s, std::string& out) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (u < 0x20 || u == 0x7f) {
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 15];
            } else {
                // Other bytes go through untouched, so any byte string survives.
                out += c;
            }
        }
    }
    out += '"';
}

// Counts depth as Reader::value does: the root is at 0, and each element or dictionary value is
// one deeper. Any value past maxDepth fails, scalars included; keys are not counted.
bool withinDepth(const Value& v, int depth, int maxDepth) {
    if (depth > maxDepth) {
        return false;
    }
    if (v.isArray()) {
        for (size_t i = 0; i < v.size(); ++i) {
            if (!withinDepth(v.at(i), depth + 1, maxDepth)) {
                return false;
            }
        }
    } else if (v.isDictionary()) {
        for (size_t i = 0; i < v.size(); ++i) {
            if (!withinDepth(v.valueAt(i), depth + 1, maxDepth)) {
                return false;
            }
        }
    }
    return true;
}

// Containers at the top level put each entry on a line of its own (a user-defaults file reads
// one key a line); everything below is written inline, without blanks. No padding grows with
// the depth, so the text stays within a small constant of the value's own size however deep
// it nests.
// Answers false, with the text cut short, once the text would grow beyond limit bytes.
bool write(const Value& v, bool topLevel, size_t limit, std::string& out) {
    switch (v.type()) {
    case Value::Type::None:
    case Value::Type::Null:
        out += "null";
        break;
    case Value::Type::Number:
        if (v.isBool()) {
            out += v.boolValue() ? "true" : "false";
        } else if (v.isInteger() && std::isfinite(v.doubleValue())) {
            // Whole numbers read from text may reach 309 digits.
            char buffer[330];
            // %.0f prints the whole value with no fraction, so the reader finds no '.' and sets
            // the integer flag again. A flagged value that is not finite goes to writeNumber
            // instead.
            std::snprintf(buffer, sizeof buffer, "%.0f", v.doubleValue());
            out += buffer;
        } else {
            writeNumber(v.doubleValue(), out);
        }
        break;
    case Value::Type::String:
        // Escapes only add: a string longer than the room left cannot fit.
        if (v.string().size() > limit - std::min(limit, out.size())) {
            return false;
        }
        writeString(v.string(), out);
        break;
    case Value::Type::Data: {
        static const char* hex = "0123456789abcdef";
        // Each byte takes two hex digits, so the room is halved. Example: with 10 bytes left, at
        // most 5 data bytes pass, and the brackets are caught by the later checks.
        if (v.bytes().size() > (limit - std::min(limit, out.size())) / 2) {
            return false;
        }
        out += '<';
        for (uint8_t b : v.bytes()) {
            out += hex[b >> 4];
            out += hex[b & 15];
        }
        out += '>';
        break;
    }
    case Value::Type::Date:
        out += '@';
        writeNumber(v.dateValue(), out);
        break;
    case Value::Type::Array:
    case Value::Type::Dictionary: {
        const bool isArray = v.isArray();
        if (v.empty()) {
            out += isArray ? "[]" : "{}";
            break;
        }
        out += isArray ? '[' : '{';
        // Only the top-level container gets newlines and two-space indentation. Example: a
        // top-level array of 1 and [2,3] is written as '[', newline, two spaces, "1,", newline,
        // two spaces, "[2,3]", newline, ']'.
        out += topLevel ? "\n  " : "";
        for (size_t i = 0; i < v.size(); ++i) {
            if (i > 0) {
                out += topLevel ? ",\n  " : ",";
            }
            if (isArray) {
                if (!write(v.at(i), false, limit, out)) {
                    return false;
                }
            } else {
                if (v.keyAt(i).size() > limit - std::min(limit, out.size())) {
                    return false;
                }
                writeString(v.keyAt(i), out);
                out += topLevel ? ": " : ":";
                if (!write(v.valueAt(i), false, limit, out)) {
                    return false;
                }
            }
            // Checked after every entry, so a long container stops within one entry of the limit
            // instead of at its end.
            if (out.size() > limit) {
                return false;
            }
        }
        out += topLevel ? "\n" : "";
        out += isArray ? ']' : '}';
        break;
    }
    }
    // A false result can leave partial text in out.
    return out.size() <= limit;
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Only whitespace may follow the single top-level value.
    Value document() {
        Value v = value(0);
        if (v.isNone()) {
            return v;
        }
        skipSpace();
        if (pos_ != text_.size()) {
            return fail("trailing characters");
        }
        return v;
    }

    const std::string& error() const { return error_; }

private:
    // Keeps only the first message, so the reported offset is where parsing first went wrong. It
    // returns None so callers can return its result directly.
    Value fail(const char* what) {
        if (error_.empty()) {
            error_ = std::string(what) + " at offset " + std::to_string(pos_);
        }
        return Value();
    }

    void skipSpace() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                       text_[pos_] == '\t' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }

    bool consume(std::string_view word) {
        if (text_.substr(pos_, word.size()) == word) {
            pos_ += word.size();
            return true;
        }
        return false;
    }

    Value value(int depth) {
        if (depth > PropertyList::kMaxDepth) {
            return fail("nesting too deep");
        }
        skipSpace();
        if (pos_ >= text_.size()) {
            return fail("unexpected end");
        }
        char c = text_[pos_];
        switch (c) {
        case '{':
            return dictionary(depth);
        case '[':
            return array(depth);
        case '"': {
            std::string s;
            if (!string(s)) {
                return Value();
            }
            return Value::string(s);
        }
        case '<':
            return data();
        case '@': {
            ++pos_;
            double d = 0;
            bool integral = false;
            if (!number(d, integral)) {
                return Value();
            }
            return Value::date(d);
        }
        default:
            break;
        }
        // Keywords are tried only after the bracket, quote and '@' cases. "nan" does not match
        // "null" and goes on to number.
        if (consume("null")) {
            return Value::null();
        }
        if (consume("true")) {
            return Value::boolean(true);
        }
        if (consume("false")) {
            return Value::boolean(false);
        }
        double d = 0;
        bool integral = false;
        if (!number(d, integral)) {
            return Value();
        }
        if (integral) {
            // Built from the node so that integers beyond the int64 range keep their flag.
            ValueNode node;
            node.kind = ValueNode::Number;
            node.flags = ValueNode::IsInteger;
            node.number = d;
            return Value::fromNode(node, nullptr);
        }
        return Value::number(d);
    }

    // Scans a run of digits, '.', 'e', 'E', '+' and '-', then requires strtod to consume all of
    // it. A leading '-' is taken as the sign and keeps the number integral. Example: "1e" is
    // scanned whole, but strtod stops after "1", so it fails as malformed. A lone '-' has no
    // digits and fails with "expected a value".
    bool number(double& d, bool& integral) {
        size_t start = pos_;
        bool negative = consume("-");
        if (consume("nan")) {
            d = negative ? -NAN : NAN;
            integral = false;
            return true;
        }
        if (consume("inf")) {
            d = negative ? -INFINITY : INFINITY;
            integral = false;
            return true;
        }
        size_t digits = 0;
        integral = true;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c >= '0' && c <= '9') {
                ++digits;
            } else if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
                integral = false;
            } else {
                break;
            }
            ++pos_;
        }
        if (digits == 0) {
            // Resetting pos_ makes the error offset point at the start of the token.
            pos_ = start;
            fail("expected a value");
            return false;
        }
        std::string token(text_.substr(start, pos_ - start));
        char* end = nullptr;
        errno = 0;
        d = std::strtod(token.c_str(), &end);
        if (end != token.c_str() + token.size()) {
            pos_ = start;
            fail("malformed number");
            return false;
        }
        // Digits beyond the range of a double give infinity, which is no integer.
        if (!std::isfinite(d)) {
            integral = false;
        }
        return true;
    }

    // Bytes other than the backslash, the closing quote and control characters are copied as they
    // are, so multibyte UTF-8 passes through undecoded.
    bool string(std::string& out) {
        ++pos_; // opening quote
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c == '"') {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("control character in string");
                return false;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) {
                // A backslash as the final byte leaves the loop and is reported as an unterminated
                // string.
                break;
            }
            char e = text_[pos_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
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
            case 'u': {
                uint32_t unit = 0;
                if (!hex4(unit)) {
                    return false;
                }
                if (unit >= 0xD800 && unit < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
                    size_t save = pos_;
                    pos_ += 2;
                    uint32_t low = 0;
                    if (hex4(low) && low >= 0xDC00 && low < 0xE000) {
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        // Otherwise the error hex4 may have recorded is cleared so a later real
                        // failure is the one reported. pos_ is rewound so the second escape is
                        // read on its own on the next turn, and the high unit goes to UTF8::append
                        // unpaired.
                        error_.clear();
                        pos_ = save;
                    }
                }
                UTF8::append(unit, out);
                break;
            }
            default:
                // Steps back so the error offset names the escape letter.
                --pos_;
                fail("unknown escape");
                return false;
            }
        }
        fail("unterminated string");
        return false;
    }

    // Reads exactly four hex digits and advances pos_ only when all four are valid.
    bool hex4(uint32_t& unit) {
        if (pos_ + 4 > text_.size()) {
            fail("short \\u escape");
            return false;
        }
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            int h = UTF8::hexDigitValue(text_[pos_ + size_t(i)]);
            if (h < 0) {
                fail("bad \\u escape");
                return false;
            }
            unit = unit * 16 + uint32_t(h);
        }
        pos_ += 4;
        return true;
    }

    Value data() {
        ++pos_; // '<'
        const char* error = nullptr;
        auto bytes = PropertyList::readHexData(text_, pos_, error);
        // On failure, pos_ has already moved past the byte where readHexData stopped, and the
        // message comes from readHexData.
        return bytes ? Value::data(*bytes) : fail(error);
    }

    Value array(int depth) {
        ++pos_; // '['
        std::vector<Value> items;
        skipSpace();
        // Example: "[1,]" fails, because after the comma value meets ']' and reports "expected a
        // value".
        if (consume("]")) {
            return Value::array(items);
        }
        for (;;) {
            Value item = value(depth + 1);
            if (item.isNone()) {
                return Value();
            }
            items.push_back(std::move(item));
            skipSpace();
            if (consume(",")) {
                continue;
            }
            if (consume("]")) {
                return Value::array(items);
            }
            return fail("expected , or ]");
        }
    }

    Value dictionary(int depth) {
        ++pos_; // '{'
        std::vector<std::pair<std::string, Value>> entries;
        skipSpace();
        if (consume("}")) {
            return Value::dictionary(entries);
        }
        for (;;) {
            skipSpace();
            // Keys must be quoted strings; each value is parsed one level deeper than its
            // dictionary.
            if (pos_ >= text_.size() || text_[pos_] != '"') {
                return fail("expected a key");
            }
            std::string key;
            if (!string(key)) {
                return Value();
            }
            skipSpace();
            if (!consume(":")) {
                return fail("expected :");
            }
            Value item = value(depth + 1);
            if (item.isNone()) {
                return Value();
            }
            entries.emplace_back(std::move(key), std::move(item));
            skipSpace();
            if (consume(",")) {
                continue;
            }
            if (consume("}")) {
                return Value::dictionary(entries);
            }
            return fail("expected , or }");
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::string error_;
};

} // namespace

bool PropertyList::isWithinDepth(const Value& value, int maxDepth) {
    return withinDepth(value, 0, maxDepth);
}

std::string PropertyList::serialize(const Value& value) {
    std::string out;
    write(value, true, std::numeric_limits<size_t>::max(), out);
    out += '\n';
    return out;
}

std::optional<std::string> PropertyList::serialize(const Value& value, size_t maxBytes) {
    std::string out;
    // The trailing newline counts against maxBytes as well.
    if (!write(value, true, maxBytes, out) || out.size() + 1 > maxBytes) {
        return std::nullopt;
    }
    out += '\n';
    return out;
}

Value PropertyList::parse(std::string_view text, std::string* error) {
    Reader reader(text);
    Value v = reader.document();
    // A None result with no recorded message still gives a non-empty error text.
    if (v.isNone() && error) {
        *error = reader.error().empty() ? "no value" : reader.error();
    }
    return v;
}

// Reads hex digit pairs up to the closing '>', skipping whitespace between digits and advancing
// pos past everything it reads, on failure as well. Example: "0a 1b>" gives the bytes 0x0a and
// 0x1b.
std::optional<std::string> PropertyList::readHexData(std::string_view text, size_t& pos,
                                                     const char*& error) {
    std::string bytes;
    int high = -1;
    while (pos < text.size()) {
        char c = text[pos++];
        if (c == '>') {
            if (high >= 0) {
                error = "odd number of hex digits";
                return std::nullopt;
            }
            return bytes;
        }
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            continue;
        }
        int h = UTF8::hexDigitValue(c);
        if (h < 0) {
            error = "bad hex digit in data";
            return std::nullopt;
        }
        // high holds the first digit of a pair, or -1 when there is none; that digit becomes the
        // upper four bits of the byte.
        if (high < 0) {
            high = h;
        } else {
            bytes += char(high * 16 + h);
            high = -1;
        }
    }
    error = "unterminated data";
    return std::nullopt;
}

} // namespace zindle
