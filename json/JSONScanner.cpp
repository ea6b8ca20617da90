#include "json/JSONScanner.h"

#include "platform/foundation/UTF8.h"
#include "json/DecimalNumber.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zindle {

namespace {

constexpr const char* kDeserializerErrorDomain = "JSONDeserializerErrorDomain";

// Strings up to this size go into the node arena; longer inputs get a string buffer of
// their own, retained by the arena.
constexpr size_t kInlineStringSpace = 64 * 1024;

struct Tables {
    bool whitespace[256] = {};
    bool number[256] = {};
    int8_t hex[256] = {};
    constexpr Tables() {
        for (int c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
            whitespace[c] = true;
        }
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

// The first double quote or backslash in [p, end), or end; high is set when a byte of 0x80
// or above comes before it.
inline const char* findQuoteOrBackslash(const char* p, const char* end, bool& high) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned stop = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash))));
        unsigned top = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (stop) {
            unsigned at = static_cast<unsigned>(__builtin_ctz(stop));
            high |= (top & ((1u << at) - 1)) != 0;
            return p + at;
        }
        high |= top != 0;
        p += 16;
    }
#else
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        constexpr uint64_t ones = 0x0101010101010101ull;
        constexpr uint64_t tops = 0x8080808080808080ull;
        uint64_t q = w ^ (ones * '"');
        uint64_t b = w ^ (ones * '\\');
        uint64_t stop = (((q - ones) & ~q) | ((b - ones) & ~b)) & tops;
        if (stop) {
            unsigned at = static_cast<unsigned>(__builtin_ctzll(stop)) / 8;
            for (unsigned i = 0; i < at; ++i) {
                high |= byteAt(p + i) >= 0x80;
            }
            return p + at;
        }
        high |= (w & tops) != 0;
        p += 8;
    }
#endif
    for (; p < end; ++p) {
        unsigned char c = byteAt(p);
        if (c == '"' || c == '\\') {
            return p;
        }
        high |= c >= 0x80;
    }
    return end;
}

// Copies the bytes of [p, end) up to the first double quote or backslash to o and returns
// where it stopped (end when none); high is set when a byte of 0x80 or above was copied.
// Sixteen bytes are stored at a time, so o needs 16 bytes of room past what is copied.
inline const char* copyUpToQuoteOrBackslash(const char* p, const char* end, char*& o, bool& high) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
        unsigned stop = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash))));
        unsigned top = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (stop) {
            unsigned at = static_cast<unsigned>(__builtin_ctz(stop));
            high |= (top & ((1u << at) - 1)) != 0;
            o += at;
            return p + at;
        }
        high |= top != 0;
        p += 16;
        o += 16;
    }
#endif
    for (; p < end; ++p) {
        unsigned char c = byteAt(p);
        if (c == '"' || c == '\\') {
            return p;
        }
        high |= c >= 0x80;
        *o++ = static_cast<char>(c);
    }
    return end;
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

uint64_t hashKey(const ValueNode& key) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t i = 0; i < key.count; ++i) {
        h = (h ^ static_cast<unsigned char>(key.chars[i])) * 1099511628211ull;
    }
    return h ^ (h >> 29);
}

inline bool sameKey(const ValueNode& a, const ValueNode& b) {
    return a.count == b.count && (a.count == 0 || (a.chars[0] == b.chars[0] &&
                                                   std::memcmp(a.chars, b.chars, a.count) == 0));
}

inline std::string_view keyView(const ValueNode& key) {
    return {key.chars, key.count};
}

const char* description(long code) {
    switch (code) {
    case JSONScanner::DictionaryNotStarted:
        return "Could not scan dictionary. Dictionary that does not start with '{' character.";
    case JSONScanner::DictionaryKeyNotScanned:
        return "Could not scan dictionary. Failed to scan a key.";
    case JSONScanner::DictionaryKeyNotTerminated:
        return "Could not scan dictionary. Key was not terminated with a ':' character.";
    case JSONScanner::DictionaryValueNotScanned:
        return "Could not scan dictionary. Failed to scan a value.";
    case JSONScanner::DictionaryPairsNotDelimited:
        return "Could not scan dictionary. Key value pairs not delimited with a ',' character.";
    case JSONScanner::ArrayNotStarted:
        return "Could not scan array. Array not started by a '[' character.";
    case JSONScanner::ArrayValueNotScanned:
        return "Could not scan array. Could not scan a value.";
    case JSONScanner::ArrayNotTerminated:
        return "Could not scan array. Array not terminated by a ']' character.";
    case JSONScanner::StringNotStarted:
        return "Could not scan string constant. String not started by a '\"' character.";
    case JSONScanner::StringUnicodeNotDecoded:
        return "Could not scan string constant. Unicode character could not be decoded.";
    case JSONScanner::StringUnknownEscape:
        return "Could not scan string constant. Unknown escape code.";
    case JSONScanner::NumberNotScanned:
        return "Could not scan number constant.";
    case JSONScanner::StringNotTerminated:
        return "Could not scan string constant. String not terminated by a '\"' character.";
    default:
        return nullptr;
    }
}

