// Repeated-key detection stays linear whatever the keys: keys generated to collide in the
// table under the hash in use (the process's own key, as an attacker who learnt it would
// choose them) cost a bounded number of probes before the index changes its key, and every
// way of finding repeats (hashed, re-keyed, sorted) gives the same answer.
#include "platform/foundation/KeyIndex.h"
#include "json/JSONDeserializer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using zindle::KeyIndex;
using zindle::Value;
using zindle::ValueEntry;

namespace {

// Entries whose keys point into texts (kept alive by the caller).
std::vector<ValueEntry> entriesOf(const std::vector<std::string>& keys) {
    std::vector<ValueEntry> entries(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        entries[i].key.kind = zindle::ValueNode::String;
        entries[i].key.chars = keys[i].data();
        entries[i].key.count = static_cast<uint32_t>(keys[i].size());
    }
    return entries;
}

// n distinct 16-byte keys whose hashes under the process's key all fall in the first eighth
// of the slots of the table for n keys: one long cluster for linear probing.
std::vector<std::string> collidingKeys(size_t n) {
    const size_t capacity = KeyIndex::capacityFor(n);
    std::vector<std::string> keys;
    for (uint64_t counter = 0; keys.size() < n; ++counter) {
        char key[17];
        std::snprintf(key, sizeof key, "k%015llx", static_cast<unsigned long long>(counter));
        if ((KeyIndex::hash(key) & (capacity - 1)) < capacity / 8) {
            keys.emplace_back(key);
        }
    }
    return keys;
}

} // namespace

TEST(KeyIndex, CollidingKeysCostBoundedProbesAndAreStillFound) {
    const size_t n = 4000;
    std::vector<std::string> keys = collidingKeys(n);
    keys.push_back(keys[1234]); // one repeat, at the end
    const std::vector<ValueEntry> entries = entriesOf(keys);

    KeyIndex index;
    std::vector<uint32_t> first;
    EXPECT_TRUE(index.firstOccurrences(entries.data(), entries.size(), first));
    // The first pass ran over its budget; the second, under a fresh key, did not.
    EXPECT_EQ(index.work().passes, 2);
    EXPECT_FALSE(index.work().sorted);
    EXPECT_LE(index.work().probes, 2 * KeyIndex::budgetFor(entries.size()));
    for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(first[i], i);
    }
    EXPECT_EQ(first[n], 1234u);

    keys.pop_back();
    const std::vector<ValueEntry> distinct = entriesOf(keys);
    EXPECT_FALSE(index.hasRepeat(distinct.data(), distinct.size()));
    EXPECT_LE(index.work().probes, 2 * KeyIndex::budgetFor(n));
}

TEST(KeyIndex, SortingGivesTheSameFirstOccurrences) {
    std::mt19937 random(30);
    for (int round = 0; round < 200; ++round) {
        // Short keys from a small alphabet repeat often; some are empty or share prefixes.
        std::vector<std::string> keys(random() % 300);
        for (std::string& key : keys) {
            key.assign(random() % 4, 'a');
            for (char& c : key) {
                c = static_cast<char>('a' + random() % 3);
            }
        }
        const std::vector<ValueEntry> entries = entriesOf(keys);
        std::vector<uint32_t> hashed;
        std::vector<uint32_t> sorted;
        KeyIndex index;
        const bool repeat = index.firstOccurrences(entries.data(), entries.size(), hashed);
        EXPECT_EQ(KeyIndex::firstOccurrencesBySorting(entries.data(), entries.size(), &sorted),
                  repeat);
        ASSERT_EQ(hashed, sorted);
        for (size_t i = 0; i < keys.size(); ++i) {
            ASSERT_EQ(keys[hashed[i]], keys[i]);
            for (size_t j = 0; j < hashed[i]; ++j) {
                ASSERT_NE(keys[j], keys[i]);
            }
        }
    }
}

TEST(KeyIndex, CollidingDocumentParsesWithDictionarySemantics) {
    std::vector<std::string> keys = collidingKeys(3000);
    // A repeated key replaces its value in place; an escaped key sends the dictionary
    // through the merge, which uses the same index; a value that scans to nothing removes.
    std::string text = "{";
    for (size_t i = 0; i < keys.size(); ++i) {
        text += "\"" + keys[i] + "\":" + std::to_string(i) + ",";
    }
    text += "\"" + keys[7] + "\":\"again\",\"\\u0061\":1,\"" + keys[8] + "\":}";
    Value value = zindle::JSONDeserializer::deserializer()->deserializeAsDictionary(text);
    ASSERT_TRUE(value.isDictionary());
    EXPECT_EQ(value.size(), keys.size()); // "a" added, keys[8] removed
    EXPECT_EQ(value.keyAt(7), keys[7]);
    EXPECT_EQ(value[keys[7]].str(), "again");
    EXPECT_TRUE(value[keys[8]].isNone());
    EXPECT_EQ(value["a"].intValue(), 1);
    EXPECT_EQ(value[keys[2999]].intValue(), 2999);
}
