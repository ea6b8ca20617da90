#pragma once
// JSONGrammar: the JSON grammar of the scanner, written once over a block type (see
// BlockScan). Each kernel's source file includes it after its block type, compiles it with
// the instruction set the block needs, and instantiates it only there; everything here has
// internal linkage, so no function compiled for one instruction set is ever shared with
// another kernel's code.

#include "platform/foundation/KeyIndex.h"
#include "platform/foundation/UTF8.h"
#include "json/BlockScan.h"
#include "json/DecimalNumber.h"
#include "json/JSONParser.h"
#include "json/JSONScanner.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

// GCC takes a promise that the parser's own state is not reached through the values it
// writes, so the cursor stays in a register; clang does not accept the qualifier on members.
#if defined(__clang__)
#define ZINDLE_RESTRICT_THIS
#else
#define ZINDLE_RESTRICT_THIS __restrict
#endif

namespace zindle {
namespace {

// Strings up to this size go into the node arena; longer inputs get a string buffer of
// their own, retained by the arena.
constexpr size_t kInlineStringSpace = 64 * 1024;

struct Tables {
    bool number[256] = {};
    int8_t hex[256] = {};
    constexpr Tables() {
        for (const char* s = "0123456789eE-."; *s; ++s) {
            number[static_cast<unsigned char>(*s)] = true;
        }
        for (int c = 0; c < 256; ++c) {
            hex[c] = -1;
        }
        for (int c = '0'; c <= '9'; ++c) {
            hex[c] = static_cast<int8_t>(c - '0');
        }
        for (int c = 'a'; c <= 'f'; ++c) {
            hex[c] = static_cast<int8_t>(c - 'a' + 10);
            hex[c - 'a' + 'A'] = static_cast<int8_t>(c - 'a' + 10);
        }
    }
};
constexpr Tables kTables;

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

inline unsigned char byteAt(const char* p) {
    return static_cast<unsigned char>(*p);
}

// Four hexadecimal digits at p as one code unit, or -1.
inline int hex4(const char* p, const char* end) {
    if (end - p < 4) {
        return -1;
    }
    int a = kTables.hex[byteAt(p)];
    int b = kTables.hex[byteAt(p + 1)];
    int c = kTables.hex[byteAt(p + 2)];
    int d = kTables.hex[byteAt(p + 3)];
    if ((a | b | c | d) < 0) {
        return -1;
    }
    return (a << 12) | (b << 8) | (c << 4) | d;
}

inline bool sameKey(const ValueNode& a, const ValueNode& b) {
    return a.count == b.count && (a.count == 0 || (a.chars[0] == b.chars[0] &&
                                                   std::memcmp(a.chars, b.chars, a.count) == 0));
}

// One scan over the scanner's bytes: the grammar, building into one arena. Strict: the
// standard grammar (JSONScanner::setStrict) instead of the lenient one; every difference is
// an `if constexpr (Strict)`, so the lenient grammar compiles as it did before.
template <class Block, bool Strict> struct JSONGrammar {
    using Scan = BlockScan<Block, Strict>;
    using enum JSONScanner::Code;

    const char* p;
    const char* const end;
    ValueArena& arena;
    // The job's scratch stacks, held here for the scan (and handed back after it): reached
    // through the grammar itself, their storage stays in registers across the stores of
    // nodes, which the ZINDLE_RESTRICT_THIS promise covers.
    std::vector<ValueNode> items;
    std::vector<ValueEntry> entries;
    KeyIndex keyIndex;             // holds the job's slot scratch
    const CharacterSet* numberSet; // null when the default number characters apply
    std::unique_ptr<char[]> ownStrings;
    char* strings = nullptr; // next free byte for string contents
    char* block = nullptr;   // node space: [block, blockEnd)
    char* blockEnd = nullptr;
    // The first node block is sized from the input (documents take about four bytes of
    // nodes per byte of text), so a small document needs one block rather than a doubling
    // series of them.
    size_t blockSize;
    int depth = 0;
    long code = 0;

    explicit JSONGrammar(JSONParseJob& job)
        : p(job.begin), end(job.end), arena(job.arena), items(std::move(job.items)),
          entries(std::move(job.entries)), keyIndex(std::move(job.slots)), numberSet(job.numberSet),
          blockSize(std::clamp<size_t>(static_cast<size_t>(end - p) * 4, 1024, 1 << 15)) {}

    // Where a scanned value goes. Values are written in place once their own nested values
    // are done, so no temporary node is copied (and the stacks may grow meanwhile).
    struct RootSlot {
        ValueNode* node;
        ValueNode& get(JSONGrammar&) const { return *node; }
    };
    struct ItemSlot {
        size_t index;
        ValueNode& get(JSONGrammar& parser) const { return parser.items[index]; }
    };
    struct KeySlot {
        size_t index;
        ValueNode& get(JSONGrammar& parser) const { return parser.entries[index].key; }
    };
    struct EntryValueSlot {
        size_t index;
        ValueNode& get(JSONGrammar& parser) const { return parser.entries[index].value; }
    };

    bool fail(long failure) {
        code = failure;
        return false;
    }

    void skipWhitespace() ZINDLE_RESTRICT_THIS { p = Scan::skipWhitespace(p, end); }
    void skipWhitespace(uint8_t& guess) ZINDLE_RESTRICT_THIS {
        p = Scan::skipWhitespace(p, end, guess);
    }
    // The lengths of the last white space runs seen inside a container of each depth (the
    // indentation of pretty-printed text) and after a colon: speed hints only.
    uint8_t& indent(int level) { return indents[level & 63]; }
    uint8_t indents[64] = {};
    uint8_t afterColon = 1;

    // Decoded strings are never longer than their source text, so space for the rest of the
    // input holds every string of this scan.
    char* stringSpace() ZINDLE_RESTRICT_THIS {
        if (!strings) {
            // Room for the whole-block stores of the string copy past the last string.
            size_t size = static_cast<size_t>(end - p) + 1 + kMaxBlockBytes;
            if (size <= kInlineStringSpace && !block) {
                // The first node block comes with the string space: one arena call (and
                // one chunk) for both.
                size = (size + alignof(ValueNode) - 1) & ~(alignof(ValueNode) - 1);
                strings = static_cast<char*>(arena.allocate(size + blockSize, alignof(ValueNode)));
                block = strings + size;
                blockEnd = block + blockSize;
                blockSize = std::min<size_t>(blockSize * 2, 1 << 15);
            } else if (size <= kInlineStringSpace) {
                strings = static_cast<char*>(arena.allocate(size, 1));
            } else {
                ownStrings.reset(new char[size]);
                strings = ownStrings.get();
            }
        }
        return strings;
    }

    // Space for the nodes of a closed container, cut from blocks of the arena (one arena
    // call per block rather than per container).
    void* nodeSpace(size_t bytes) ZINDLE_RESTRICT_THIS {
        if (static_cast<size_t>(blockEnd - block) < bytes) {
            size_t size = std::max(bytes, blockSize);
            blockSize = std::min<size_t>(blockSize * 2, 1 << 15);
            block = static_cast<char*>(arena.allocate(size, alignof(ValueNode)));
            blockEnd = block + size;
        }
        void* space = block;
        block += bytes;
        return space;
    }

    template <typename Node> static void copyNodes(Node* to, const Node* from, size_t count) {
        // Small containers are the most common: a plain loop beats a call to memcpy.
        if (count <= 32) {
            for (size_t i = 0; i < count; ++i) {
                to[i] = from[i];
            }
        } else {
            std::memcpy(static_cast<void*>(to), from, count * sizeof(Node));
        }
    }

    void finish() {
        if (ownStrings) {
            char* buffer = ownStrings.release();
            arena.retain(std::shared_ptr<const void>(
                buffer, [](const void* b) { delete[] static_cast<const char*>(b); }));
        }
    }

    // A value inside a container, as object() reads it; strings and numbers, the most
    // common, are read right here rather than through object()'s dispatch.
    template <typename Slot>
    __attribute__((always_inline)) bool value(Slot slot) ZINDLE_RESTRICT_THIS {
        skipBeforeValue();
        return valueHere(slot);
    }
    // The white space before a value: none, or one space (as after a colon), is the common
    // case and needs no block; longer runs are guessed.
    void skipBeforeValue() ZINDLE_RESTRICT_THIS {
        if (p < end && byteAt(p) > ' ') {
            return;
        }
        if (end - p >= 2 && *p == ' ' && byteAt(p + 1) > ' ') {
            ++p;
            return;
        }
        skipWhitespace(afterColon);
    }
    // The same, after the white space.
    template <typename Slot>
    __attribute__((always_inline)) bool valueHere(Slot slot) ZINDLE_RESTRICT_THIS {
        if (p < end) {
            const char c = *p;
            if (c == '"') {
                return string(slot, false);
            }
            if (c == '-' || static_cast<unsigned>(c - '0') < 10) {
                return number(slot);
            }
            // Containers go straight to their scans, without object()'s dispatch (and the
            // registers it saves and restores).
            if (c == '{') {
                return dictionary(slot);
            }
            if (c == '[') {
                return array(slot);
            }
        }
        return object(slot, false);
    }

    // The slot holds no value (kind None) until a value is stored in it. skip: false when
    // the caller has just skipped white space.
    template <typename Slot> bool object(Slot slot, bool skip = true) ZINDLE_RESTRICT_THIS {
        if (skip) {
            skipWhitespace(afterColon);
        }
        if (p >= end) {
            if constexpr (Strict) {
                return fail(ValueNotScanned);
            }
            return noValueHere();
        }
        switch (*p) {
        case '"':
        case '\'':
            return string(slot);
        case '{':
            return dictionary(slot);
        case '[':
            return array(slot);
        case 't':
            if (end - p >= 4 && std::memcmp(p, "true", 4) == 0) {
                p += 4;
                ValueNode& out = slot.get(*this);
                out.kind = ValueNode::Number;
                out.flags = ValueNode::IsBool | ValueNode::IsInteger;
                out.number = 1;
            } else if constexpr (Strict) {
                return fail(ValueNotScanned);
            } else {
                return noValueHere();
            }
            return true;
        case 'f':
            if (end - p >= 5 && std::memcmp(p, "false", 5) == 0) {
                p += 5;
                ValueNode& out = slot.get(*this);
                out.kind = ValueNode::Number;
                out.flags = ValueNode::IsBool | ValueNode::IsInteger;
                out.number = 0;
            } else if constexpr (Strict) {
                return fail(ValueNotScanned);
            } else {
                return noValueHere();
            }
            return true;
        case 'n':
            if (end - p >= 4 && std::memcmp(p, "null", 4) == 0) {
                p += 4;
                slot.get(*this).kind = ValueNode::Null;
            } else if constexpr (Strict) {
                return fail(ValueNotScanned);
            } else {
                return noValueHere();
            }
            return true;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return number(slot);
        default:
            if constexpr (Strict) {
                return fail(ValueNotScanned);
            }
            return noValueHere();
        }
    }

    // Set when object() found no value (lenient), which leaves its slot empty; the
    // containers keep it for their own values (a dictionary then needs its merge).
    bool noValue = false;
    bool noValueHere() {
        noValue = true;
        return true;
    }

    // The common form [-]digits[.digits] with at most 19 digits, ending the number run, read
    // without the general reader: up to 15 digits the value is exact (the digits fit a
    // double, and dividing by an exact power of ten rounds correctly). False (nothing
    // consumed) when the general reader is needed.
    bool shortNumber(double& value) ZINDLE_RESTRICT_THIS {
        const char* q = p;
        const bool minus = *q == '-';
        q += minus;
        const char* const first = q;
        uint64_t m = 0;
        while (q < end && static_cast<unsigned>(*q - '0') < 10) {
            m = m * 10 + static_cast<unsigned>(*q++ - '0');
        }
        return shortNumberFrom(first, q, m, minus, value);
    }
    // The same, past the integer digits [first, q), which read as m.
    bool shortNumberFrom(const char* first, const char* q, uint64_t m, bool minus,
                         double& value) ZINDLE_RESTRICT_THIS {
        ptrdiff_t digits = q - first;
        ptrdiff_t fraction = 0;
        if (digits == 0) {
            return false;
        }
        if (q < end && *q == '.') {
            const char* const point = q++;
            while (end - q >= 8 && DecimalNumber::isEightDigits(q)) {
                m = m * 100000000 + DecimalNumber::eightDigits(q); // past 19 digits: refused below
                q += 8;
            }
            while (q < end && static_cast<unsigned>(*q - '0') < 10) {
                m = m * 10 + static_cast<unsigned>(*q++ - '0');
            }
            fraction = q - point - 1;
            if (fraction == 0) {
                return false;
            }
            digits += fraction;
        }
        if (digits > 19 || (q < end && kTables.number[byteAt(q)])) {
            return false;
        }
        double v = static_cast<double>(m);
        if (digits > 15) {
            // Longer mantissas (as in coordinates) take the number reader's quick step.
            if (!DecimalNumber::quickValue(m, -fraction, v)) {
                return false;
            }
        } else if (fraction) {
            v /= kPowersOfTen[fraction];
        }
        value = minus ? -v : v;
        p = q;
        return true;
    }

    // The most common number, an integer of up to 15 digits that ends the number run, is
    // read right here (its value is exact); anything else goes to numberRest.
    template <typename Slot>
    __attribute__((always_inline)) bool number(Slot slot) ZINDLE_RESTRICT_THIS {
        if constexpr (Strict) {
            return strictNumber(slot);
        }
        if (__builtin_expect(!numberSet, 1)) {
            const char* q = p;
            const bool minus = q < end && *q == '-';
            q += minus;
            const char* const first = q;
            uint64_t m = 0; // wraps past 19 digits; refused below
            while (q < end && static_cast<unsigned>(*q - '0') < 10) {
                m = m * 10 + static_cast<unsigned>(*q++ - '0');
            }
            const ptrdiff_t digits = q - first;
            if (digits && digits <= 15 && (q >= end || !kTables.number[byteAt(q)])) {
                const double v = static_cast<double>(static_cast<int64_t>(m));
                ValueNode& out = slot.get(*this);
                out.kind = ValueNode::Number;
                out.flags = 0;
                out.number = minus ? -v : v;
                p = q;
                return true;
            }
            return numberFrom(slot, first, q, m, minus);
        }
        return numberRest(slot);
    }

    // A number whose integer digits [first, q) were read as m and that goes on (a fraction,
    // more digits, an exponent): read on from there, or from the start by numberRest.
    template <typename Slot>
    __attribute__((noinline)) bool numberFrom(Slot slot, const char* first, const char* q,
                                              uint64_t m, bool minus) ZINDLE_RESTRICT_THIS {
        double value;
        if (!shortNumberFrom(first, q, m, minus, value)) {
            return numberRest(slot);
        }
        ValueNode& out = slot.get(*this);
        out.kind = ValueNode::Number;
        out.flags = 0;
        out.number = value;
        return true;
    }

    static bool isDigit(const char* q) { return static_cast<unsigned>(*q - '0') < 10; }

    // A number of the standard grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, not
    // run on by more number characters ("01", "1.2.3", "1e2e3" fail) nor too large for a
    // double. The custom number characters of the scanner do not apply.
    template <typename Slot>
    __attribute__((always_inline)) bool strictNumber(Slot slot) ZINDLE_RESTRICT_THIS {
        const char* q = p;
        const bool minus = q < end && *q == '-';
        q += minus;
        const char* const first = q;
        uint64_t m = 0; // wraps past 19 digits; not used then
        while (q < end && isDigit(q)) {
            m = m * 10 + static_cast<unsigned>(*q++ - '0');
        }
        const ptrdiff_t digits = q - first;
        if (digits == 0 || (digits > 1 && *first == '0')) {
            return fail(NumberNotScanned);
        }
        if (digits <= 15 && (q >= end || !isNumberRunOn(byteAt(q)))) {
            const double v = static_cast<double>(static_cast<int64_t>(m));
            ValueNode& out = slot.get(*this);
            out.kind = ValueNode::Number;
            out.flags = 0;
            out.number = minus ? -v : v;
            p = q;
            return true;
        }
        return strictNumberFrom(slot, first, q, m, minus);
    }
    // Bytes that may not follow a number of the standard grammar.
    static bool isNumberRunOn(unsigned char c) {
        return static_cast<unsigned>(c - '0') < 10 || c == '.' || c == 'e' || c == 'E' ||
               c == '+' || c == '-';
    }
    // The rest of a strict number whose integer digits [first, q) read as m.
    template <typename Slot>
    __attribute__((noinline)) bool strictNumberFrom(Slot slot, const char* first, const char* q,
                                                    uint64_t m, bool minus) ZINDLE_RESTRICT_THIS {
        // The digits read as one mantissa (while they fit 19 digits) and a power of ten.
        ptrdiff_t digits = q - first;
        ptrdiff_t fraction = 0;
        if (q < end && *q == '.') {
            const char* const point = q++;
            while (end - q >= 8 && DecimalNumber::isEightDigits(q)) {
                m = m * 100000000 + DecimalNumber::eightDigits(q); // past 19 digits: not used
                q += 8;
            }
            while (q < end && isDigit(q)) {
                m = m * 10 + static_cast<unsigned>(*q++ - '0');
            }
            fraction = q - point - 1;
            if (fraction == 0) {
                return fail(NumberNotScanned);
            }
            digits += fraction;
        }
        int64_t exponent = 0;
        if (q < end && (*q == 'e' || *q == 'E')) {
            ++q;
            const bool negative = q < end && *q == '-';
            q += q < end && (*q == '+' || *q == '-');
            const char* const exponentDigits = q;
            while (q < end && isDigit(q)) {
                // Past a million the value is an infinity or zero either way.
                exponent = std::min<int64_t>(exponent * 10 + (*q++ - '0'), 1000000);
            }
            if (q == exponentDigits) {
                return fail(NumberNotScanned);
            }
            exponent = negative ? -exponent : exponent;
        }
        if (q < end && isNumberRunOn(byteAt(q))) {
            return fail(NumberNotScanned);
        }
        double value = static_cast<double>(m);
        if (digits <= 15 && exponent == 0) {
            // Exact digits divided by an exact power of ten: correctly rounded.
            value /= kPowersOfTen[fraction];
        } else if (digits > 19 || !DecimalNumber::quickValue(m, exponent - fraction, value)) {
            value = DecimalNumber::read(first, static_cast<size_t>(q - first));
        }
        if (!std::isfinite(value)) {
            return fail(NumberNotScanned);
        }
        value = minus ? -value : value;
        ValueNode& out = slot.get(*this);
        out.kind = ValueNode::Number;
        out.flags = 0;
        out.number = value;
        p = q;
        return true;
    }

    template <typename Slot>
    __attribute__((noinline)) bool numberRest(Slot slot) ZINDLE_RESTRICT_THIS {
        const char* from = p;
        if (!numberSet) {
            if (p >= end || !kTables.number[byteAt(p)]) {
                return fail(NumberNotScanned);
            }
            double value;
            if (!shortNumber(value)) {
                value = DecimalNumber::readRun(p, end);
            }
            ValueNode& out = slot.get(*this);
            out.kind = ValueNode::Number;
            out.flags = 0;
            out.number = value;
            return true;
        } else {
            while (p < end && numberSet->byteIsMember(byteAt(p))) {
                ++p;
            }
        }
        if (p == from) {
            return fail(NumberNotScanned);
        }
        double value = DecimalNumber::read(from, static_cast<size_t>(p - from));
        ValueNode& out = slot.get(*this);
        out.kind = ValueNode::Number;
        out.flags = 0;
        out.number = value;
        return true;
    }

    // skip: false when the caller has just skipped white space (a second skip finds none).
    // The common string (no escape, no byte above 0x7F) is copied in one run right here;
    // the rest goes on in stringRest.
    template <typename Slot> bool string(Slot slot, bool skip = true) ZINDLE_RESTRICT_THIS {
        const char* start = p;
        if (skip) {
            skipWhitespace();
        }
        if (p >= end || *p != '"') {
            p = start;
            return fail(StringNotStarted);
        }
        char* const first = stringSpace();
        char* o = first;
        bool high = false;
        const char* q = Scan::copyString(p + 1, end, o, high);
        if (__builtin_expect(q < end && *q == '"' && !high, 1)) {
            p = q + 1;
        } else {
            o = stringRest(start, p + 1, o, q, high);
            if (!o) {
                return false;
            }
        }
        ValueNode& out = slot.get(*this);
        out.kind = ValueNode::String;
        out.flags = 0;
        out.count = static_cast<uint32_t>(o - first);
        out.chars = first;
        strings = o;
        return true;
    }

    // The rest of a string whose first run, the text [text, q), was copied to end at o
    // (high: that run has a byte above 0x7F): escapes and later runs. Returns the end of
    // the decoded string, or null (the cursor back at start) on failure.
    __attribute__((noinline)) char* stringRest(const char* start, const char* text, char* o,
                                               const char* q, bool high) ZINDLE_RESTRICT_THIS {
        for (;;) {
            // The check reads the run's text rather than the copy just stored; the data may
            // be read up to its end.
            if (high && !Block::validUTF8(text, static_cast<size_t>(q - text), end)) {
                p = start;
                fail(StringUnicodeNotDecoded);
                return nullptr;
            }
            p = q;
            if (p >= end) {
                p = start;
                fail(StringNotTerminated);
                return nullptr;
            }
            if constexpr (Strict) {
                // The strict copy also stops at control characters, which must be escaped.
                if (byteAt(p) < 0x20) {
                    p = start;
                    fail(StringControlCharacter);
                    return nullptr;
                }
            }
            if (*p++ == '"') {
                return o;
            }
            // A backslash: the escape letter (none at the end of the data).
            char letter = 0;
            if (p < end) {
                letter = *p++;
            }
            switch (letter) {
            case '"':
            case '/':
            case '\\':
                *o++ = letter;
                break;
            case 'b':
                *o++ = '\b';
                break;
            case 'f':
                *o++ = '\f';
                break;
            case 'n':
                *o++ = '\n';
                break;
            case 'r':
                *o++ = '\r';
                break;
            case 't':
                *o++ = '\t';
                break;
            case 'u': {
                int unit = hex4(p, end);
                if (unit < 0) {
                    p = start;
                    fail(StringUnicodeNotDecoded);
                    return nullptr;
                }
                p += 4;
                uint32_t cp = static_cast<uint32_t>(unit);
                // A high surrogate directly followed by an escaped low one is one character.
                if (cp >= 0xD800 && cp <= 0xDBFF && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                    int low = hex4(p + 2, end);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        cp =
                            0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
                        p += 6;
                    }
                }
                if constexpr (Strict) {
                    // A surrogate left over is not a character.
                    if (cp >= 0xD800 && cp <= 0xDFFF) {
                        p = start;
                        fail(StringUnicodeNotDecoded);
                        return nullptr;
                    }
                }
                UTF8::encode(cp, o);
                break;
            }
            default:
                p = start;
                fail(StringUnknownEscape);
                return nullptr;
            }
            text = p;
            high = false;
            q = Scan::copyString(p, end, o, high);
        }
    }