// Converts UTF-16 or UTF-32 (unitBytes 2 or 4) to UTF-8; false when the bytes do not decode.
bool convertToUTF8(const unsigned char* bytes, size_t length, int unitBytes, bool bigEndian,
                   std::string& out) {
    if (length % static_cast<size_t>(unitBytes) != 0) {
        return false;
    }
    out.resize(length / static_cast<size_t>(unitBytes) * 4);
    char* o = out.data();
    auto unit = [&](size_t i) -> uint32_t {
        const unsigned char* u = bytes + i;
        if (unitBytes == 2) {
            return bigEndian ? (uint32_t(u[0]) << 8 | u[1]) : (uint32_t(u[1]) << 8 | u[0]);
        }
        return bigEndian
                   ? (uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | u[3])
                   : (uint32_t(u[3]) << 24 | uint32_t(u[2]) << 16 | uint32_t(u[1]) << 8 | u[0]);
    };
    for (size_t i = 0; i < length; i += static_cast<size_t>(unitBytes)) {
        uint32_t cp = unit(i);
        if (unitBytes == 2 && cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 2 >= length) {
                return false;
            }
            uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            return false;
        }
        UTF8::encode(cp, o);
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return true;
}

} // namespace

// One scan over the scanner's bytes: the grammar, building into one arena.
struct JSONScanner::Parser {
    const char* p;
    const char* const end;
    ValueArena& arena;
    std::vector<ValueNode>& items;
    std::vector<ValueEntry>& entries;
    std::vector<uint32_t>& slots;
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

    Parser(const char* from, const char* to, ValueArena& into, JSONScanner& scanner,
           const CharacterSet* customNumberSet)
        : p(from), end(to), arena(into), items(scanner.items_), entries(scanner.entries_),
          slots(scanner.slots_), numberSet(customNumberSet),
          blockSize(std::clamp<size_t>(static_cast<size_t>(to - from) * 4, 1024, 1 << 15)) {}

    // Where a scanned value goes. Values are written in place once their own nested values
    // are done, so no temporary node is copied (and the stacks may grow meanwhile).
    struct RootSlot {
        ValueNode* node;
        ValueNode& get(Parser&) const { return *node; }
    };
    struct ItemSlot {
        size_t index;
        ValueNode& get(Parser& parser) const { return parser.items[index]; }
    };
    struct KeySlot {
        size_t index;
        ValueNode& get(Parser& parser) const { return parser.entries[index].key; }
    };
    struct EntryValueSlot {
        size_t index;
        ValueNode& get(Parser& parser) const { return parser.entries[index].value; }
    };

    bool fail(long failure) {
        code = failure;
        return false;
    }

    void skipWhitespace() {
        while (p < end && kTables.whitespace[byteAt(p)]) {
            ++p;
        }
    }

