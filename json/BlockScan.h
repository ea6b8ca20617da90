#pragma once
// BlockScan: the byte loops of the JSON scanner (white space, the end of a string run, UTF-8
// checks), written once over a block type (ScalarBlock, Sse2Block, Avx2Block, Avx512Block) that
// loads a fixed number of bytes and classifies them into bit masks. Loads never reach past the end
// of the input: whole blocks are taken while they fit, the rest byte by byte. Stores may:
// copyString writes whole blocks, so its output needs kMaxBlockBytes of room past the copy.
// Include it only from a kernel's source file, after the block type it is used with.
//
//   const char* q = BlockScan<Sse2Block>::skipWhitespace(p, end);

#include <bit>
#include <cstddef>
#include <cstdint>

namespace zindle {

// The most bytes a block type holds: the room a whole-block store may need past its data.
constexpr size_t kMaxBlockBytes = 32;

// Internal linkage: each kernel's source file compiles its own copy for its instruction set.
namespace {

// Strict: the white space of the standard grammar (space, tab, line feed, carriage return;
// not the vertical tab and form feed the lenient grammar also skips), and string runs that
// flag control characters (below 0x20), which the standard grammar refuses there, as they
// flag bytes above 0x7F: the run is then looked at again (findControl, the UTF-8 check), so
// the common run needs no more work than in the lenient grammar.
template <class Block, bool Strict = false> struct BlockScan {
    static constexpr size_t kBytes = Block::kBytes;
    static_assert(kBytes <= kMaxBlockBytes, "a block wider than the room kept for its stores");
    static_assert(kBytes < 64, "masks hold one bit per byte in 64 bits");
    static constexpr uint64_t kAll = (uint64_t(1) << kBytes) - 1;
    // The bytes one guessed white space run may span (at most four blocks, 64 bytes).
    static constexpr size_t kGuessBytes = kBytes * 4 < 64 ? kBytes * 4 : 64;

    __attribute__((always_inline)) static bool isWhitespace(char c) {
        auto byte = static_cast<unsigned char>(c);
        if constexpr (Strict) {
            constexpr uint64_t kSpaces = (uint64_t(1) << ' ') | (uint64_t(1) << '\t') |
                                         (uint64_t(1) << '\n') | (uint64_t(1) << '\r');
            return byte <= ' ' && ((kSpaces >> byte) & 1) != 0;
        }
        return byte == ' ' || (byte >= '\t' && byte <= '\r');
    }
    __attribute__((always_inline)) static uint64_t whitespace(const Block& block) {
        if constexpr (Strict) {
            return block.strictWhitespace();
        }
        return block.whitespace();
    }
    // The bytes a string run flags: above 0x7F, and (strict) below 0x20.
    __attribute__((always_inline)) static uint64_t flagged(const Block& block) {
        if constexpr (Strict) {
            return block.highOrControl();
        }
        return block.high();
    }
    __attribute__((always_inline)) static bool isFlagged(unsigned char c) {
        return c >= 0x80 || (Strict && c < 0x20);
    }
    // True when p starts no white space run; one compare for the bytes above the space,
    // which are most of them.
    static bool noWhitespaceAt(const char* p, const char* end) {
        return p >= end || static_cast<unsigned char>(*p) > ' ' || !isWhitespace(*p);
    }

    // The first byte at or after p that is not white space, or end.
    static const char* skipWhitespace(const char* p, const char* end) {
        // Most tokens follow no white space at all.
        if (noWhitespaceAt(p, end)) {
            return p;
        }
        while (static_cast<size_t>(end - p) >= kBytes) {
            uint64_t other = ~whitespace(Block::load(p)) & kAll;
            if (other) {
                return p + __builtin_ctzll(other);
            }
            p += kBytes;
        }
        while (p < end && isWhitespace(*p)) {
            ++p;
        }
        return p;
    }

    // The same, for a place where runs tend to repeat their length (indentation): guess is
    // the length of the last run seen there. When this run has that length the cursor moves
    // by it at once, and the classification of the bytes only confirms it, so the next
    // token's reading does not wait for it. Runs up to kGuessBytes - 1 long are guessed.
    // A byte at or below the space that is not white space is classified with the block: its
    // run is then 0 long.
    static const char* skipWhitespace(const char* p, const char* end, uint8_t& guess) {
        if (p >= end || static_cast<unsigned char>(*p) > ' ') {
            return p;
        }
        if (static_cast<size_t>(end - p) >= kGuessBytes) {
            uint64_t other = ~whitespace(Block::load(p)) & kAll;
            // A short run (a space after a colon) needs one block; indentation may need more.
            if (guess >= kBytes || !other) {
                for (size_t i = kBytes; i < kGuessBytes; i += kBytes) {
                    other |= (~whitespace(Block::load(p + i)) & kAll) << i;
                }
            }
            // The run is guess long when, of the bits up to guess, only guess's is set: moved
            // to the top (a shift by 63 - guess, taken as ~guess in six bits), those bits are
            // the top bit alone, which one rotation turns into 1.
            if (__builtin_expect(std::rotl(other << (~unsigned(guess) & 63), 1) == 1, 1)) {
                return p + guess;
            }
            if (other) {
                guess = static_cast<uint8_t>(__builtin_ctzll(other));
                return p + guess;
            }
        }
        return skipWhitespace(p, end);
    }

    // Copies the bytes of [p, end) up to the first double quote or backslash to o (moved
    // past the copy) and returns where it stopped (end when none); high gets bits set (is no
    // longer 0) when a byte of 0x80 or above (strict: or below 0x20) was copied: the flagged
    // bits themselves, which need no compare to be kept. Whole blocks are stored: o needs
    // kMaxBlockBytes of room past what is copied.
    static const char* copyString(const char* p, const char* end, char*& o, uint64_t& high) {
        while (static_cast<size_t>(end - p) >= kBytes) {
            Block block = Block::load(p);
            block.store(o);
            uint64_t stop = block.quoteOrBackslash();
            uint64_t top = flagged(block);
            if (stop) {
                unsigned at = static_cast<unsigned>(__builtin_ctzll(stop));
                high |= top & ((uint64_t(1) << at) - 1);
                o += at;
                return p + at;
            }
            high |= top;
            p += kBytes;
            o += kBytes;
        }
        for (; p < end; ++p) {
            auto c = static_cast<unsigned char>(*p);
            if (c == '"' || c == '\\') {
                return p;
            }
            high |= static_cast<uint64_t>(isFlagged(c));
            *o++ = static_cast<char>(c);
        }
        return end;
    }

    // The first control character (below 0x20) in [p, q), or q. The bytes up to limit (at or
    // past q) may be read: the last bytes of the run are then classified in one whole block
    // and those past q left out, rather than one by one.
    static const char* findControl(const char* p, const char* q, const char* limit) {
        while (static_cast<size_t>(q - p) >= kBytes) {
            if (uint64_t control = Block::load(p).control()) {
                return p + __builtin_ctzll(control);
            }
            p += kBytes;
        }
        if (p < q && static_cast<size_t>(limit - p) >= kBytes) {
            const uint64_t within = (uint64_t(1) << (q - p)) - 1;
            if (uint64_t control = Block::load(p).control() & within) {
                return p + __builtin_ctzll(control);
            }
            return q;
        }
        while (p < q && static_cast<unsigned char>(*p) >= 0x20) {
            ++p;
        }
        return p;
    }
};

} // namespace
} // namespace zindle