    // The whole rest of the input as one text: white space, one value (a dictionary when
    // asked), white space, the end. On failure the cursor goes back to where it began.
    template <typename Slot> bool text(Slot slot, bool asDictionary) ZINDLE_RESTRICT_THIS {
        const char* const start = p;
        skipWhitespace();
        const bool ok = asDictionary ? dictionary(slot) : object(slot, false);
        if (ok) {
            skipWhitespace();
            if (p >= end) {
                return true;
            }
            fail(TextAfterValue);
        }
        p = start;
        return false;
    }

    template <typename Slot> bool dictionary(Slot slot) ZINDLE_RESTRICT_THIS {
        const char* start = p;
        if (p >= end || *p != '{') {
            return fail(DictionaryNotStarted);
        }
        if (depth >= JSONScanner::kMaxDepth) {
            return fail(DictionaryValueNotScanned);
        }
        ++p;
        ++depth;
        const size_t base = entries.size();
        size_t n = 0; // entries so far
        // Set when a key repeats an earlier one or a value scanned to nothing: the entries
        // then need the merge of closeDictionary.
        bool merge = false;
        const bool noValueOutside = noValue;
        noValue = false;
        KeyFilter filter;
        auto failWith = [&](long failure) {
            entries.resize(base);
            p = start;
            --depth;
            return fail(failure);
        };
        skipWhitespace(indent(depth));
        for (;;) {
            // White space is behind: skipped above, or after the comma below. The strict
            // grammar takes no "}" after a comma.
            if (p < end && *p == '}' && (!Strict || n == 0)) {
                break;
            }
            const size_t index = base + n++;
            entries.emplace_back();
            if (!string(KeySlot{index}, false)) {
                return failWith(DictionaryKeyNotScanned);
            }
            if (n <= kFilteredEntries) {
                const ValueNode& key = entries[index].key;
                if (filter.mayRepeat(key.chars, key.count)) {
                    merge |= repeatsEarlierKey(base, index);
                }
            }
            // Compact text has no white space before the colon, nor before the comma below:
            // each is looked for first.
            if (p >= end || *p != ':') {
                skipWhitespace();
                if (p >= end || *p != ':') {
                    return failWith(DictionaryKeyNotTerminated);
                }
            }
            ++p;
            if (!value(EntryValueSlot{index})) {
                return failWith(DictionaryValueNotScanned);
            }
            if (p >= end || *p != ',') {
                skipWhitespace(indent(depth - 1));
            }
            if (p < end && *p == ',') {
                ++p;
                skipWhitespace(indent(depth));
                continue; // lenient: a "}" now closes (a trailing comma is accepted)
            }
            if (p < end && *p == '}') {
                break;
            }
            return failWith(DictionaryPairsNotDelimited);
        }
        ++p; // the closing brace
        --depth;
        merge |= noValue; // a value scanned to nothing
        noValue = noValueOutside;
        auto [copy, count] = closeDictionary(base, merge);
        ValueNode& out = slot.get(*this);
        out.kind = ValueNode::Dictionary;
        out.flags = 0;
        out.count = count;
        out.entries = copy;
        return true;
    }

