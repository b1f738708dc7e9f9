#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "core/HashIndex.h"

namespace {

// Random inserts, replacements and erasures against std::map: every key answers the
// same, through growth, shrinking and the back-shifts of erasure.
TEST(HashIndexTest, AgreesWithAMapThroughGrowthAndErasure) {
    std::vector<int> values(64);
    HashIndex<int> index;
    std::map<uint64_t, int*> expected;
    std::mt19937_64 rng(3);
    for (int round = 0; round < 20000; ++round) {
        // Few distinct keys, some sharing low bits, so probe runs collide.
        const uint64_t key = (rng() % 512) << (round % 3 == 0 ? 40 : 0);
        int* value = &values[rng() % values.size()];
        switch (rng() % 3) {
        case 0: EXPECT_EQ(index.Insert(key, value), expected.emplace(key, value).second); break;
        case 1: {
            const bool present = expected.count(key) != 0;
            EXPECT_EQ(index.Replace(key, value), present);
            if (present) expected[key] = value;
            break;
        }
        default: EXPECT_EQ(index.Erase(key), expected.erase(key) == 1); break;
        }
        if (round % 997 == 0)
            for (uint64_t k = 0; k < 512; ++k) {
                auto it = expected.find(k);
                EXPECT_EQ(index.Find(k), it == expected.end() ? nullptr : it->second) << k;
            }
    }
    EXPECT_EQ(index.Size(), expected.size());
    for (const auto& [key, value] : expected) EXPECT_EQ(index.Find(key), value);
}

TEST(HashIndexTest, StaysSizedForWhatItHoldsAndRefusesNull) {
    int v = 0;
    HashIndex<int> index;
    EXPECT_EQ(index.Find(1), nullptr);
    EXPECT_FALSE(index.Erase(1));
    EXPECT_FALSE(index.Insert(1, nullptr));
    for (uint64_t k = 1; k <= 1000; ++k) index.Insert(k, &v);
    EXPECT_GE(index.Capacity(), 2000u);
    for (uint64_t k = 1; k <= 990; ++k) index.Erase(k);
    EXPECT_LE(index.Capacity(), 128u);
    for (uint64_t k = 991; k <= 1000; ++k) EXPECT_EQ(index.Find(k), &v);
    index.Clear();
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_EQ(index.Find(995), nullptr);
}

} // namespace
