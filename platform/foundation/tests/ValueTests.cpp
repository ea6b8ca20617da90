#include "platform/foundation/Value.h"

#include "platform/foundation/KeyIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

using zindle::Value;

TEST(Value, DictionaryKeepsFirstInsertionOrderAndReplacesInPlace) {
    Value d = Value::dictionary(
        {{"b", Value::integer(1)}, {"a", Value::string("x")}, {"b", Value::integer(2)}});
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d.keyAt(0), "b");
    EXPECT_EQ(d.keyAt(1), "a");
    EXPECT_EQ(d["b"].intValue(), 2);
    EXPECT_TRUE(d["missing"].isNone());
    Value e = d.with("a", Value::null()).with("c", Value::boolean(true));
    EXPECT_EQ(e.keys(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_TRUE(e["a"].isNull());
    EXPECT_TRUE(e["c"].isBool());
    EXPECT_EQ(d["a"].string(), "x"); // the original is unchanged
}

TEST(Value, LargeDictionariesReplaceRepeatedKeysInPlace) {
    // Big enough for the hashed path, with every key given twice and an empty key.
    std::vector<std::pair<std::string, Value>> entries;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 1000; ++i) {
            std::string key = "k";
            key += std::to_string(i);
            entries.emplace_back(key, Value::integer(round * 1000 + i));
        }
        entries.emplace_back("", Value::integer(round));
    }
    Value d = Value::dictionary(entries);
    ASSERT_EQ(d.size(), 1001u);
    EXPECT_EQ(d.keyAt(0), "k0");
    EXPECT_EQ(d.keyAt(999), "k999");
    EXPECT_EQ(d.keyAt(1000), "");
    EXPECT_EQ(d["k0"].intValue(), 1000);
    EXPECT_EQ(d["k999"].intValue(), 1999);
    EXPECT_EQ(d[""].intValue(), 1);
}

// Keys chosen against the fixed hash of the standard library, which large dictionaries were
// built with: all of them in one bucket of that table, so each insertion walked past all
// the others (about n * n / 2 steps). The index they are built with now hashes under a
// per-process random key, and its work stays within its per-key budget.
TEST(Value, KeysCollidingUnderTheStandardHashCostBoundedWork) {
    constexpr size_t kKeys = 1000;
    std::unordered_map<std::string_view, uint32_t> standardTable;
    standardTable.reserve(kKeys);
    const size_t buckets = standardTable.bucket_count();
    const std::hash<std::string_view> standardHash;
    std::vector<std::string> keys;
    for (uint64_t i = 0; keys.size() < kKeys; ++i) {
        std::string key = "key" + std::to_string(i);
        if (standardHash(key) % buckets == 0) {
            keys.push_back(std::move(key));
        }
    }
    for (const std::string& key : keys) {
        standardTable.emplace(key, 0);
    }
    ASSERT_EQ(standardTable.bucket_count(), buckets);
    ASSERT_EQ(standardTable.bucket_size(standardTable.bucket(keys[0])), kKeys);

    std::vector<zindle::ValueEntry> entries(kKeys);
    for (size_t i = 0; i < kKeys; ++i) {
        entries[i].key.kind = zindle::ValueNode::String;
        entries[i].key.count = static_cast<uint32_t>(keys[i].size());
        entries[i].key.chars = keys[i].data();
    }
    zindle::KeyIndex index;
    std::vector<uint32_t> first;
    EXPECT_FALSE(index.firstOccurrences(entries.data(), kKeys, first));
    EXPECT_EQ(index.work().passes, 1);
    EXPECT_FALSE(index.work().sorted);
    EXPECT_LE(index.work().probes, zindle::KeyIndex::budgetFor(kKeys));

    // The dictionary of them, the first key given again: every key kept, the repeat
    // replacing the value in place.
    std::vector<std::pair<std::string, Value>> pairs;
    for (size_t i = 0; i < kKeys; ++i) {
        pairs.emplace_back(keys[i], Value::integer(static_cast<int64_t>(i)));
    }
    pairs.emplace_back(keys[0], Value::integer(-1));
    Value d = Value::dictionary(pairs);
    ASSERT_EQ(d.size(), kKeys);
    EXPECT_EQ(d.keyAt(0), keys[0]);
    EXPECT_EQ(d[keys[0]].intValue(), -1);
    EXPECT_EQ(d.keyAt(kKeys - 1), keys.back());
    EXPECT_EQ(d[keys.back()].intValue(), static_cast<int>(kKeys - 1));
}

TEST(Value, NestedValuesOutliveTheirBuilders) {
    Value outer;
    {
        Value inner = Value::array({Value::string("deep"), Value::number(2.5)});
        outer = Value::dictionary({{"list", inner}});
    }
    EXPECT_EQ(outer["list"][0].string(), "deep");
    EXPECT_DOUBLE_EQ(outer["list"][1].doubleValue(), 2.5);
    EXPECT_TRUE(outer["list"][2].isNone());
    EXPECT_TRUE(outer["list"]["key"].isNone());
}

