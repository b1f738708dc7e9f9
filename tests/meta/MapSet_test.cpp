#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meta/Map.h"
#include "core/Ptr.h"
#include "meta/Set.h"
#include "core/String.h"
#include "core/Symbol.h"

TEST(MapSet, SymbolsOrderAsUnsigned64BitValues) {
    const uint64_t values[] = {0x8000000000000001ull, 1, 0xFFFFFFFF00000000ull, 0x7FFFFFFFFFFFFFFFull,
                               0x00000001FFFFFFFFull, 0};
    const std::vector<uint64_t> expected = {0, 1, 0x00000001FFFFFFFFull, 0x7FFFFFFFFFFFFFFFull,
                                            0x8000000000000001ull, 0xFFFFFFFF00000000ull};
    Map<Symbol, int> map;
    Set<Symbol> set;
    for (uint64_t v : values) {
        map[Symbol(v)] = int(v & 0xFF);
        set.insert(Symbol(v));
    }
    std::vector<uint64_t> fromMap, fromSet, fromInterface;
    for (const auto& [k, v] : map) fromMap.push_back(k.GetCRC());
    for (const Symbol& s : set) fromSet.push_back(s.GetCRC());
    for (int i = 0; i < map.GetSize(); ++i) fromInterface.push_back(static_cast<Symbol*>(map.GetKey(i))->GetCRC());
    EXPECT_EQ(fromMap, expected);
    EXPECT_EQ(fromSet, expected);
    EXPECT_EQ(fromInterface, expected);
}

TEST(MapSet, StringsOrderByteWiseUnsignedWithPrefixesFirst) {
    const char* texts[] = {"abc", "\xC3\xA9t\xC3\xA9", "ab", "a", "B", "", "abd", "A"};
    const std::vector<std::string> expected = {"", "A", "B", "a", "ab", "abc", "abd", "\xC3\xA9t\xC3\xA9"};
    Set<String> set;
    Map<String, int> map;
    for (const char* t : texts) {
        set.insert(String(t));
        map[String(t)] = 1;
    }
    std::vector<std::string> fromSet(set.begin(), set.end()), fromMap;
    for (const auto& kv : map) fromMap.push_back(kv.first);
    EXPECT_EQ(fromSet, expected);
    EXPECT_EQ(fromMap, expected);
}

TEST(MapSet, IntsOrderSignedAndPointersByAddress) {
    Set<int> ints{3, -5, 0, -1, 2147483647, -2147483647 - 1};
    EXPECT_EQ(std::vector<int>(ints.begin(), ints.end()), (std::vector<int>{-2147483647 - 1, -5, -1, 0, 3, 2147483647}));

    int block[3] = {};
    Set<const void*> ptrs{&block[2], &block[0], &block[1]};
    EXPECT_EQ(std::vector<const void*>(ptrs.begin(), ptrs.end()),
              (std::vector<const void*>{&block[0], &block[1], &block[2]}));
}

namespace {
struct Keyed {
    int mKey;
    std::string mPayload;
};
struct KeyedLess {
    bool operator()(const Keyed& a, const Keyed& b) const { return a.mKey < b.mKey; }
};
} // namespace

TEST(MapSet, SetKeepsThePresentElementOnADuplicateInsert) {
    Set<Keyed, KeyedLess> set;
    EXPECT_TRUE(set.insert({1, "first"}).second);
    const Keyed* present = &*set.begin();
    EXPECT_FALSE(set.insert({1, "second"}).second);
    EXPECT_EQ(set.size(), 1u);
    EXPECT_EQ(set.begin()->mPayload, "first");
    EXPECT_EQ(&*set.begin(), present);
    EXPECT_TRUE(set.Contains({1, ""}));
    EXPECT_FALSE(set.Contains({2, ""}));
}

TEST(MapSet, IndexingInsertsADefaultValueAndAddressesStayStable) {
    Map<Symbol, int> ints;
    Map<String, String> texts;
    EXPECT_EQ(ints[Symbol("missing")], 0);
    EXPECT_EQ(texts["missing"], "");
    EXPECT_EQ(ints.size(), 1u);
    EXPECT_EQ(texts.size(), 1u);

    int* slot = &ints[Symbol("kept")];
    *slot = 42;
    ContainerInterface::Iterator it = ints.CreateIterator();
    void* first = ints.GetElementAtIterator(it);
    for (int i = 0; i < 1000; ++i) ints[Symbol(uint64_t(i) * 0x9E3779B97F4A7C15ull)] = i;
    EXPECT_EQ(&ints[Symbol("kept")], slot);
    EXPECT_EQ(*slot, 42);
    EXPECT_EQ(ints.GetElementAtIterator(it), first); // a tree position survives insertions
}

namespace {
struct Counted {
    int mRefs = 0;
};
void PtrModifyRefCount(Counted* c, int delta) { c->mRefs += delta; }
} // namespace

TEST(MapSet, PointerMapRemovesOnlyIndicesInsideTheMap) {
    Counted a, b;
    Map<int, Ptr<Counted>> map;
    map[7] = &a;
    map[-2] = &b;
    struct Case {
        int32_t index;
        size_t sizeAfter;
    };
    const Case cases[] = {{-1, 2}, {2, 2}, {INT32_MAX, 2}, {1, 1}, {0, 0}, {0, 0}};
    for (const Case& c : cases) {
        map.RemoveElement(c.index);
        EXPECT_EQ(map.size(), c.sizeAfter) << "index " << c.index;
    }
    // Index 1 was key 7 (a); erasing released the reference.
    EXPECT_EQ(a.mRefs, 0);
    EXPECT_EQ(b.mRefs, 0);
}

TEST(MapSet, CopiesAreIndependent) {
    Map<String, String> src;
    src["k"] = "value";
    Map<String, String> copy(src);
    copy.RemoveElement(0);
    EXPECT_EQ(src.size(), 1u);
    EXPECT_TRUE(copy.empty());
    copy = src;
    EXPECT_EQ(copy["k"], "value");
}