    template <typename Slot> bool array(Slot slot) ZINDLE_RESTRICT_THIS {
        const char* start = p;
        if (p >= end || *p != '[') {
            return fail(ArrayNotStarted);
        }
        if (depth >= JSONScanner::kMaxDepth) {
            return fail(ArrayValueNotScanned);
        }
        ++p;
        ++depth;
        const size_t base = items.size();
        // Elements that scan to nothing are left out here; they leave no mark outside.
        const bool noValueOutside = noValue;
        auto failWith = [&](long failure) {
            items.resize(base);
            p = start;
            --depth;
            return fail(failure);
        };
        skipWhitespace(indent(depth));
        // Elements go straight into the free part of the node block while they are scalars
        // and it has room (the nodes are claimed only when the array closes; scalars take
        // no node space meanwhile). A container element, or a full block, moves them to the
        // items stack, where the rest follow.
        ValueNode* const run = reinterpret_cast<ValueNode*>(block);
        const size_t room = block ? static_cast<size_t>(blockEnd - block) / sizeof(ValueNode) : 0;
        size_t written = 0;
        bool stacked = false;
        for (;;) {
            // The strict grammar takes no "]" after a comma.
            if (p < end && *p == ']' && (!Strict || (!stacked && written == 0))) {
                break;
            }
            bool scanned = false;
            if (!stacked) {
                skipBeforeValue();
                if (written < room && (p >= end || (*p != '{' && *p != '['))) {
                    ValueNode* node = new (run + written) ValueNode();
                    scanned = valueHere(RootSlot{node});
                    // An element that scans to no value (as in [1,,2]) is left out.
                    written += node->kind != ValueNode::None;
                } else {
                    stacked = true;
                    items.insert(items.end(), run, run + written);
                }
            }
            if (stacked) {
                const size_t index = items.size();
                items.emplace_back();
                scanned = value(ItemSlot{index});
                if (scanned && items[index].kind == ValueNode::None) {
                    items.pop_back();
                }
            }
            if (!scanned) {
                return failWith(ArrayValueNotScanned);
            }
            if (p >= end || *p != ',') {
                skipWhitespace(indent(depth - 1));
            }
            if (p < end && *p == ',') {
                ++p;
                skipWhitespace(indent(depth));
                continue;
            }
            if (p < end && *p == ']') {
                break;
            }
            return failWith(ArrayNotTerminated);
        }
        ++p; // the closing bracket
        --depth;
        noValue = noValueOutside;
        size_t count = written;
        ValueNode* nodes = nullptr;
        if (!stacked) {
            if (count) {
                nodes = run;
                block += count * sizeof(ValueNode);
            }
        } else {
            count = items.size() - base;
            if (count) {
                nodes = static_cast<ValueNode*>(nodeSpace(count * sizeof(ValueNode)));
                copyNodes(nodes, items.data() + base, count);
            }
            items.resize(base);
        }
        ValueNode& out = slot.get(*this);
        out.kind = ValueNode::Array;
        out.flags = 0;
        out.count = static_cast<uint32_t>(count);
        out.items = nodes;
        return true;
    }

