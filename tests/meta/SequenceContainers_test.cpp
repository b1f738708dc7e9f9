#include <gtest/gtest.h>

#include <vector>

#include "meta/DArray.h"
#include "meta/Deque.h"
#include "core/EngineHeap.h"
#include "meta/List.h"
#include "meta/SArray.h"
#include "core/String.h"

TEST(Deque, ElementsLeaveInTheOrderTheyCame) {
    Deque<String> q;
    String out = "untouched";
    EXPECT_FALSE(q.PopFront(out));
    EXPECT_EQ(out, "untouched");
    std::vector<std::string> got;
    for (int round = 0; round < 3; ++round) { // interleave so the ring wraps
        for (int i = 0; i < 200; ++i) q.push_back(String(std::to_string(round * 1000 + i)));
        for (int i = 0; i < 150; ++i) {
            ASSERT_TRUE(q.PopFront(out));
            got.push_back(out);
        }
    }
    while (q.PopFront(out)) got.push_back(out);
    std::vector<std::string> expected;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 200; ++i) expected.push_back(std::to_string(round * 1000 + i));
    EXPECT_EQ(got, expected);
}

TEST(List, InterfaceKeepsInsertionOrderAndIgnoresIndicesOutside) {
    List<String> list;
    list.push_back("a");
    list.push_back("b");
    list.push_back("c");
    EXPECT_EQ(*static_cast<String*>(list.GetElement(2)), "c");
    list.RemoveElement(5);
    list.RemoveElement(-1);
    EXPECT_EQ(list.size(), 3u);
    list.RemoveElement(1);
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), (std::vector<std::string>{"a", "c"}));

    struct Step {
        bool insert; // else replace
        int32_t index;
        const char* value;
        bool done;
        std::vector<std::string> after;
    };
    const Step steps[] = {
        {true, 1, "b", true, {"a", "b", "c"}},
        {true, 9, "z", true, {"a", "b", "c", "z"}},  // past the count appends
        {true, -4, "0", true, {"0", "a", "b", "c", "z"}},
        {false, 4, "y", true, {"0", "a", "b", "c", "y"}},
        {false, 5, "x", false, {"0", "a", "b", "c", "y"}}, // nothing there
        {false, -1, "x", false, {"0", "a", "b", "c", "y"}},
    };
    for (const Step& s : steps) {
        const bool done = s.insert ? list.InsertAt(s.index, s.value) != nullptr : list.ReplaceAt(s.index, s.value);
        EXPECT_EQ(done, s.done) << s.index;
        EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), s.after) << s.index;
    }
}

TEST(DArray, GrowsByEightFromEmptyThenDoubles) {
    DArray<int> a;
    std::vector<int32_t> caps;
    for (int i = 0; i < 17; ++i) {
        ASSERT_NE(a.PushBack(i), nullptr);
        caps.push_back(a.GetCapacity());
    }
    std::vector<int32_t> expected(8, 8);
    expected.insert(expected.end(), 8, 16);
    expected.push_back(32);
    EXPECT_EQ(caps, expected);
    EXPECT_EQ(a[16], 16);

    // The capacity can be raised exactly before a known number of appends.
    DArray<unsigned> b;
    EXPECT_TRUE(b.GrowCapacity(3));
    for (unsigned i = 0; i < 3; ++i) b.PushBack(i);
    EXPECT_EQ(b.GetCapacity(), 3);
    b.PushBack(b[0]); // own element while full
    EXPECT_EQ(b.GetCapacity(), 6);
    EXPECT_EQ(b[3], 0u);
}

TEST(DArray, CopiesOfEmptyArraysHoldNoStorage) {
    const uint32_t base = EngineHeap::GetBytesInUse();
    {
        DArray<bool> roomy;
        roomy.GrowCapacity(10);
        DArray<bool> copy(roomy);
        EXPECT_EQ(copy.GetCapacity(), 0);
        EXPECT_EQ(copy.GetData(), nullptr);

        roomy.PushBack(true);
        DArray<bool> full(roomy);
        EXPECT_EQ(full.GetSize(), 1);
        EXPECT_EQ(full.GetCapacity(), 10);
        EXPECT_TRUE(full[0]);
        EXPECT_FALSE(full.GrowCapacity(INT32_MAX)); // refused: unchanged
        EXPECT_EQ(full.GetCapacity(), 10);
    }
    EXPECT_EQ(EngineHeap::GetBytesInUse(), base);
}

TEST(SArray, HoldsExactlyNZeroedElementsInPlace) {
    SArray<int, 11> a;
    static_assert(sizeof(a) == 11 * sizeof(int));
    EXPECT_EQ(a.GetSize(), 11);
    for (int v : a) EXPECT_EQ(v, 0);
    a[10] = 5;
    SArray<int, 11> b = a;
    EXPECT_TRUE(a == b);
    b[0] = 1;
    EXPECT_FALSE(a == b);
}
