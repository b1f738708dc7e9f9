#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "core/HashKeySet.h"

namespace {

// Random keys (with 0, the empty-slot mark, and keys whose low bits collide) against
// std::set through growth and through clears that keep the array; refills reuse it.
TEST(HashKeySetTest, AgreesWithASetThroughGrowthAndClears) {
    std::mt19937_64 random(7);
    HashKeySet keys;
    for (int round = 0; round < 3; ++round) {
        std::set<uint64_t> model;
        for (int i = 0; i < 3000; ++i) {
            uint64_t key = random();
            if (i % 7 == 0) key = uint64_t(i % 50) << 48; // only high bits differ; 0 among them
            if (i % 11 == 0 && !model.empty()) key = *model.begin(); // present already
            EXPECT_EQ(keys.Insert(key), model.insert(key).second) << round << " " << key;
        }
        EXPECT_EQ(keys.Size(), model.size());
        for (uint64_t key : model) EXPECT_TRUE(keys.Contains(key)) << key;
        for (int i = 0; i < 200; ++i) {
            const uint64_t absent = random() | 1;
            EXPECT_EQ(keys.Contains(absent), model.count(absent) == 1);
        }
        keys.Clear();
        EXPECT_EQ(keys.Size(), 0u);
        EXPECT_FALSE(keys.Contains(0));
        for (uint64_t key : model) EXPECT_FALSE(keys.Contains(key)) << key;
    }
}

// Inserts and erases at random (erasing shifts probe runs back) against std::set, with
// keys crowded onto few home slots so the runs are long and wrap past the array's end.
TEST(HashKeySetTest, AgreesWithASetThroughErases) {
    std::mt19937_64 random(11);
    HashKeySet keys;
    std::set<uint64_t> model;
    for (int i = 0; i < 20000; ++i) {
        uint64_t key = random() % 600;
        if (i % 3 == 0) key <<= 40; // only high bits differ
        if (random() % 3 == 0) {
            EXPECT_EQ(keys.Erase(key), model.erase(key) == 1) << i << " " << key;
        } else {
            EXPECT_EQ(keys.Insert(key), model.insert(key).second) << i << " " << key;
        }
        if (i % 1000 == 999) {
            for (uint64_t k = 0; k < 600; ++k) {
                EXPECT_EQ(keys.Contains(k), model.count(k) == 1) << i << " " << k;
                EXPECT_EQ(keys.Contains(k << 40), model.count(k << 40) == 1) << i << " " << k;
            }
        }
    }
    EXPECT_EQ(keys.Size(), model.size());
}

// A set's array goes back to its thread when the set goes and comes out again for the
// next set of that size: it must come out empty, and copies and moves keep their keys.
TEST(HashKeySetTest, ArraysOfSetsGoneComeBackEmpty) {
    std::vector<uint64_t> first;
    for (uint64_t k = 1; k <= 5000; ++k) first.push_back(k * 0x9E3779B97F4A7C15ull);
    {
        HashKeySet gone;
        for (uint64_t key : first) gone.Insert(key);
    }
    HashKeySet next;
    for (uint64_t k = 1; k <= 5000; ++k) {
        EXPECT_FALSE(next.Contains(first[k - 1])) << k;
        next.Insert(k);
    }
    HashKeySet copy = next;
    HashKeySet moved = std::move(next);
    EXPECT_EQ(next.Size(), 0u);
    EXPECT_FALSE(next.Contains(1));
    for (const HashKeySet* set : {&copy, &moved}) {
        EXPECT_EQ(set->Size(), 5000u);
        for (uint64_t k = 1; k <= 5000; ++k) EXPECT_TRUE(set->Contains(k)) << k;
        for (uint64_t key : first) EXPECT_FALSE(set->Contains(key));
    }
}

} // namespace