    // Decoded strings are never longer than their source text, so space for the rest of the
    // input holds every string of this scan.
    char* stringSpace() {
        if (!strings) {
            // 16 more for the whole 16-byte stores of the copy.
            size_t size = static_cast<size_t>(end - p) + 1 + 16;
            if (size <= kInlineStringSpace) {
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
    void* nodeSpace(size_t bytes) {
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
        if (count <= 4) {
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

    // The slot holds no value (kind None) until a value is stored in it.
    template <typename Slot> bool object(Slot slot) {
        skipWhitespace();
        if (p >= end) {
            return true;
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
            }
            return true;
        case 'f':
            if (end - p >= 5 && std::memcmp(p, "false", 5) == 0) {
                p += 5;
                ValueNode& out = slot.get(*this);
                out.kind = ValueNode::Number;
                out.flags = ValueNode::IsBool | ValueNode::IsInteger;
                out.number = 0;
            }
            return true;
        case 'n':
            if (end - p >= 4 && std::memcmp(p, "null", 4) == 0) {
                p += 4;
                slot.get(*this).kind = ValueNode::Null;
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
            return true;
        }
    }

    // The common form [-]digits[.digits] with at most 19 digits, ending the number run, read
    // without the general reader: up to 15 digits the value is exact (the digits fit a
    // double, and dividing by an exact power of ten rounds correctly). False (nothing
    // consumed) when the general reader is needed.
    bool shortNumber(double& value) {
        const char* q = p;
        const bool minus = *q == '-';
        q += minus;
        const char* const first = q;
        uint64_t m = 0;
        while (q < end && static_cast<unsigned>(*q - '0') < 10) {
            m = m * 10 + static_cast<unsigned>(*q++ - '0');
        }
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

    template <typename Slot> bool number(Slot slot) {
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
    template <typename Slot> bool string(Slot slot, bool skip = true) {
        const char* start = p;
        if (skip) {
            skipWhitespace();
        }
        if (p >= end || *p != '"') {
            p = start;
            return fail(StringNotStarted);
        }
        ++p;
        char* const first = stringSpace();
        char* o = first;
        for (;;) {
            bool high = false;
            char* const run = o;
            const char* q = copyUpToQuoteOrBackslash(p, end, o, high);
            if (high && !UTF8::isValid(run, static_cast<size_t>(o - run))) {
                p = start;
                return fail(StringUnicodeNotDecoded);
            }
            p = q;
            if (p >= end) {
                p = start;
                return fail(StringNotTerminated);
            }
            if (*p++ == '"') {
                break;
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
                    return fail(StringUnicodeNotDecoded);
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
                UTF8::encode(cp, o);
                break;
            }
            default:
                p = start;
                return fail(StringUnknownEscape);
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

    template <typename Slot> bool dictionary(Slot slot) {
        const char* start = p;
        if (p >= end || *p != '{') {
            return fail(DictionaryNotStarted);
        }
        if (depth >= kMaxDepth) {
            return fail(DictionaryValueNotScanned);
        }
        ++p;
        ++depth;
        const size_t base = entries.size();
        bool removals = false;
        auto failWith = [&](long failure) {
            entries.resize(base);
            p = start;
            --depth;
            return fail(failure);
        };
        skipWhitespace();
        for (;;) {
            // White space is behind: skipped above, or after the comma below.
            if (p < end && *p == '}') {
                break;
            }
            const size_t index = entries.size();
            entries.emplace_back();
            if (!string(KeySlot{index}, false)) {
                return failWith(DictionaryKeyNotScanned);
            }
            skipWhitespace();
            if (p >= end || *p != ':') {
                return failWith(DictionaryKeyNotTerminated);
            }
            ++p;
            if (!object(EntryValueSlot{index})) {
                return failWith(DictionaryValueNotScanned);
            }
            removals |= entries[index].value.kind == ValueNode::None;
            skipWhitespace();
            if (p < end && *p == ',') {
                ++p;
                skipWhitespace();
                continue; // a "}" now closes (a trailing comma is accepted)
            }
            if (p < end && *p == '}') {
                break;
            }
            return failWith(DictionaryPairsNotDelimited);
        }
        ++p; // the closing brace
        --depth;
        auto [copy, count] = closeDictionary(base, removals);
        ValueNode& out = slot.get(*this);
        out.kind = ValueNode::Dictionary;
        out.flags = 0;
        out.count = count;
        out.entries = copy;
        return true;
    }

    template <typename Slot> bool array(Slot slot) {
        const char* start = p;
        if (p >= end || *p != '[') {
            return fail(ArrayNotStarted);
        }
        if (depth >= kMaxDepth) {
            return fail(ArrayValueNotScanned);
        }
        ++p;
        ++depth;
        const size_t base = items.size();
        auto failWith = [&](long failure) {
            items.resize(base);
            p = start;
            --depth;
            return fail(failure);
        };
        skipWhitespace();
        for (;;) {
            if (p < end && *p == ']') {
                break;
            }
            const size_t index = items.size();
            items.emplace_back();
            if (!object(ItemSlot{index})) {
                return failWith(ArrayValueNotScanned);
            }
            // An element that scans to no value (as in [1,,2]) is left out.
            if (items[index].kind == ValueNode::None) {
                items.pop_back();
            }
            skipWhitespace();
            if (p < end && *p == ',') {
                ++p;
                skipWhitespace();
                continue;
            }
            if (p < end && *p == ']') {
                break;
            }
            return failWith(ArrayNotTerminated);
        }
        ++p; // the closing bracket
        --depth;
        size_t count = items.size() - base;
        ValueNode* nodes = nullptr;
        if (count) {
            nodes = static_cast<ValueNode*>(nodeSpace(count * sizeof(ValueNode)));
            copyNodes(nodes, items.data() + base, count);
        }
        items.resize(base);
        ValueNode& out = slot.get(*this);
        out.kind = ValueNode::Array;
        out.flags = 0;
        out.count = static_cast<uint32_t>(count);
        out.items = nodes;
        return true;
    }

    bool hasRepeatedKey(const ValueEntry* e, size_t n) {
        if (n <= 16) {
            // Compare cheap fingerprints (length, first, middle and last byte) pairwise; only
            // equal fingerprints need the bytes compared.
            uint32_t prints[16];
            for (size_t i = 0; i < n; ++i) {
                const ValueNode& key = e[i].key;
                uint32_t print = key.count;
                if (key.count) {
                    print ^= (uint32_t(byteAt(key.chars)) << 8) ^
                             (uint32_t(byteAt(key.chars + key.count - 1)) << 16) ^
                             (uint32_t(byteAt(key.chars + key.count / 2)) << 24);
                }
                prints[i] = print;
            }
            for (size_t i = 1; i < n; ++i) {
                for (size_t j = 0; j < i; ++j) {
                    if (prints[i] == prints[j] && sameKey(e[i].key, e[j].key)) {
                        return true;
                    }
                }
            }
            return false;
        }
        size_t capacity = 32;
        while (capacity < 2 * n) {
            capacity *= 2;
        }
        slots.assign(capacity, 0);
        const size_t mask = capacity - 1;
        for (size_t i = 0; i < n; ++i) {
            size_t h = static_cast<size_t>(hashKey(e[i].key)) & mask;
            while (slots[h]) {
                if (sameKey(e[slots[h] - 1].key, e[i].key)) {
                    return true;
                }
                h = (h + 1) & mask;
            }
            slots[h] = static_cast<uint32_t>(i + 1);
        }
        return false;
    }

    // Copies the entries from base on into the arena and drops them from the stack.
    std::pair<const ValueEntry*, uint32_t> closeDictionary(size_t base, bool removals) {
        const size_t n = entries.size() - base;
        if (!removals && !hasRepeatedKey(entries.data() + base, n)) {
            ValueEntry* copy = nullptr;
            if (n) {
                copy = static_cast<ValueEntry*>(nodeSpace(n * sizeof(ValueEntry)));
                copyNodes(copy, entries.data() + base, n);
            }
            entries.resize(base);
            return {copy, static_cast<uint32_t>(n)};
        }
        // Dictionary semantics: a repeated key replaces the value in place; a key whose value
        // scanned to nothing is removed (and appended afresh if it comes again).
        std::vector<ValueEntry> merged;
        std::vector<bool> removed;
        std::unordered_map<std::string_view, size_t> index;
        for (size_t i = base; i < base + n; ++i) {
            const ValueEntry& entry = entries[i];
            auto found = index.find(keyView(entry.key));
            if (entry.value.kind == ValueNode::None) {
                if (found != index.end()) {
                    removed[found->second] = true;
                    index.erase(found);
                }
            } else if (found != index.end()) {
                merged[found->second].value = entry.value;
            } else {
                index.emplace(keyView(entry.key), merged.size());
                merged.push_back(entry);
                removed.push_back(false);
            }
        }
        entries.resize(base);
        size_t live = index.size();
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

namespace {

// Scratch stacks kept per thread between scanners, so that parsing one document after
// another reuses warm memory instead of growing fresh vectors each time.
struct Scratch {
    std::vector<ValueNode> items;
    std::vector<ValueEntry> entries;
    std::vector<uint32_t> slots;
};
thread_local Scratch t_scratch;
constexpr size_t kScratchKeptBytes = 4 << 20;

} // namespace

JSONScanner::JSONScanner()
    : items_(std::move(t_scratch.items)), entries_(std::move(t_scratch.entries)),
      slots_(std::move(t_scratch.slots)) {
    items_.clear();
    entries_.clear();
}

JSONScanner::~JSONScanner() {
    // Hand the stacks back unless another scanner of this thread already did, or they grew
    // too large to keep.
    if (t_scratch.items.capacity() < items_.capacity() &&
        items_.capacity() * sizeof(ValueNode) <= kScratchKeptBytes) {
        t_scratch.items = std::move(items_);
    }
    if (t_scratch.entries.capacity() < entries_.capacity() &&
        entries_.capacity() * sizeof(ValueEntry) <= kScratchKeptBytes) {
        t_scratch.entries = std::move(entries_);
    }
    if (t_scratch.slots.capacity() < slots_.capacity() &&
        slots_.capacity() * sizeof(uint32_t) <= kScratchKeptBytes) {
        t_scratch.slots = std::move(slots_);
    }
}

std::shared_ptr<JSONScanner> JSONScanner::scannerWithData(const Value& data) {
    auto scanner = std::make_shared<JSONScanner>();
    scanner->setData(data);
    return scanner;
}

Error JSONScanner::errorWithCode(long code) {
    const char* text = description(code);
    if (!text) {
        return Error(kErrorDomain, code);
    }
    return Error::withDescription(kErrorDomain, code, text);
}

void JSONScanner::assignBytes(const char* bytes, size_t length) {
    if (!bytes || length < 4) {
        DataScanner::assignBytes(bytes, length);
        return;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    int unitBytes = 0;
    bool bigEndian = false;
    if (b[0] && !b[1] && b[2] && !b[3]) {
        unitBytes = 2;
    } else if (b[0] && !b[1] && !b[2] && !b[3]) {
        unitBytes = 4;
    } else if (!b[0] && b[1] && !b[2] && b[3]) {
        unitBytes = 2;
        bigEndian = true;
    } else if (!b[0] && !b[1] && !b[2] && b[3]) {
        unitBytes = 4;
        bigEndian = true;
    }
    if (!unitBytes) {
        DataScanner::assignBytes(bytes, length);
        return;
    }
    std::string converted;
    if (!convertToUTF8(b, length, unitBytes, bigEndian, converted)) {
        DataScanner::assignBytes(nullptr, 0);
        return;
    }
    converted_ = std::move(converted);
    DataScanner::assignBytes(converted_.data(), converted_.size());
}

bool JSONScanner::scan(Kind kind, Value* value, Error* error) {
    if (!hasData_) {
        // Without data (a conversion failed) every scan fails without reading.
        long codes[] = {0, DictionaryNotStarted, ArrayNotStarted, StringNotStarted,
                        NumberNotScanned};
        if (error) {
            *error = kind == Kind::Object ? Error(kDeserializerErrorDomain, -1)
                                          : errorWithCode(codes[static_cast<int>(kind)]);
        }
        return false;
    }
    auto arena = std::make_shared<ValueArena>();
    Parser parser(current_, end_, *arena, *this,
                  hasDefaultDoubleCharacters() ? nullptr : doubleCharacters().get());
    ValueNode node;
    bool ok = false;
    if (kind == Kind::Number && !doubleCharacters()) {
        ok = parser.fail(NumberNotScanned);
    } else {
        switch (kind) {
        case Kind::Object:
            ok = parser.object(Parser::RootSlot{&node});
            break;
        case Kind::Dictionary:
            ok = parser.dictionary(Parser::RootSlot{&node});
            break;
        case Kind::Array:
            ok = parser.array(Parser::RootSlot{&node});
            break;
        case Kind::String:
            ok = parser.string(Parser::RootSlot{&node});
            break;
        case Kind::Number:
            ok = parser.number(Parser::RootSlot{&node});
            break;
        }
    }
    current_ = parser.p;
    items_.clear();
    entries_.clear();
    if (!ok) {
        if (error) {
            *error = errorWithCode(parser.code);
        }
        return false;
    }
    parser.finish();
    if (value) {
        bool payload = node.kind == ValueNode::String || node.kind == ValueNode::Array ||
                       node.kind == ValueNode::Dictionary;
        *value = node.kind == ValueNode::None ? Value()
                                              : Value::fromNode(node, payload ? arena : nullptr);
    }
    return true;
}

bool JSONScanner::scanJSONObject(Value* value, Error* error) {
    return scan(Kind::Object, value, error);
}

bool JSONScanner::scanJSONDictionary(Value* value, Error* error) {
    return scan(Kind::Dictionary, value, error);
}

bool JSONScanner::scanJSONArray(Value* value, Error* error) {
    return scan(Kind::Array, value, error);
}

bool JSONScanner::scanJSONStringConstant(Value* value, Error* error) {
    return scan(Kind::String, value, error);
}

bool JSONScanner::scanJSONNumberConstant(Value* value, Error* error) {
    return scan(Kind::Number, value, error);
}

bool JSONScanner::scanNotQuoteCharactersIntoString(std::optional<std::string>* intoString) {
    bool high = false;
    const char* q = findQuoteOrBackslash(current_, end_, high);
    if (q == current_) {
        return false;
    }
    storeRun(current_, q, intoString);
    current_ = q;
    return true;
}

} // namespace zindle
