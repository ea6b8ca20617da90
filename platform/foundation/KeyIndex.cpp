/*
 * Finds repeated keys among ValueEntry records and, when asked, each entry's first-occurrence
 * index. run() tries an open-addressing hash table keyed first with a per-process random key, then
 * with a fresh random one, each pass stopped by a probe budget; if both passes run over, it sorts
 * indices instead. slots_ holds pairs of (entry index + 1, high 32 hash bits), and work_ counts
 * passes and probes and records whether sorting was used.
 */
#include "platform/foundation/KeyIndex.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>

namespace zindle {

namespace {

std::string_view keyOf(const ValueEntry& entry) {
    return {entry.key.chars, entry.key.count};
}

// Every caller shifts by 13 to 32, so neither shift reaches 64.
inline uint64_t rotl(uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

struct SipState {
    uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
    // One round per 64-bit word: the word goes into v3 before the round and into v0 after it.
    void absorb(uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

KeyIndex::HashKey randomKey() {
    std::random_device device;
    KeyIndex::HashKey key;
    // Each std::random_device call yields an unsigned int; two calls, one shifted up 32 bits, fill
    // each 64-bit half.
    key.k0 = (uint64_t(device()) << 32) ^ device();
    key.k1 = (uint64_t(device()) << 32) ^ device();
    return key;
}

} // namespace

uint64_t KeyIndex::hash(std::string_view bytes, const HashKey& key) {
    SipState s{key.k0 ^ 0x736F6D6570736575ull, key.k1 ^ 0x646F72616E646F6Dull,
               key.k0 ^ 0x6C7967656E657261ull, key.k1 ^ 0x7465646279746573ull};
    const char* p = bytes.data();
    const size_t n = bytes.size();
    // whole marks the end of the last full 8-byte word; memcpy reads each word unaligned, in host
    // byte order.
    const char* const whole = p + (n & ~size_t(7));
    for (; p < whole; p += 8) {
        uint64_t m;
        std::memcpy(&m, p, 8);
        s.absorb(m);
    }
    // The final word holds the length's low byte at the top and the 0 to 7 leftover bytes below
    // it, first byte lowest: for "abc", 3 on top and 'a', 'b', 'c' in bytes 0, 1, 2.
    uint64_t last = uint64_t(n) << 56;
    for (size_t i = 0; i < (n & 7); ++i) {
        last |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    }
    s.absorb(last);
    s.v2 ^= 0xFF;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

const KeyIndex::HashKey& KeyIndex::processKey() {
    // Drawn once on first use and kept for the rest of the process.
    static const HashKey key = randomKey();
    return key;
}

size_t KeyIndex::capacityFor(size_t n) {
    // The smallest power of two from 32 up that is at least 2n, so the mask works and the table
    // stays at most half full: n = 10 gives 32, n = 20 gives 64.
    size_t capacity = 32;
    while (capacity < 2 * n) {
        capacity *= 2;
    }
    return capacity;
}

bool KeyIndex::hasRepeat(const ValueEntry* entries, size_t n) {
    return run(entries, n, nullptr);
}

bool KeyIndex::firstOccurrences(const ValueEntry* entries, size_t n, std::vector<uint32_t>& first) {
    first.resize(n);
    return run(entries, n, &first);
}

bool KeyIndex::run(const ValueEntry* entries, size_t n, std::vector<uint32_t>* first) {
    work_ = Work{};
    // The process's key first; should its slots have been learnt and the pass run over its
    // budget, a key nobody has seen yet.
    for (int pass = 0; pass < 2; ++pass) {
        const HashKey key = pass == 0 ? processKey() : randomKey();
        ++work_.passes;
        switch (hashedPass(entries, n, key, first)) {
        case Pass::NoRepeat:
            return false;
        case Pass::Repeat:
            return true;
        case Pass::OverBudget:
            break;
        }
    }
    work_.sorted = true;
    return firstOccurrencesBySorting(entries, n, first);
}

KeyIndex::Pass KeyIndex::hashedPass(const ValueEntry* entries, size_t n, const HashKey& key,
                                    std::vector<uint32_t>* first) {
    const size_t capacity = capacityFor(n);
    const size_t mask = capacity - 1;
    // The allowance is added to probes already spent, so the second pass gets its own budget on
    // top of the first pass's count.
    const size_t budget = work_.probes + budgetFor(n);
    slots_.assign(2 * capacity, 0);
    bool repeat = false;
    for (size_t i = 0; i < n; ++i) {
        const std::string_view text = keyOf(entries[i]);
        const uint64_t h = hash(text, key);
        const auto tag = static_cast<uint32_t>(h >> 32);
        // The slot comes from the low bits and the tag from the high 32, so comparing tags rules
        // out most other keys before any string comparison.
        size_t at = static_cast<size_t>(h) & mask;
        uint32_t found = 0;
        for (;;) {
            const uint32_t held = slots_[2 * at];
            // Index 0 marks an empty slot, which is why entries are stored as i + 1.
            if (!held) {
                break;
            }
            if (++work_.probes > budget) {
                return Pass::OverBudget;
            }
            if (slots_[2 * at + 1] == tag && keyOf(entries[held - 1]) == text) {
                found = held;
                break;
            }
            at = (at + 1) & mask;
        }
        // A repeat is never inserted, so found always names the key's first occurrence and later
        // copies inherit its index.
        if (found) {
            repeat = true;
            if (!first) {
                return Pass::Repeat;
            }
            (*first)[i] = (*first)[found - 1];
        } else {
            slots_[2 * at] = static_cast<uint32_t>(i + 1);
            slots_[2 * at + 1] = tag;
            if (first) {
                (*first)[i] = static_cast<uint32_t>(i);
            }
        }
    }
    return repeat ? Pass::Repeat : Pass::NoRepeat;
}

bool KeyIndex::firstOccurrencesBySorting(const ValueEntry* entries, size_t n,
                                         std::vector<uint32_t>* first) {
    if (first) {
        first->resize(n);
    }
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // Equal keys end up together, each group in the order of the entries.
    std::sort(order.begin(), order.end(), [entries](uint32_t a, uint32_t b) {
        const int c = keyOf(entries[a]).compare(keyOf(entries[b]));
        // Breaking ties by index keeps the order fixed and puts each group's earliest entry first.
        return c < 0 || (c == 0 && a < b);
    });
    bool repeat = false;
    for (size_t i = 0; i < n; ++i) {
        // Each entry after the first in a group copies its neighbour's value, which leads back to
        // the group's first index.
        const bool same = i > 0 && keyOf(entries[order[i]]) == keyOf(entries[order[i - 1]]);
        repeat |= same;
        if (first) {
            (*first)[order[i]] = same ? (*first)[order[i - 1]] : order[i];
        }
    }
    return repeat;
}

} // namespace zindle