    // The first kFilteredEntries keys of a dictionary are checked for repeats as they are
    // read (KeyFilter); a dictionary with more entries has all of its keys checked through
    // the hash table when it closes.
    static constexpr size_t kFilteredEntries = 64;

    // A set of 512 bits, one set by each key's fingerprint (its length and its first and last
    // eight bytes, hashed). Prints that differ are never the same key, so only a key whose bit
    // was set already may repeat an earlier one, and only then are the keys themselves
    // compared.
    struct KeyFilter {
        uint64_t seen[8] = {};
        // chars, count: a decoded key in the string space, which may be read eight bytes past
        // the key's end (it keeps kMaxBlockBytes of room); the bytes past the key are masked
        // out, so equal keys always give equal prints.
        bool mayRepeat(const char* chars, size_t count) {
            const bool longKey = count >= 8;
            uint64_t head;
            uint64_t tail;
            std::memcpy(&head, chars, sizeof head);
            std::memcpy(&tail, chars + (longKey ? count - 8 : 0), sizeof tail);
            if constexpr (std::endian::native == std::endian::big) {
                head = __builtin_bswap64(head);
                tail = __builtin_bswap64(tail);
            }
            head &= longKey ? ~uint64_t(0) : (uint64_t(1) << (8 * count)) - 1;
            tail &= longKey ? ~uint64_t(0) : 0;
            const uint64_t print =
                ((head ^ count) * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full);
            const uint32_t bit = static_cast<uint32_t>(print >> 55);
            const uint64_t mask = uint64_t(1) << (bit & 63);
            uint64_t& word = seen[bit >> 6];
            const bool set = (word & mask) != 0;
            word |= mask;
            return set;
        }
    };

