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
#include <initializer_list>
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

// What the first byte of a value starts, for the one jump that reads values in containers.
enum Lead : uint8_t {
    LeadOther,
    LeadQuote,
    LeadDigit,
    LeadMinus,
    LeadBrace,
    LeadBracket,
    LeadT,
    LeadF,
    LeadN
};

// Bytes that may not follow a number of the standard grammar.
constexpr bool isStandardNumberRunOn(unsigned char c) {
    return static_cast<unsigned>(c - '0') < 10 || c == '.' || c == 'e' || c == 'E' || c == '+' ||
           c == '-';
}

struct Tables {
    bool number[256] = {};
    bool runOn[256] = {}; // isStandardNumberRunOn, as a table
    int8_t hex[256] = {};
    uint8_t lead[256] = {};
    constexpr Tables() {
        for (int c = '0'; c <= '9'; ++c) {
            lead[c] = LeadDigit;
        }
        for (const auto& [c, kind] :
             {std::pair{'"', LeadQuote}, std::pair{'-', LeadMinus}, std::pair{'{', LeadBrace},
              std::pair{'[', LeadBracket}, std::pair{'t', LeadT}, std::pair{'f', LeadF},
              std::pair{'n', LeadN}}) {
            lead[static_cast<unsigned char>(c)] = kind;
        }
        for (const char* s = "0123456789eE-."; *s; ++s) {
            number[static_cast<unsigned char>(*s)] = true;
        }
        for (int c = 0; c < 256; ++c) {
            hex[c] = -1;
            runOn[c] = isStandardNumberRunOn(static_cast<unsigned char>(c));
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

// Whether two keys read by the grammar are the same. Their bytes are copies in the string
// space, which keeps kMaxBlockBytes of room past every copy: the first eight bytes of each are
// compared as one word (those past a shorter key masked out), which tells most keys apart
// without a call.
inline bool sameKey(const ValueNode& a, const ValueNode& b) {
    if (a.count != b.count) {
        return false;
    }
    uint64_t wordA;
    uint64_t wordB;
    std::memcpy(&wordA, a.chars, sizeof wordA);
    std::memcpy(&wordB, b.chars, sizeof wordB);
    if constexpr (std::endian::native == std::endian::big) {
        wordA = __builtin_bswap64(wordA);
        wordB = __builtin_bswap64(wordB);
    }
    const uint64_t differ = wordA ^ wordB;
    if (a.count < 8) {
        return (differ & ((uint64_t(1) << (8 * a.count)) - 1)) == 0;
    }
    return differ == 0 && std::memcmp(a.chars + 8, b.chars + 8, a.count - 8) == 0;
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
    KeyIndex keyIndex;             // holds the job's slot scratch
    const CharacterSet* numberSet; // null when the default number characters apply
    std::unique_ptr<char[]> ownStrings;
    char* strings = nullptr; // next free byte for string contents
    int depth = 0;
    long code = 0;

    // The space of each nesting level. The open container of depth d writes its children
    // (the nodes of an array, the entries of a dictionary) straight into level d's piece of
    // the arena, from top on; closing it claims them (top moves past them), and a failure
    // leaves the space to the next container of that level. Nested containers write into
    // the levels below, so the children of an open container stay where they are, except
    // when its piece is full: then they move once, to a piece at least twice their size
    // (growLevel). No child is copied otherwise.
    struct Level {
        char* top;
        char* limit;
        size_t nextSize; // the size of the level's next piece
        // The open container's children outgrew the pieces and are in the level's spill
        // buffer instead; they are copied into the arena once, when it closes.
        bool spilled;
    };
    // The first pieces are small: a quarter of the text at most, and 128 bytes below the
    // first kSizedLevels levels (deeply nested text would otherwise take a large piece per
    // level, up to 2 MiB for 16 kB of text). They grow with what the level uses, up to the
    // largest piece. Containers that need more are read into the level's spill buffer (kept
    // warm between scans): doubling arena pieces for them would leave three times their
    // size behind, in fresh memory.
    static constexpr size_t kFirstPieceBytes = 4 * sizeof(ValueEntry);
    static constexpr size_t kLargestPieceBytes = 16 * 1024;
    static constexpr int kSizedLevels = 12;
    size_t firstPieceBytes = kFirstPieceBytes;
    // Levels in the grammar itself; deeper text moves them to the heap.
    static constexpr int kInlineLevels = 24;
    Level inlineLevels[kInlineLevels + 1];
    std::unique_ptr<Level[]> deepLevels;
    Level* levels = inlineLevels;
    int levelsReady = 1; // levels [1, levelsReady) are set up (level 0 holds nothing)
    std::vector<JSONSpillBuffer>& spills;

    explicit JSONGrammar(JSONParseJob& job)
        : p(job.begin), end(job.end), arena(job.arena), keyIndex(std::move(job.slots)),
          numberSet(job.numberSet), spills(job.spills) {
        // A document takes about its own size in strings and up to twice that in nodes: a
        // small one then fits the arena's first chunk.
        arena.reserve(static_cast<size_t>(end - p) * 3 + 512);
        firstPieceBytes =
            std::clamp<size_t>(static_cast<size_t>(end - p) / 4 / sizeof(ValueEntry), 4, 128) *
            sizeof(ValueEntry);
        if (job.kind != JSONParseJob::Number) {
            takeStringSpace();
        }
    }

    // Sets up the level of the current depth (one deeper than any set up before).
    __attribute__((noinline)) void prepareLevel() {
        if (depth > kInlineLevels && !deepLevels) {
            deepLevels.reset(new Level[JSONScanner::kMaxDepth + 1]);
            std::copy(inlineLevels + 1, inlineLevels + levelsReady, deepLevels.get() + 1);
            levels = deepLevels.get();
        }
        // The level's first piece is taken here, once, rather than by growLevel when its
        // first container takes its first child: the same piece, without that call.
        const size_t size = depth <= kSizedLevels ? firstPieceBytes : kFirstPieceBytes;
        char* const room = static_cast<char*>(arena.allocate(size, alignof(ValueEntry)));
        levels[depth] = Level{room, room + size, std::min(size * 2, kLargestPieceBytes), false};
        levelsReady = depth + 1;
    }

    // Moves the children [base, cur) of the open container of the current depth to a new
    // piece of its level (or its spill buffer) with room for more, and points [base, limit)
    // at that room.
    __attribute__((noinline)) void growLevel(char*& base, char*& cur,
                                             char*& limit) ZINDLE_RESTRICT_THIS {
        Level& level = levels[depth];
        const size_t used = static_cast<size_t>(cur - base);
        char* room;
        size_t size;
        if (!level.spilled && used + sizeof(ValueEntry) <= kLargestPieceBytes) {
            size = std::max(level.nextSize, 2 * used + sizeof(ValueEntry));
            level.nextSize = std::min(level.nextSize * 2, kLargestPieceBytes);
            room = static_cast<char*>(arena.allocate(size, alignof(ValueEntry)));
            if (used) {
                std::memcpy(room, base, used);
            }
            level.top = room;
            level.limit = room + size;
        } else {
            // The level's piece stays free for the next container of this level.
            if (spills.size() <= static_cast<size_t>(depth)) {
                spills.resize(static_cast<size_t>(depth) + 1);
            }
            JSONSpillBuffer& spill = spills[static_cast<size_t>(depth)];
            size = 2 * used + sizeof(ValueEntry);
            if (spill.capacity < size) {
                size = std::max(size, spill.capacity * 2);
                std::unique_ptr<std::byte[]> bigger(new std::byte[size]);
                std::memcpy(bigger.get(), base, used);
                spill.bytes = std::move(bigger); // frees base, when it was the old buffer
                spill.capacity = size;
            } else if (!level.spilled) {
                std::memcpy(spill.bytes.get(), base, used);
            }
            level.spilled = true;
            room = reinterpret_cast<char*>(spill.bytes.get());
            size = spill.capacity;
        }
        base = room;
        cur = room + used;
        limit = room + size;
    }

    // Closes the container of the current depth whose bytes children are at base: claims
    // them from the level's piece, or copies them from the spill buffer into the arena.
    // Returns where they stay.
    char* claimChildren(char* base, size_t bytes) ZINDLE_RESTRICT_THIS {
        Level& level = levels[depth];
        if (__builtin_expect(level.spilled, 0)) {
            level.spilled = false;
            char* copy = static_cast<char*>(arena.allocate(bytes, alignof(ValueEntry)));
            std::memcpy(copy, base, bytes);
            return copy;
        }
        level.top = base + bytes;
        return base;
    }

    // Each writes a whole node at once (its unused fields zero).
    __attribute__((always_inline)) static void putNumber(ValueNode& out, double value,
                                                         uint8_t flags = 0) {
        ValueNode node;
        node.kind = ValueNode::Number;
        node.flags = flags;
        node.number = value;
        out = node;
    }
    __attribute__((always_inline)) static void putNull(ValueNode& out) {
        ValueNode node;
        node.kind = ValueNode::Null;
        out = node;
    }
    __attribute__((always_inline)) static void putString(ValueNode& out, const char* chars,
                                                         size_t count) {
        ValueNode node;
        node.kind = ValueNode::String;
        node.count = static_cast<uint32_t>(count);
        node.chars = chars;
        out = node;
    }
    __attribute__((always_inline)) static void putArray(ValueNode& out, const ValueNode* items,
                                                        size_t count) {
        ValueNode node;
        node.kind = ValueNode::Array;
        node.count = static_cast<uint32_t>(count);
        node.items = items;
        out = node;
    }
    __attribute__((always_inline)) static void
    putDictionary(ValueNode& out, const ValueEntry* entries, size_t count) {
        ValueNode node;
        node.kind = ValueNode::Dictionary;
        node.count = static_cast<uint32_t>(count);
        node.entries = entries;
        out = node;
    }

    bool fail(long failure) {
        code = failure;
        return false;
    }

    // The scans below take the cursor as a parameter (it shadows the member p): the hot
    // loops keep it in a local the compiler holds in a register, where the member would be
    // stored and loaded again around each value written (the stores may alias it), a wait
    // of several cycles on every token. Functions that are not inlined (the containers, the
    // rare paths) read and leave the cursor in the member; callers copy it across them.
    void skipWhitespace(const char*& p) ZINDLE_RESTRICT_THIS { p = Scan::skipWhitespace(p, end); }
    void skipWhitespace(const char*& p, uint8_t& guess) ZINDLE_RESTRICT_THIS {
        p = Scan::skipWhitespace(p, end, guess);
    }
    // Runs a function that works on the member cursor from a local one.
    template <class Function>
    __attribute__((always_inline)) bool throughMember(const char*& p, Function&& function) {
        this->p = p;
        const bool ok = function();
        p = this->p;
        return ok;
    }
    // Takes the cursor past a value read by a call that hands it back (dictionaryFrom,
    // arrayFrom, numberFrom; after: where the value ends), or from the member where it failed.
    // p may be the member itself (dictionary(), array()).
    __attribute__((always_inline)) bool cursorAfter(const char*& p, const char* after) {
        if (__builtin_expect(!after, 0)) {
            p = this->p;
            return false;
        }
        p = after;
        return true;
    }
    // The lengths of the last white space runs seen inside a container of each depth (the
    // indentation of pretty-printed text) and after a colon: speed hints only.
    uint8_t& indent(int level) { return indents[level & 63]; }
    uint8_t indents[64] = {};
    uint8_t afterColon = 1;

    // Decoded strings are never longer than their source text, so space for the rest of the
    // input holds every string of this scan. Taken when the scan begins (every scan but a
    // number's may read strings), so no string has to look for it.
    void takeStringSpace() {
        // Room for the whole-block stores of the string copy past the last string.
        const size_t size = static_cast<size_t>(end - p) + 1 + kMaxBlockBytes;
        if (size <= kInlineStringSpace) {
            strings = static_cast<char*>(arena.allocate(size, 1));
        } else {
            ownStrings.reset(new char[size]);
            strings = ownStrings.get();
        }
    }

    void finish() {
        if (ownStrings) {
            char* buffer = ownStrings.release();
            arena.retain(std::shared_ptr<const void>(
                buffer, [](const void* b) { delete[] static_cast<const char*>(b); }));
        }
    }

    // The white space before a value: none, or one space (as after a colon), is the common
    // case and needs no block; longer runs are guessed.
    void skipBeforeValue(const char*& p) ZINDLE_RESTRICT_THIS {
        if (p < end && byteAt(p) > ' ') {
            return;
        }
        if (end - p >= 2 && *p == ' ' && byteAt(p + 1) > ' ') {
            ++p;
            return;
        }
        skipWhitespace(p, afterColon);
    }
    // The block a key was read from (shortKeyAndColon), from the key's first byte: where it
    // starts, and a bit per byte that is a quote or a backslash, and per flagged byte. A
    // string value that ends within the block is read from these and from the block's copy,
    // with no load and no copy of its own.
    struct KeyBlock {
        const char* text;
        size_t keyCount;
        uint64_t stop = 0; // no bits: the key was not read from a block
        uint64_t flagged = 0;
    };
    // A value inside a container, after its white space, as object() reads it; the common
    // kinds are read right here rather than through object()'s dispatch. keyBlock: the block
    // of the value's key (dictionaries).
    __attribute__((always_inline)) bool
    valueHere(const char*& p, ValueNode& out,
              const KeyBlock* keyBlock = nullptr) ZINDLE_RESTRICT_THIS {
        if (p < end) {
            // One jump on the first byte; the literals are read right here, and containers
            // go straight to their scans, without object()'s dispatch (and the registers it
            // saves and restores).
            // A table gives each first byte its kind: the jump then takes one branch, where
            // a switch on the byte takes a tree of them (and strings one more before it).
            switch (static_cast<Lead>(kTables.lead[byteAt(p)])) {
            case LeadQuote:
                if (keyBlock && keyBlock->stop) {
                    // The string ends at the block's next stop when that is a quote after no
                    // flagged byte. Its bytes are in the block's copy, which ends at strings
                    // with the key's: the copy of the block's byte at offset from.
                    const auto from = static_cast<unsigned>(p + 1 - keyBlock->text);
                    if (const uint64_t stop = keyBlock->stop >> from) {
                        const auto count = static_cast<unsigned>(__builtin_ctzll(stop));
                        if (p[1 + count] == '"' &&
                            ((keyBlock->flagged >> from) & ((uint64_t(1) << count) - 1)) == 0) {
                            char* const chars = strings + (from - keyBlock->keyCount);
                            putString(out, chars, count);
                            strings = chars + count;
                            p += count + 2;
                            return true;
                        }
                    }
                }
                return stringAt(p, out);
            case LeadMinus:
                return number<LeadMinus>(p, out);
            case LeadDigit:
                return number<LeadDigit>(p, out);
            case LeadBrace:
                return cursorAfter(p, dictionaryFrom(p, out));
            case LeadBracket:
                // "[]", common in many documents, without the call to array().
                if (end - p >= 2 && p[1] == ']' && depth < JSONScanner::kMaxDepth) {
                    p += 2;
                    putArray(out, nullptr, 0);
                    return true;
                }
                return cursorAfter(p, arrayFrom(p, out));
            case LeadT:
                if (end - p >= 4 && std::memcmp(p, "true", 4) == 0) {
                    p += 4;
                    putNumber(out, 1, ValueNode::IsBool | ValueNode::IsInteger);
                    return true;
                }
                break;
            case LeadF:
                if (end - p >= 5 && std::memcmp(p, "false", 5) == 0) {
                    p += 5;
                    putNumber(out, 0, ValueNode::IsBool | ValueNode::IsInteger);
                    return true;
                }
                break;
            case LeadN:
                if (end - p >= 4 && std::memcmp(p, "null", 4) == 0) {
                    p += 4;
                    putNull(out);
                    return true;
                }
                break;
            case LeadOther:
                break;
            default:
                __builtin_unreachable(); // the table holds leads only
            }
        }
        return throughMember(p, [&] { return object(out, false); });
    }

    // The slot holds no value (kind None) until a value is stored in it. skip: false when
    // the caller has just skipped white space.
    bool object(ValueNode& out, bool skip = true) ZINDLE_RESTRICT_THIS {
        const char* p = this->p;
        const bool ok = objectAt(p, out, skip);
        this->p = p;
        return ok;
    }
    bool objectAt(const char*& p, ValueNode& out, bool skip) ZINDLE_RESTRICT_THIS {
        if (skip) {
            skipWhitespace(p, afterColon);
        }
        if (p >= end) {
            if constexpr (Strict) {
                return fail(ValueNotScanned);
            }
            return noValueHere(out);
        }
        switch (*p) {
        case '"':
        case '\'':
            return string(p, out);
        case '{':
            return throughMember(p, [&] { return dictionary(out); });
        case '[':
            return throughMember(p, [&] { return array(out); });
        case 't':
            if (end - p >= 4 && std::memcmp(p, "true", 4) == 0) {
                p += 4;
                putNumber(out, 1, ValueNode::IsBool | ValueNode::IsInteger);
            } else if constexpr (Strict) {
                return fail(ValueNotScanned);
            } else {
                return noValueHere(out);
            }
            return true;
        case 'f':
            if (end - p >= 5 && std::memcmp(p, "false", 5) == 0) {
                p += 5;
                putNumber(out, 0, ValueNode::IsBool | ValueNode::IsInteger);
            } else if constexpr (Strict) {
                return fail(ValueNotScanned);
            } else {
                return noValueHere(out);
            }
            return true;
        case 'n':
            if (end - p >= 4 && std::memcmp(p, "null", 4) == 0) {
                p += 4;
                putNull(out);
            } else if constexpr (Strict) {
                return fail(ValueNotScanned);
            } else {
                return noValueHere(out);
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
            return number(p, out);
        default:
            if constexpr (Strict) {
                return fail(ValueNotScanned);
            }
            return noValueHere(out);
        }
    }

    // Set when object() found no value (lenient), which marks its slot empty (kind None); the
    // containers keep it for their own values (a dictionary then needs its merge).
    bool noValue = false;
    bool noValueHere(ValueNode& out) {
        out.kind = ValueNode::None;
        noValue = true;
        return true;
    }

    // Reads the run of digits at q on into m (m * 10 + digit for each; past 19 digits m
    // wraps, which the callers refuse by the count) and returns where the run ends. Eight
    // bytes at a time while they are there: a whole word of digits, or (Partial) the digits
    // before the first other byte after a whole word, are taken without a branch per digit.
    // A run shorter than a word, and every run's rest when Partial is false (integer parts,
    // mostly a digit or two), goes digit by digit, which costs short runs less.
    template <bool Partial = true>
    __attribute__((always_inline)) const char* readDigits(const char* q,
                                                          uint64_t& m) const ZINDLE_RESTRICT_THIS {
        static constexpr uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
        const char* const from = q;
        while (end - q >= 8) {
            uint64_t w;
            std::memcpy(&w, q, 8);
            // Per byte: zero for a digit (the bytes after a non-digit may be wrong, and are
            // not looked at).
            const uint64_t other = ((w & 0xF0F0F0F0F0F0F0F0ull) |
                                    (((w + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ^
                                   0x3333333333333333ull;
            if (!other) {
                m = m * 100000000 + DecimalNumber::eightDigits(q);
                q += 8;
                continue;
            }
            if (!Partial || q == from) {
                // A byte of these eight ends the run: the loop needs no check of the end.
                while (static_cast<unsigned>(*q - '0') < 10) {
                    m = m * 10 + static_cast<unsigned>(*q++ - '0');
                }
                return q;
            }
            const unsigned digits = static_cast<unsigned>(__builtin_ctzll(other)) >> 3;
            if (digits) {
                // The digits moved to the end of the word behind zeros ("0"s), read as eight.
                w = (w << (64 - 8 * digits)) | (0x3030303030303030ull >> (8 * digits));
                char word[8];
                std::memcpy(word, &w, 8);
                m = m * kPowers[digits] + DecimalNumber::eightDigits(word);
            }
            return q + digits;
        }
        while (q < end && static_cast<unsigned>(*q - '0') < 10) {
            m = m * 10 + static_cast<unsigned>(*q++ - '0');
        }
        return q;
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
        q = readDigits<false>(q, m);
        const char* const after = shortNumberEnd(first, q, m, minus, value);
        if (!after) {
            return false;
        }
        p = after;
        return true;
    }
    // The same, past the integer digits [first, q), which read as m: where the number ends,
    // or null.
    __attribute__((always_inline)) const char*
    shortNumberEnd(const char* first, const char* q, uint64_t m, bool minus,
                   double& value) const ZINDLE_RESTRICT_THIS {
        ptrdiff_t digits = q - first;
        ptrdiff_t fraction = 0;
        if (digits == 0) {
            return nullptr;
        }
        if (q < end && *q == '.') {
            const char* const point = q++;
            q = readDigits(q, m); // past 19 digits: refused below
            fraction = q - point - 1;
            if (fraction == 0) {
                return nullptr;
            }
            digits += fraction;
        }
        if (digits > 19 || (q < end && kTables.number[byteAt(q)])) {
            return nullptr;
        }
        double v = static_cast<double>(m);
        if (digits > 15) {
            // Longer mantissas (as in coordinates) take the number reader's quick step.
            if (!DecimalNumber::quickValue(m, -fraction, v)) {
                return nullptr;
            }
        } else if (fraction) {
            v /= kPowersOfTen[fraction];
        }
        value = minus ? -v : v;
        return q;
    }

    // The common short forms of a number at a digit p, read before the digit-run reader: a
    // lone digit ("0", "1"), the most common number of all; a digit and a fraction of up to 14
    // digits ("0.35", "1.0"), whose 15 digits at most are exact, and dividing them by an exact
    // power of ten rounds correctly, as the general readers read it; two or three digits
    // ("48", "320"), told by the fourth byte first, so that a longer number takes one look
    // more. runOn: the bytes that go on a number in the grammar; LeadingZero: whether two or
    // three digits may start with a zero. True when read (p past the number, out written).
    template <bool LeadingZero>
    __attribute__((always_inline)) bool
    shortNumberAt(const char*& p, ValueNode& out, const bool (&runOn)[256]) ZINDLE_RESTRICT_THIS {
        if (end - p < 2) {
            return false;
        }
        const unsigned char next = byteAt(p + 1);
        if (!runOn[next]) {
            putNumber(out, static_cast<double>(*p - '0'));
            ++p;
            return true;
        }
        if (__builtin_expect(next == '.', 0)) {
            const char* q = p + 2;
            const char* const stop = q + std::min<ptrdiff_t>(end - q, 14);
            uint64_t m = static_cast<unsigned>(*p - '0');
            while (q < stop && static_cast<unsigned>(*q - '0') < 10) {
                m = m * 10 + static_cast<unsigned>(*q++ - '0');
            }
            const ptrdiff_t fraction = q - (p + 2);
            if (fraction > 0 && (q >= end || !runOn[byteAt(q)])) {
                putNumber(out, static_cast<double>(m) / kPowersOfTen[fraction]);
                p = q;
                return true;
            }
        }
        if (end - p >= 4 && !runOn[byteAt(p + 3)] && (LeadingZero || *p != '0') &&
            static_cast<unsigned>(next - '0') < 10) {
            const unsigned third = byteAt(p + 2);
            const unsigned two = static_cast<unsigned>(*p - '0') * 10 + (next - '0');
            if (!runOn[third]) {
                putNumber(out, static_cast<double>(two));
                p += 2;
                return true;
            }
            if (third - '0' < 10) {
                putNumber(out, static_cast<double>(two * 10 + (third - '0')));
                p += 3;
                return true;
            }
        }
        return false;
    }

    // The most common number, an integer of up to 15 digits that ends the number run, is
    // read right here (its value is exact); anything else goes to numberRest.
    // First: the lead the caller found at p (LeadDigit, LeadMinus), which spares the looks
    // for the sign and for a first digit; LeadOther when it did not look.
    template <Lead First = LeadOther>
    __attribute__((always_inline)) bool number(const char*& p,
                                               ValueNode& out) ZINDLE_RESTRICT_THIS {
        if constexpr (Strict) {
            return strictNumber<First>(p, out);
        }
        if (__builtin_expect(!numberSet, 1)) {
            if constexpr (First == LeadDigit) {
                if (shortNumberAt<true>(p, out, kTables.number)) {
                    return true;
                }
            }
            const char* q = p;
            const bool minus = First == LeadOther ? q < end && *q == '-' : First == LeadMinus;
            q += minus;
            const char* const first = q;
            uint64_t m = 0; // wraps past 19 digits; refused below
            q = readDigits<false>(q, m);
            const ptrdiff_t digits = q - first;
            if ((First == LeadDigit || digits) && digits <= 15 &&
                (q >= end || !kTables.number[byteAt(q)])) {
                const double v = static_cast<double>(static_cast<int64_t>(m));
                putNumber(out, minus ? -v : v);
                p = q;
                return true;
            }
            return cursorAfter(p, numberFrom(out, first, q, m, minus));
        }
        return throughMember(p, [&] { return numberRest(out); });
    }

    // A number whose integer digits [first, q) were read as m (after a minus sign when minus)
    // and that goes on (a fraction, more digits, an exponent): read on from there, or from
    // the start by numberRest. Returns where it ends, or null (the cursor, in the member, back
    // at its start), as dictionaryFrom.
    __attribute__((noinline)) const char* numberFrom(ValueNode& out, const char* first,
                                                     const char* q, uint64_t m,
                                                     bool minus) ZINDLE_RESTRICT_THIS {
        double value;
        if (const char* const after = shortNumberEnd(first, q, m, minus, value)) {
            putNumber(out, value);
            return after;
        }
        return numberRestFrom(out, first - minus);
    }
    // numberRest from start, as numberFrom. A call of its own, which numberFrom makes last (a
    // jump): numberFrom then keeps nothing across a call, and its common path is shorter.
    __attribute__((noinline)) const char* numberRestFrom(ValueNode& out,
                                                         const char* start) ZINDLE_RESTRICT_THIS {
        p = start;
        return numberRest(out) ? p : nullptr;
    }

    static bool isDigit(const char* q) { return static_cast<unsigned>(*q - '0') < 10; }

    // A number of the standard grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, not
    // run on by more number characters ("01", "1.2.3", "1e2e3" fail) nor too large for a
    // double. The custom number characters of the scanner do not apply.
    template <Lead First = LeadOther>
    __attribute__((always_inline)) bool strictNumber(const char*& p,
                                                     ValueNode& out) ZINDLE_RESTRICT_THIS {
        if constexpr (First == LeadDigit) {
            if (shortNumberAt<false>(p, out, kTables.runOn)) {
                return true;
            }
        }
        const char* q = p;
        const bool minus = First == LeadOther ? q < end && *q == '-' : First == LeadMinus;
        q += minus;
        const char* const first = q;
        uint64_t m = 0; // wraps past 19 digits; not used then
        q = readDigits<false>(q, m);
        const ptrdiff_t digits = q - first;
        if ((First != LeadDigit && digits == 0) || (digits > 1 && *first == '0')) {
            return fail(NumberNotScanned);
        }
        if (digits <= 15 && (q >= end || !isStandardNumberRunOn(byteAt(q)))) {
            const double v = static_cast<double>(static_cast<int64_t>(m));
            putNumber(out, minus ? -v : v);
            p = q;
            return true;
        }
        return throughMember(p, [&] { return strictNumberFrom(out, first, q, m, minus); });
    }
    // The rest of a strict number whose integer digits [first, q) read as m.
    __attribute__((noinline)) bool strictNumberFrom(ValueNode& out, const char* first,
                                                    const char* q, uint64_t m,
                                                    bool minus) ZINDLE_RESTRICT_THIS {
        // The digits read as one mantissa (while they fit 19 digits) and a power of ten.
        ptrdiff_t digits = q - first;
        ptrdiff_t fraction = 0;
        if (q < end && *q == '.') {
            const char* const point = q++;
            q = readDigits(q, m); // past 19 digits: not used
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
        if (q < end && isStandardNumberRunOn(byteAt(q))) {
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
        putNumber(out, value);
        p = q;
        return true;
    }

    __attribute__((noinline)) bool numberRest(ValueNode& out) ZINDLE_RESTRICT_THIS {
        const char* from = p;
        if (!numberSet) {
            if (p >= end || !kTables.number[byteAt(p)]) {
                return fail(NumberNotScanned);
            }
            double value;
            if (!shortNumber(value)) {
                value = DecimalNumber::readRun(p, end);
            }
            putNumber(out, value);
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
        putNumber(out, value);
        return true;
    }

    // skip: false when the caller has just skipped white space (a second skip finds none).
    // The common string (no escape, no byte above 0x7F) is copied in one run right here;
    // the rest goes on in stringRest.
    bool string(const char*& p, ValueNode& out, bool skip = true) ZINDLE_RESTRICT_THIS {
        const char* start = p;
        if (skip) {
            skipWhitespace(p);
        }
        if (p >= end || *p != '"') {
            p = start;
            return fail(StringNotStarted);
        }
        if (!stringAt(p, out)) {
            p = start;
            return false;
        }
        return true;
    }
    // The same, at an opening quote. text (keys): set to where the decoded string's bytes may
    // be read, with eight bytes readable from its start: its own text when it has no escape
    // and those bytes are there, else its copy. A read from the text waits for no store, where
    // one from the copy waits for the copy's store to be forwarded.
    __attribute__((always_inline)) bool stringAt(const char*& p, ValueNode& out,
                                                 const char** text = nullptr) ZINDLE_RESTRICT_THIS {
        const char* const start = p;
        char* const first = strings;
        char* o = first;
        uint64_t high = 0;
        const char* q = Scan::copyString(p + 1, end, o, high);
        if (__builtin_expect(q < end && *q == '"' && !high, 1)) {
            if (text) {
                *text = end - p >= 9 ? p + 1 : first;
            }
            p = q + 1;
        } else {
            if (text) {
                *text = first;
            }
            // stringRest leaves the cursor in the member.
            o = stringRest(start, p + 1, o, q, high != 0);
            p = this->p;
            if (!o) {
                return false;
            }
        }
        putString(out, first, static_cast<size_t>(o - first));
        strings = o;
        return true;
    }

    // The rest of a string whose first run, the text [text, q), was copied to end at o
    // (high: that run has a byte above 0x7F): escapes and later runs. Returns the end of
    // the decoded string, or null (the cursor back at start) on failure.
    __attribute__((noinline)) char* stringRest(const char* start, const char* text, char* o,
                                               const char* q, bool high) ZINDLE_RESTRICT_THIS {
        for (;;) {
            if (high) {
                // The strict grammar refuses control characters (they must be escaped); the
                // run's text up to the first one must be UTF-8 all the same, which decides
                // the error when both fail. The check reads the run's text rather than the
                // copy just stored; the data may be read up to its end.
                const char* control = q;
                if constexpr (Strict) {
                    control = Scan::findControl(text, q, end);
                }
                if (!Block::validUTF8(text, static_cast<size_t>(control - text), end)) {
                    p = start;
                    fail(StringUnicodeNotDecoded);
                    return nullptr;
                }
                if (control < q) {
                    p = start;
                    fail(StringControlCharacter);
                    return nullptr;
                }
            }
            p = q;
            if (p >= end) {
                p = start;
                fail(StringNotTerminated);
                return nullptr;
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
            uint64_t flagged = 0;
            q = Scan::copyString(p, end, o, flagged);
            high = flagged != 0;
        }
    }

    // Keys this far from the end of the text (and more) are read by shortKeyAndColon.
    static constexpr ptrdiff_t kRoomyBytes = 64;

    // The common key, read with no look at the end of the text, which is at least
    // kRoomyBytes past p (the opening quote): a key that ends within one block, with no escape
    // and no flagged byte, then a colon followed by the value or by one space and the value.
    // Every byte it reads lies within the key's block and the three bytes after it. Moves p to
    // the value and returns true; returns false, having moved nothing and kept nothing, for
    // any other key, which the general reading takes from the start.
    // count: set to the key's length (also in the key), for the caller to use without reading
    // it back.
    // keyBlock: set to the key's block.
    __attribute__((always_inline)) bool shortKeyAndColon(const char*& p, ValueNode& key,
                                                         size_t& count,
                                                         KeyBlock& keyBlock) ZINDLE_RESTRICT_THIS {
        static_assert(kRoomyBytes >= 1 + Scan::kBytes + 3, "the key's block and the colon");
        char* const first = strings;
        const Block block = Block::load(p + 1);
        block.store(first);
        const uint64_t stop = block.quoteOrBackslash();
        if (!stop) {
            return false;
        }
        const unsigned at = static_cast<unsigned>(__builtin_ctzll(stop));
        const char* const q = p + 1 + at;
        const uint64_t flagged = Scan::flagged(block);
        if (*q != '"' || (flagged & ((uint64_t(1) << at) - 1)) != 0) {
            return false;
        }
        const char* value;
        if (q[1] == ':' && byteAt(q + 2) > ' ') {
            value = q + 2;
        } else if (q[1] == ':' && q[2] == ' ' && byteAt(q + 3) > ' ') {
            value = q + 3;
        } else {
            return false;
        }
        putString(key, first, at);
        strings = first + at;
        keyBlock.stop = stop;
        keyBlock.flagged = flagged;
        p = value;
        count = at;
        return true;
    }

    // The whole rest of the input as one text: white space, one value (a dictionary when
    // asked), white space, the end. On failure the cursor goes back to where it began.
    bool text(ValueNode& out, bool asDictionary) ZINDLE_RESTRICT_THIS {
        const char* const start = p;
        skipWhitespace(p);
        const bool ok = asDictionary ? dictionary(out) : object(out, false);
        if (ok) {
            skipWhitespace(p);
            if (p >= end) {
                return true;
            }
            fail(TextAfterValue);
        }
        p = start;
        return false;
    }

    bool dictionary(ValueNode& out) ZINDLE_RESTRICT_THIS {
        if (p >= end || *p != '{') {
            return fail(DictionaryNotStarted);
        }
        return cursorAfter(this->p, dictionaryFrom(this->p, out));
    }
    // The dictionary at p, its opening brace: where it ends, or null (the cursor, in the member,
    // back at p). The cursor goes in and out in registers: through the member it would wait for a
    // store to be forwarded, on the way in and on the way out of every container.
    __attribute__((noinline)) const char* dictionaryFrom(const char* p,
                                                         ValueNode& out) ZINDLE_RESTRICT_THIS {
        if (!dictionaryAt(p, out)) {
            this->p = p;
            return nullptr;
        }
        return p;
    }
    __attribute__((always_inline)) bool dictionaryAt(const char*& p,
                                                     ValueNode& out) ZINDLE_RESTRICT_THIS {
        const char* start = p;
        // p is at the opening brace: its callers looked.
        if (depth >= JSONScanner::kMaxDepth) {
            return fail(DictionaryValueNotScanned);
        }
        ++p;
        ++depth;
        if (depth >= levelsReady) {
            prepareLevel();
        }
        // The entries go to [base, cur) of this level's piece, which ends at limit.
        char* base = levels[depth].top;
        char* cur = base;
        char* limit = levels[depth].limit;
        // Set when a key repeats an earlier one or a value scanned to nothing: the entries
        // then need the merge of closeDictionary.
        bool merge = false;
        const bool noValueOutside = noValue;
        noValue = false;
        KeyFilter filter;
        size_t filterLeft = kFilteredEntries; // keys the filter still takes
        auto failWith = [&](long failure) {
            levels[depth].spilled = false;
            p = start;
            --depth;
            return fail(failure);
        };
        skipWhitespace(p, indent(depth));
        for (;;) {
            // White space is behind: skipped above, or after the comma below. A key, or the
            // closing brace (the strict grammar takes none after a comma).
            if (__builtin_expect(p >= end || *p != '"', 0)) {
                if (p < end && *p == '}' && (!Strict || cur == base)) {
                    break;
                }
                return failWith(DictionaryKeyNotScanned);
            }
            if (__builtin_expect(static_cast<size_t>(limit - cur) < sizeof(ValueEntry), 0)) {
                growLevel(base, cur, limit);
            }
            ValueEntry& entry = *reinterpret_cast<ValueEntry*>(cur);
            // A key's text, with eight bytes readable from it: its own text when it is read by
            // shortKeyAndColon (the text is far enough from the end).
            const char* keyText = p + 1;
            size_t keyCount;
            KeyBlock keyBlock{p + 1, 0};
            if (__builtin_expect(end - p < kRoomyBytes ||
                                     !shortKeyAndColon(p, entry.key, keyCount, keyBlock),
                                 0)) {
                if (!stringAt(p, entry.key, &keyText)) {
                    return failWith(DictionaryKeyNotScanned);
                }
                keyCount = entry.key.count;
                // Compact text has no white space before the colon, nor before the comma
                // below: each is looked for first. After the colon, the value follows at once
                // or after one space (": "), both looked for together with the colon.
                if (end - p >= 3 && *p == ':' && byteAt(p + 1) > ' ') {
                    ++p;
                } else if (end - p >= 3 && *p == ':' && p[1] == ' ' && byteAt(p + 2) > ' ') {
                    p += 2;
                } else {
                    if (p >= end || *p != ':') {
                        skipWhitespace(p);
                        if (p >= end || *p != ':') {
                            return failWith(DictionaryKeyNotTerminated);
                        }
                    }
                    ++p;
                    skipBeforeValue(p);
                }
            }
            if (filterLeft && (--filterLeft, filter.mayRepeat(keyText, keyCount))) {
                merge |= repeatsEarlierKey(reinterpret_cast<const ValueEntry*>(base), &entry);
            }
            keyBlock.keyCount = keyCount;
            if (!valueHere(p, entry.value, &keyBlock)) {
                return failWith(DictionaryValueNotScanned);
            }
            cur += sizeof(ValueEntry);
            if (p >= end || *p != ',') {
                skipWhitespace(p, indent(depth - 1));
            }
            if (p < end && *p == ',') {
                ++p;
                skipWhitespace(p, indent(depth));
                continue; // lenient: a "}" now closes (a trailing comma is accepted)
            }
            if (p < end && *p == '}') {
                break;
            }
            return failWith(DictionaryPairsNotDelimited);
        }
        ++p;              // the closing brace
        merge |= noValue; // a value scanned to nothing
        noValue = noValueOutside;
        auto* entries = reinterpret_cast<ValueEntry*>(base);
        size_t count = static_cast<size_t>(cur - base) / sizeof(ValueEntry);
        if (merge || (count > kFilteredEntries && keyIndex.hasRepeat(entries, count))) {
            count = mergeEntries(entries, count);
        }
        entries = reinterpret_cast<ValueEntry*>(claimChildren(base, count * sizeof(ValueEntry)));
        --depth;
        putDictionary(out, count ? entries : nullptr, count);
        return true;
    }

    bool array(ValueNode& out) ZINDLE_RESTRICT_THIS {
        if (p >= end || *p != '[') {
            return fail(ArrayNotStarted);
        }
        return cursorAfter(this->p, arrayFrom(this->p, out));
    }
    // The array at p, its opening bracket, as dictionaryFrom.
    __attribute__((noinline)) const char* arrayFrom(const char* p,
                                                    ValueNode& out) ZINDLE_RESTRICT_THIS {
        if (!arrayAt(p, out)) {
            this->p = p;
            return nullptr;
        }
        return p;
    }
    __attribute__((always_inline)) bool arrayAt(const char*& p,
                                                ValueNode& out) ZINDLE_RESTRICT_THIS {
        const char* start = p;
        // p is at the opening bracket: its callers looked.
        if (depth >= JSONScanner::kMaxDepth) {
            return fail(ArrayValueNotScanned);
        }
        ++p;
        ++depth;
        if (depth >= levelsReady) {
            prepareLevel();
        }
        // The elements go to [base, cur) of this level's piece, which ends at limit.
        char* base = levels[depth].top;
        char* cur = base;
        char* limit = levels[depth].limit;
        // Elements that scan to nothing are left out here; they leave no mark outside.
        const bool noValueOutside = noValue;
        auto failWith = [&](long failure) {
            levels[depth].spilled = false;
            p = start;
            --depth;
            return fail(failure);
        };
        skipWhitespace(p, indent(depth));
        // An empty array is told by its bracket here; elsewhere a "]" where an element
        // should be scans to no value in the lenient grammar (after a trailing comma, left
        // out as such elements are) and fails in the strict one, with no look for it before
        // each element.
        if (p >= end || *p != ']') {
            for (;;) {
                if (__builtin_expect(static_cast<size_t>(limit - cur) < sizeof(ValueNode), 0)) {
                    growLevel(base, cur, limit);
                }
                ValueNode& node = *reinterpret_cast<ValueNode*>(cur);
                // White space is behind: skipped after the bracket or the comma.
                if (!valueHere(p, node)) {
                    return failWith(ArrayValueNotScanned);
                }
                // An element that scans to no value (lenient, as in [1,,2]) is left out. A branch
                // rather than an add of the kind read back: the next element's place then waits
                // for no load.
                if (Strict || __builtin_expect(node.kind != ValueNode::None, 1)) {
                    cur += sizeof(ValueNode);
                }
                if (p >= end || *p != ',') {
                    skipWhitespace(p, indent(depth - 1));
                }
                if (p < end && *p == ',') {
                    ++p;
                    skipWhitespace(p, indent(depth));
                    continue;
                }
                if (p < end && *p == ']') {
                    break;
                }
                return failWith(ArrayNotTerminated);
            }
        }
        ++p; // the closing bracket
        noValue = noValueOutside;
        const size_t count = static_cast<size_t>(cur - base) / sizeof(ValueNode);
        base = claimChildren(base, count * sizeof(ValueNode));
        --depth;
        putArray(out, count ? reinterpret_cast<const ValueNode*>(base) : nullptr, count);
        return true;
    }

    // The first kFilteredEntries keys of a dictionary are checked for repeats as they are
    // read (KeyFilter); a dictionary with more entries has all of its keys checked through
    // the hash table when it closes.
    static constexpr size_t kFilteredEntries = 64;

    // A set of 512 bits, one set by each key's fingerprint (its length and its last eight
    // bytes, or all of a shorter key, hashed). Prints that differ are never the same key, so
    // only a key whose bit was set already may repeat an earlier one, and only then are the
    // keys themselves compared. Keys that share their length and their last eight bytes
    // (rare: the end of a key is where keys of one kind differ) only cost that compare.
    struct KeyFilter {
        uint64_t seen[8] = {};
        // chars, count: a decoded key's bytes, with eight bytes readable from chars: the key's
        // text (when it has no escape) or its copy in the string space (which keeps
        // kMaxBlockBytes of room past it); the bytes past a short key are masked out, so equal
        // keys always give equal prints. (The compiler branches on the length here; a select
        // and a table of masks instead measured 2-3% slower.)
        bool mayRepeat(const char* chars, size_t count) {
            const bool longKey = count >= 8;
            uint64_t word;
            std::memcpy(&word, chars + (longKey ? count - 8 : 0), sizeof word);
            if constexpr (std::endian::native == std::endian::big) {
                word = __builtin_bswap64(word);
            }
            word &= longKey ? ~uint64_t(0) : (uint64_t(1) << (8 * count)) - 1;
            const uint64_t print = (word ^ count) * 0x9E3779B97F4A7C15ull;
            const uint32_t bit = static_cast<uint32_t>(print >> 55);
            const uint64_t mask = uint64_t(1) << (bit & 63);
            uint64_t& seenWord = seen[bit >> 6];
            const bool set = (seenWord & mask) != 0;
            seenWord |= mask;
            return set;
        }
    };

    // True when the key of entry repeats the key of an entry from base on, before it.
    static bool repeatsEarlierKey(const ValueEntry* base, const ValueEntry* entry) {
        for (const ValueEntry* e = base; e < entry; ++e) {
            if (sameKey(e->key, entry->key)) {
                return true;
            }
        }
        return false;
    }

    // Merges the n entries at e in place, for entries with a repeated key or a value that
    // scanned to nothing, out of line: dictionary semantics, a repeated key replaces the
    // value in place; a key whose value scanned to nothing is removed (and appended afresh
    // if it comes again). Returns the entries left, from e on.
    __attribute__((noinline)) size_t mergeEntries(ValueEntry* e, size_t n) {
        // Per key (by its first entry): where it stands among the merged entries, or kAbsent.
        constexpr uint32_t kAbsent = UINT32_MAX;
        std::vector<uint32_t> first;
        keyIndex.firstOccurrences(e, n, first);
        std::vector<uint32_t> position(n, kAbsent);
        std::vector<bool> removed;
        size_t merged = 0; // merged entries so far, at e[0, merged): never past entry i
        size_t live = 0;
        for (size_t i = 0; i < n; ++i) {
            const ValueEntry entry = e[i];
            uint32_t& at = position[first[i]];
            if (entry.value.kind == ValueNode::None) {
                if (at != kAbsent) {
                    removed[at] = true;
                    at = kAbsent;
                    --live;
                }
            } else if (at != kAbsent) {
                e[at].value = entry.value;
            } else {
                at = static_cast<uint32_t>(merged);
                e[merged++] = entry;
                removed.push_back(false);
                ++live;
            }
        }
        size_t k = 0;
        for (size_t i = 0; i < merged; ++i) {
            if (!removed[i]) {
                e[k++] = e[i];
            }
        }
        return live;
    }
};

// Runs one job with the grammar over Block, lenient or strict. Each kernel's lenient and
// strict grammars are instantiated in source files of their own: in one file the compiler
// would share its inlining budget between them, and the lenient grammar would lose speed.
template <class Block, bool Strict> bool runGrammar(JSONParseJob& job) {
    JSONGrammar<Block, Strict> grammar(job);
    bool ok = false;
    switch (job.kind) {
    case JSONParseJob::Text:
    case JSONParseJob::DictionaryText:
        ok = grammar.text(job.node, job.kind == JSONParseJob::DictionaryText);
        break;
    case JSONParseJob::Object:
        ok = grammar.object(job.node);
        break;
    case JSONParseJob::Dictionary:
        ok = grammar.dictionary(job.node);
        break;
    case JSONParseJob::Array:
        ok = grammar.array(job.node);
        break;
    case JSONParseJob::String:
        ok = grammar.string(grammar.p, job.node);
        break;
    case JSONParseJob::Number:
        ok = grammar.number(grammar.p, job.node);
        break;
    }
    job.stop = grammar.p;
    job.slots = grammar.keyIndex.takeScratch();
    if (!ok) {
        job.code = grammar.code;
        return false;
    }
    grammar.finish();
    return true;
}

} // namespace
} // namespace zindle
