#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "core/IntrusiveSet.h"
#include "core/Symbol.h"

namespace {

struct TagByName {};

struct Agent : IntrusiveSetHook<TagByName> {
    explicit Agent(uint64_t name, int id = 0) : mName(name), mId(id) {}
    Symbol mName;
    int mId;
};
struct AgentName {
    using type = uint64_t;
    uint64_t operator()(const Agent& a) const { return a.mName.GetCRC(); }
};
using AgentSet = IntrusiveSet<Agent, AgentName, TagByName>;

std::vector<uint64_t> Names(const AgentSet& set) {
    std::vector<uint64_t> v;
    for (const Agent& a : set) v.push_back(a.mName.GetCRC());
    return v;
}

uintptr_t ParentWord(const Agent& a) {
    uintptr_t w;
    std::memcpy(&w, static_cast<const IntrusiveSetHook<TagByName>*>(&a), sizeof w);
    return w;
}

} // namespace

TEST(IntrusiveSet, OrdersByUnsignedKeyAndKeepsThePresentElement) {
    AgentSet set;
    Agent high(0x8000000000000000ull, 1), low(5, 2), mid(0x7FFFFFFFFFFFFFFFull, 3), dup(5, 4);
    EXPECT_TRUE(set.InsertUnique(high));
    EXPECT_TRUE(set.InsertUnique(low));
    EXPECT_TRUE(set.InsertUnique(mid));
    EXPECT_FALSE(set.InsertUnique(dup));
    EXPECT_FALSE(set.InsertUnique(low)); // already linked
    EXPECT_FALSE(dup.is_linked());
    EXPECT_EQ(Names(set), (std::vector<uint64_t>{5, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull}));
    auto it = set.find(5);
    ASSERT_NE(it, set.end());
    EXPECT_EQ(it->mId, 2);
    EXPECT_EQ(set.find(6), set.end());
    set.clear();
}

TEST(IntrusiveSet, UnlinkNodeAndDestructionLeaveTheTreeConsistent) {
    AgentSet set;
    std::vector<std::optional<Agent>> agents(64);
    for (int i = 0; i < 64; ++i) {
        agents[i].emplace(uint64_t(i) * 0x9E3779B97F4A7C15ull, i);
        ASSERT_TRUE(set.InsertUnique(*agents[i]));
    }
    for (int i = 0; i < 64; i += 3) EXPECT_TRUE(AgentSet::UnlinkNode(*agents[i]));
    for (int i = 1; i < 64; i += 3) agents[i].reset(); // auto-unlink on destruction
    EXPECT_FALSE(AgentSet::UnlinkNode(*agents[0])); // no longer linked
    std::vector<uint64_t> names = Names(set), expected;
    for (int i = 2; i < 64; i += 3) expected.push_back(uint64_t(i) * 0x9E3779B97F4A7C15ull);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(set.InsertUnique(*agents[0])); // an unlinked node can go back in
    set.clear();
}

TEST(IntrusiveSet, NodeIsThreeWordsWithTheColourInBitZeroOfTheParent) {
    static_assert(sizeof(IntrusiveSetHook<TagByName>) == 3 * sizeof(void*));
    AgentSet set;
    Agent root(2), left(1), right(3);
    set.InsertUnique(root);
    set.InsertUnique(left);
    set.InsertUnique(right);
    EXPECT_EQ(ParentWord(root) & 1, 1u) << "the root is black";
    EXPECT_EQ(ParentWord(left) & 1, 0u) << "its children are red";
    EXPECT_EQ(ParentWord(right) & 1, 0u);
    EXPECT_EQ(ParentWord(left) & ~uintptr_t(1), ParentWord(right) & ~uintptr_t(1));
    set.clear();
}

// A hook built over bytes never written (a pooled record's block) keeps none of them: the
// colour bit of the parent word is written too, so asking whether it is linked reads no
// undefined bit.
TEST(IntrusiveSet, AHookBuiltOverOldBytesKeepsNoneOfThem) {
    using Hook = IntrusiveSetHook<TagByName>;
    alignas(Hook) unsigned char dirty[sizeof(Hook)], clean[sizeof(Hook)];
    std::memset(dirty, 0xFF, sizeof dirty);
    std::memset(clean, 0x00, sizeof clean);
    Hook* a = new (dirty) Hook; // default-initialised, as a base of a record is
    Hook* b = new (clean) Hook;
    EXPECT_EQ(std::memcmp(dirty, clean, sizeof(Hook)), 0);
    EXPECT_FALSE(a->is_linked());
    a->~Hook();
    b->~Hook();
}

TEST(IntrusiveMultiSet, KeepsEqualKeysInInsertionOrder) {
    struct Record : IntrusiveSetHook<> {
        Record(uint64_t n, int id) : mName(n), mId(id) {}
        uint64_t mName;
        int mId;
    };
    struct Name {
        using type = uint64_t;
        uint64_t operator()(const Record& r) const { return r.mName; }
    };
    IntrusiveMultiSet<Record, Name> set;
    Record a(7, 1), b(7, 2), c(1, 3);
    EXPECT_TRUE(set.Insert(a));
    EXPECT_TRUE(set.Insert(b));
    EXPECT_TRUE(set.Insert(c));
    EXPECT_FALSE(set.Insert(a));
    std::vector<int> ids;
    for (const Record& r : set) ids.push_back(r.mId);
    EXPECT_EQ(ids, (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(set.count(7), 2u);
    set.clear();
}