    // True when the key of entry index repeats the key of an entry from base on.
    bool repeatsEarlierKey(size_t base, size_t index) const {
        const ValueNode& key = entries[index].key;
        for (size_t i = base; i < index; ++i) {
            if (sameKey(entries[i].key, key)) {
                return true;
            }
        }
        return false;
    }

    // True when a key of the n entries at e repeats an earlier one (n above kFilteredEntries).
    // The index takes time linear in the keys whatever they are (KeyIndex).
    bool hasRepeatedKey(const ValueEntry* e, size_t n) { return keyIndex.hasRepeat(e, n); }

    // Copies the entries from base on into the arena and drops them from the stack. merge:
    // a key repeats among the first kFilteredEntries, or a value scanned to nothing.
    std::pair<const ValueEntry*, uint32_t> closeDictionary(size_t base, bool merge) {
        const size_t n = entries.size() - base;
        if (!merge && (n <= kFilteredEntries || !hasRepeatedKey(entries.data() + base, n))) {
            ValueEntry* copy = nullptr;
            if (n) {
                copy = static_cast<ValueEntry*>(nodeSpace(n * sizeof(ValueEntry)));
                copyNodes(copy, entries.data() + base, n);
            }
            entries.resize(base);
            return {copy, static_cast<uint32_t>(n)};
        }
        return mergeEntries(base);
    }

