#pragma once
// KeyIndex: finds the repeated keys among the entries of one dictionary in time linear in
// their bytes, whatever the keys are. Outside input chooses the keys, so a fixed hash would
// let it choose keys that all collide and make every insertion probe past all the others
// (quadratic time). Here keys are hashed with SipHash-1-3 under a key drawn at random once
// per process, so their slots cannot be predicted; and probing is bounded all the same: a
// pass whose probes exceed kProbesPerKey per key is abandoned for a pass under a fresh random
// key, and if that one exceeds its budget too, the keys are sorted instead, which takes
// O(n log n) comparisons for any keys.
//
//   std::vector<uint32_t> first;
//   KeyIndex index;
//   if (index.firstOccurrences(entries, n, first)) { /* first[i] < i: key i repeats */ }

#include "platform/foundation/ValueArena.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace zindle {

class KeyIndex {
public:
    // Probes allowed per key in one hashed pass (plus a small constant per pass).
    static constexpr size_t kProbesPerKey = 8;

    struct HashKey {
        uint64_t k0 = 0;
        uint64_t k1 = 0;
    };

    // What the last call did: the hashed passes it began (1 normally; 2 when the first ran
    // over its budget), whether it fell back to sorting, and the probes of all its passes.
    struct Work {
        int passes = 0;
        bool sorted = false;
        size_t probes = 0;
    };

    KeyIndex() = default;
    // Starts with scratch space for its table (handed back by takeScratch).
    explicit KeyIndex(std::vector<uint32_t>&& scratch) : slots_(std::move(scratch)) {}
    std::vector<uint32_t> takeScratch() { return std::move(slots_); }

    // True when a key of the n entries repeats an earlier one.
    bool hasRepeat(const ValueEntry* entries, size_t n);
    // For every entry i, first[i] is the index of the first entry whose key equals its key
    // (i itself for a key not seen before). True when any key repeats.
    bool firstOccurrences(const ValueEntry* entries, size_t n, std::vector<uint32_t>& first);

    const Work& work() const { return work_; }

    // SipHash-1-3 of bytes under a key, and under this process's key.
    static uint64_t hash(std::string_view bytes, const HashKey& key);
    static uint64_t hash(std::string_view bytes) { return hash(bytes, processKey()); }
    static const HashKey& processKey();
    // The number of slots of the table for n keys (a power of two, at least twice n); a key
    // goes to the slot of its hash's low bits.
    static size_t capacityFor(size_t n);
    // The probe budget of one hashed pass over n keys.
    static size_t budgetFor(size_t n) { return kProbesPerKey * n + 64; }
    // The sorting fallback on its own, with the same result as firstOccurrences.
    static bool firstOccurrencesBySorting(const ValueEntry* entries, size_t n,
                                          std::vector<uint32_t>* first);

private:
    enum class Pass { NoRepeat, Repeat, OverBudget };
    Pass hashedPass(const ValueEntry* entries, size_t n, const HashKey& key,
                    std::vector<uint32_t>* first);
    bool run(const ValueEntry* entries, size_t n, std::vector<uint32_t>* first);

    // Open addressing: per slot, the entry's index plus one (0: empty) and 32 bits of its
    // hash, so most probes compare no key bytes.
    std::vector<uint32_t> slots_;
    Work work_;
};

} // namespace zindle