TEST(Value, EqualityAndConversions) {
    EXPECT_EQ(Value::number(1), Value::integer(1));
    EXPECT_NE(Value::boolean(true), Value::integer(1));
    EXPECT_NE(Value(), Value::null());
    EXPECT_EQ(Value::array({Value::string("a")}), Value::array({Value::string("a")}));
    EXPECT_EQ(Value::string("12abc").intValue(), 12);
    EXPECT_TRUE(Value::string("YES").boolValue());
    EXPECT_FALSE(Value::string("no").boolValue());
    EXPECT_EQ(Value::number(1e300).intValue(), INT32_MAX);
    EXPECT_EQ(Value::data(std::string_view("\0\1", 2)).size(), 2u);
}

TEST(ValueArena, KeptChunksGoOnlyToArenasBuiltAfterTheirOwnersAreGone) {
    // Arenas of large allocations take chunks that a thread keeps when an arena is
    // destroyed; a kept chunk must never serve a new arena while the old one lives, and one
    // destroyed on another thread is kept there. Each arena fills its space with its own
    // byte; every live one must still hold it after the others came and went.
    constexpr size_t kBytes = 40 * 1024; // a chunk of the largest size
    std::vector<std::pair<std::shared_ptr<zindle::ValueArena>, std::vector<char*>>> live;
    auto make = [&](char mark) {
        auto arena = std::make_shared<zindle::ValueArena>();
        std::vector<char*> pieces;
        for (int i = 0; i < 3; ++i) {
            auto* bytes = static_cast<char*>(arena->allocate(kBytes, 1));
            std::memset(bytes, mark, kBytes);
            pieces.push_back(bytes);
        }
        live.emplace_back(std::move(arena), std::move(pieces));
    };
    for (char mark = 'a'; mark < 'a' + 8; ++mark) {
        make(mark);
    }
    live.erase(live.begin() + 1, live.begin() + 4); // b, c, d go: their chunks are kept
    std::thread other([arena = std::move(live.back().first)]() mutable { arena.reset(); });
    live.pop_back(); // h goes on another thread
    other.join();
    for (char mark = 'i'; mark < 'i' + 8; ++mark) {
        make(mark); // some take the kept chunks of b, c and d
    }
    std::vector<char> marks;
    for (const auto& [arena, pieces] : live) {
        for (const char* piece : pieces) {
            marks.push_back(piece[0]);
            EXPECT_EQ(std::count(piece, piece + kBytes, piece[0]), static_cast<ptrdiff_t>(kBytes));
        }
    }
    const std::vector<char> expected = {'a', 'a', 'a', 'e', 'e', 'e', 'f', 'f', 'f', 'g', 'g', 'g',
                                        'i', 'i', 'i', 'j', 'j', 'j', 'k', 'k', 'k', 'l', 'l', 'l',
                                        'm', 'm', 'm', 'n', 'n', 'n', 'o', 'o', 'o', 'p', 'p', 'p'};
    EXPECT_EQ(marks, expected);
}

TEST(ValueArena, TheLastSmallerChunkServesOnlyAnArenaOfAboutItsSize) {
    // A parser builds one arena after another of about one size: the chunk a destroyed arena
    // leaves is taken by the next arena that asks about as much, never by a live one's
    // neighbour while it lives, and not by an arena that needs less than half of it.
    constexpr size_t kBytes = 5000;
    auto filled = [](zindle::ValueArena& arena, size_t bytes, char mark) {
        auto* piece = static_cast<char*>(arena.allocate(bytes, 1));
        std::memset(piece, mark, bytes);
        return piece;
    };
    auto kept = std::make_unique<zindle::ValueArena>();
    const char* keptPiece = filled(*kept, kBytes, 'k');
    auto gone = std::make_unique<zindle::ValueArena>();
    const char* gonePiece = filled(*gone, kBytes, 'g');
    gone.reset();
    zindle::ValueArena small;
    EXPECT_NE(filled(small, kBytes / 4, 's'), gonePiece); // far smaller: not the spare
    zindle::ValueArena next;
    EXPECT_EQ(filled(next, kBytes, 'n'), gonePiece); // about as large: the spare
    zindle::ValueArena another;
    EXPECT_NE(filled(another, kBytes, 'a'), gonePiece); // taken: the allocator's
    EXPECT_EQ(std::count(keptPiece, keptPiece + kBytes, 'k'), static_cast<ptrdiff_t>(kBytes));
    EXPECT_EQ(std::count(gonePiece, gonePiece + kBytes, 'n'), static_cast<ptrdiff_t>(kBytes));
}
