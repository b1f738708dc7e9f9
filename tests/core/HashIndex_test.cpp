#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "core/HashIndex.h"

namespace {

struct HashIndexItem {
    uint64_t key = 0;
    int variant = 0;
};
struct HashIndexItemKey {
    uint64_t operator()(const HashIndexItem& item) const { return item.key; }
};
using ItemIndex = HashIndex<HashIndexItem, HashIndexItemKey>;

// Random inserts, replacements and erasures against std::map: every key answers the same,
// through growth, shrinking and the back-shifts of erasure. Keys below 512 all share one
// slot tag, so a probe must confirm the whole key; the shifted ones differ only above it.
TEST(HashIndexTest, AgreesWithAMapThroughGrowthAndErasure) {
    constexpr int kVariants = 3;
    auto slot = [](uint64_t low, bool shifted, int variant) { return (low * 2 + (shifted ? 1 : 0)) * kVariants + variant; };
    std::vector<HashIndexItem> items(512 * 2 * kVariants);
    for (uint64_t low = 0; low < 512; ++low)
        for (bool shifted : {false, true})
            for (int v = 0; v < kVariants; ++v) items[slot(low, shifted, v)] = {shifted ? low << 40 : low, v};
    ItemIndex index;
    std::map<uint64_t, HashIndexItem*> expected;
    std::mt19937_64 rng(3);
    auto check = [&](uint64_t low, bool shifted) {
        const uint64_t k = shifted ? low << 40 : low;
        auto it = expected.find(k);
        EXPECT_EQ(index.Find(k), it == expected.end() ? nullptr : it->second) << k;
    };
    for (int round = 0; round < 20000; ++round) {
        const uint64_t low = rng() % 512;
        const bool shifted = round % 3 == 0 && low != 0;
        const uint64_t key = shifted ? low << 40 : low;
        HashIndexItem* value = &items[slot(low, shifted, int(rng() % kVariants))];
        switch (rng() % 3) {
        case 0: EXPECT_EQ(index.Insert(value), expected.emplace(key, value).second); break;
        case 1: {
            const bool present = expected.count(key) != 0;
            EXPECT_EQ(index.Replace(value), present);
            if (present) expected[key] = value;
            break;
        }
        default: EXPECT_EQ(index.Erase(key), expected.erase(key) == 1); break;
        }
        if (round % 997 == 0)
            for (uint64_t k = 0; k < 512; ++k) check(k, false), check(k, true);
    }
    EXPECT_EQ(index.Size(), expected.size());
    for (const auto& [key, value] : expected) EXPECT_EQ(index.Find(key), value);
}

// Keys of one top-16-bit tag and one home slot: a probe passes values of other keys.
TEST(HashIndexTest, KeysSharingATagAreToldApartByTheirValues) {
    std::vector<HashIndexItem> items;
    for (uint64_t k = 1; k <= 40; ++k) items.push_back({k << 20, 0});
    ItemIndex index;
    for (HashIndexItem& item : items) ASSERT_TRUE(index.Insert(&item));
    for (HashIndexItem& item : items) EXPECT_EQ(index.Find(item.key), &item);
    EXPECT_EQ(index.Find(41ull << 20), nullptr);
    EXPECT_EQ(index.Find(uint64_t(1) << 63 | (1ull << 20)), nullptr);
}

TEST(HashIndexTest, StaysSizedForWhatItHoldsAndRefusesWhatItCannotHold) {
    std::vector<HashIndexItem> items(100000);
    for (size_t i = 0; i < items.size(); ++i) items[i].key = (uint64_t(i) + 1) * 0x9E3779B97F4A7C15ull;
    ItemIndex index;
    EXPECT_EQ(index.Find(1), nullptr);
    EXPECT_FALSE(index.Erase(1));
    EXPECT_FALSE(index.Insert(nullptr));
    // An address above 48 bits does not fit a slot; it is refused before it is read.
    EXPECT_FALSE(index.Insert(reinterpret_cast<HashIndexItem*>(uintptr_t(1) << 60)));
    for (HashIndexItem& item : items) {
        ASSERT_TRUE(index.Insert(&item));
        ASSERT_LE(index.Size() * 5, index.Capacity() * 4);
    }
    // 100,000 keys in 2^17 slots of 8 bytes: one megabyte.
    EXPECT_EQ(index.Capacity(), size_t(1) << 17);
    for (size_t i = 10; i < items.size(); ++i) index.Erase(items[i].key);
    EXPECT_LE(index.Capacity(), 128u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(index.Find(items[i].key), &items[i]);
    index.Clear();
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_EQ(index.Find(items[5].key), nullptr);
}

} // namespace
