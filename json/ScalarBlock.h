#pragma once
// ScalarBlock: eight bytes of JSON text held in one 64-bit word, classified with plain
// integer arithmetic (no vector instructions), so it runs on every processor. It has the
// same interface as the vector blocks (Sse2Block, Avx2Block): each class answers with a
// mask whose bit i stands for byte i of the block, and every mask is exact.
//
//   ScalarBlock block = ScalarBlock::load(p);
//   uint64_t stops = block.quoteOrBackslash(); // bit 3 set: p[3] is '"' or '\\'

#include "platform/foundation/UTF8.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zindle {

struct ScalarBlock {
    static constexpr size_t kBytes = 8;
    static constexpr const char* kName = "scalar";

    uint64_t word; // byte i of the block in bits 8i to 8i + 7

    static ScalarBlock load(const char* p) {
        ScalarBlock block;
        std::memcpy(&block.word, p, kBytes);
        if constexpr (std::endian::native == std::endian::big) {
            block.word = __builtin_bswap64(block.word);
        }
        return block;
    }
    void store(char* o) const {
        uint64_t w = word;
        if constexpr (std::endian::native == std::endian::big) {
            w = __builtin_bswap64(w);
        }
        std::memcpy(o, &w, kBytes);
    }

    uint64_t quoteOrBackslash() const { return bits(equal('"') | equal('\\')); }
    // Space, tab, line feed, vertical tab, form feed and carriage return.
    uint64_t whitespace() const { return bits(equal(' ') | inRange(0x09, 0x0D)); }
    // Space, tab, line feed and carriage return (the standard grammar's white space).
    uint64_t strictWhitespace() const {
        return bits(equal(' ') | equal('\t') | equal('\n') | equal('\r'));
    }
    // Bytes below 0x20.
    uint64_t control() const { return bits(inRange(0x00, 0x1F)); }
    uint64_t digits() const { return bits(inRange('0', '9')); }
    uint64_t high() const { return bits(word & kTops); }
    // Bytes of 0x80 and above or below 0x20.
    uint64_t highOrControl() const { return bits((word & kTops) | inRange(0x00, 0x1F)); }

    // The whole run is well-formed UTF-8 (the shared byte-by-byte reader).
    static bool validUTF8(const char* bytes, size_t length) { return UTF8::isValid(bytes, length); }
    // The same; the reader reads nothing past the run, whatever may be read.
    static bool validUTF8(const char* bytes, size_t length, const char*) {
        return UTF8::isValid(bytes, length);
    }

private:
    static constexpr uint64_t kOnes = 0x0101010101010101ull;
    static constexpr uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;
    static constexpr uint64_t kTops = 0x8080808080808080ull;

    // 0x80 in every byte equal to c, 0 elsewhere (no carry crosses a byte).
    uint64_t equal(unsigned char c) const {
        uint64_t t = word ^ (kOnes * c);
        return ~(((t & kLows) + kLows) | t) & kTops;
    }
    // 0x80 in every byte from lo to hi (both below 0x80), 0 elsewhere.
    uint64_t inRange(unsigned char lo, unsigned char hi) const {
        uint64_t low7 = word & kLows;
        uint64_t atLeastLo = (low7 + kOnes * (0x80 - lo)) & kTops;
        uint64_t aboveHi = (low7 + kOnes * (0x7F - hi)) & kTops;
        return atLeastLo & ~aboveHi & ~word & kTops;
    }
    // One bit per byte from the 0x80 flags of the bytes.
    static uint64_t bits(uint64_t tops) { return ((tops >> 7) * 0x0102040810204080ull) >> 56; }
};

} // namespace zindle
