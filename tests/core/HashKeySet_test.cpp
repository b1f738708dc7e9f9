#include <gtest/gtest.h>

#include <random>
#include <set>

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

} // namespace