    // closeDictionary for entries with a repeated key or a value that scanned to nothing,
    // out of line: dictionary semantics, a repeated key replaces the value in place; a key
    // whose value scanned to nothing is removed (and appended afresh if it comes again).
    __attribute__((noinline)) std::pair<const ValueEntry*, uint32_t> mergeEntries(size_t base) {
        const size_t n = entries.size() - base;
        std::vector<ValueEntry> merged;
        std::vector<bool> removed;
        // Per key (by its first entry): where it stands in merged, or kAbsent.
        constexpr uint32_t kAbsent = UINT32_MAX;
        std::vector<uint32_t> first;
        keyIndex.firstOccurrences(entries.data() + base, n, first);
        std::vector<uint32_t> position(n, kAbsent);
        size_t live = 0;
        for (size_t i = 0; i < n; ++i) {
            const ValueEntry& entry = entries[base + i];
            uint32_t& at = position[first[i]];
            if (entry.value.kind == ValueNode::None) {
                if (at != kAbsent) {
                    removed[at] = true;
                    at = kAbsent;
                    --live;
                }
            } else if (at != kAbsent) {
                merged[at].value = entry.value;
            } else {
                at = static_cast<uint32_t>(merged.size());
                merged.push_back(entry);
                removed.push_back(false);
                ++live;
            }
        }
        entries.resize(base);
        if (!live) {
            return {nullptr, 0};
        }
        auto* copy = static_cast<ValueEntry*>(nodeSpace(live * sizeof(ValueEntry)));
        size_t k = 0;
        for (size_t i = 0; i < merged.size(); ++i) {
            if (!removed[i]) {
                copy[k++] = merged[i];
            }
        }
        return {copy, static_cast<uint32_t>(live)};
    }
};

// Runs one job with the grammar over Block.
// Runs one job with the grammar over Block, lenient or strict. Each kernel's lenient and
// strict grammars are instantiated in source files of their own: in one file the compiler
// would share its inlining budget between them, and the lenient grammar would lose speed.
template <class Block, bool Strict> bool runGrammar(JSONParseJob& job) {
    JSONGrammar<Block, Strict> grammar(job);
    using Root = typename JSONGrammar<Block, Strict>::RootSlot;
    bool ok = false;
    switch (job.kind) {
    case JSONParseJob::Text:
    case JSONParseJob::DictionaryText:
        ok = grammar.text(Root{&job.node}, job.kind == JSONParseJob::DictionaryText);
        break;
    case JSONParseJob::Object:
        ok = grammar.object(Root{&job.node});
        break;
    case JSONParseJob::Dictionary:
        ok = grammar.dictionary(Root{&job.node});
        break;
    case JSONParseJob::Array:
        ok = grammar.array(Root{&job.node});
        break;
    case JSONParseJob::String:
        ok = grammar.string(Root{&job.node});
        break;
    case JSONParseJob::Number:
        ok = grammar.number(Root{&job.node});
        break;
    }
    job.stop = grammar.p;
    job.items = std::move(grammar.items);
    job.entries = std::move(grammar.entries);
    job.slots = grammar.keyIndex.takeScratch();
    job.items.clear();
    job.entries.clear();
    if (!ok) {
        job.code = grammar.code;
        return false;
    }
    grammar.finish();
    return true;
}

} // namespace
} // namespace zindle
