#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meta/DCArray.h"
#include "core/EngineHeap.h"
#include "core/String.h"

namespace {

// An element that knows whether it was constructed: any assignment to or destruction of
// a raw slot fails the test, and the live count must always equal the arrays' counts.
struct Tracked {
    static constexpr uint32_t kAlive = 0x600dF00d;
    static int sLive;
    Tracked() : mMagic(kAlive) { ++sLive; }
    Tracked(int v) : mMagic(kAlive), mValue(v) { ++sLive; }
    Tracked(const Tracked& o) : mMagic(kAlive), mValue(o.mValue) { ++sLive; }
    Tracked& operator=(const Tracked& o) {
        EXPECT_EQ(mMagic, kAlive) << "assignment to an unconstructed slot";
        mValue = o.mValue;
        return *this;
    }
    ~Tracked() {
        EXPECT_EQ(mMagic, kAlive) << "destruction of an unconstructed slot";
        mMagic = 0;
        --sLive;
    }
    uint32_t mMagic;
    int mValue = 0;
    // Long enough to live on the heap, so a raw slot or a leak shows under ASan.
    String mText = String("an element that owns heap memory");
};
int Tracked::sLive = 0;

struct DialogRecord {
    int mId = 0;
};

template <class A> std::vector<int> Values(const A& a) {
    std::vector<int> v;
    for (const auto& e : a) v.push_back(e.mValue);
    return v;
}

} // namespace

template <> struct DCArrayGrowth<DialogRecord> {
    static constexpr int32_t kMinimum = 10;
};

template <class A> std::vector<int32_t> CapacitiesAfterAppends(int n) {
    A a;
    std::vector<int32_t> caps;
    for (int i = 0; i < n; ++i) {
        EXPECT_NE(a.PushBack(typename A::value_type{}), nullptr);
        caps.push_back(a.GetCapacity());
    }
    return caps;
}

TEST(DCArray, GrowsByCapacityButAtLeastTheMinimum) {
    struct Case {
        const char* name;
        std::vector<int32_t> caps;
        std::vector<int32_t> expected; // capacity after append 1, 2, ...
    };
    auto expect = [](std::initializer_list<std::pair<int, int32_t>> runs) {
        std::vector<int32_t> v;
        for (auto [count, cap] : runs) v.insert(v.end(), count, cap);
        return v;
    };
    const Case cases[] = {
        {"minimum 4", CapacitiesAfterAppends<DCArray<int>>(17), expect({{4, 4}, {4, 8}, {8, 16}, {1, 32}})},
        {"minimum 10 by parameter", CapacitiesAfterAppends<DCArray<int, 10>>(21),
         expect({{10, 10}, {10, 20}, {1, 40}})},
        {"minimum 10 by trait", CapacitiesAfterAppends<DCArray<DialogRecord>>(11), expect({{10, 10}, {1, 20}})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.caps, c.expected) << c.name;

    // A full array of capacity 3 grows to 7 (3 + 4), one of capacity 10 to 20.
    DCArray<int> three;
    three.Resize(3);
    EXPECT_EQ(three.GetCapacity(), 3);
    three.PushBack(1);
    EXPECT_EQ(three.GetCapacity(), 7);
}

TEST(DCArray, ResizeAddsTheCountToTheCapacityAndSetsTheCount) {
    struct Case {
        std::vector<int> initial;
        int32_t reserve; // capacity before Resize
        int32_t count;
        int32_t capacity;
        std::vector<int> result;
    };
    const Case cases[] = {
        {{}, 0, 5, 5, {0, 0, 0, 0, 0}},
        {{1, 2}, 4, 3, 7, {1, 2, 0}},
        {{1, 2, 3}, 4, 1, 5, {1}},
        {{1, 2, 3}, 4, 0, 4, {}},
        {{}, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        {
            DCArray<Tracked> a;
            a.Reserve(c.reserve);
            for (int v : c.initial) a.PushBack(Tracked(v));
            a.Resize(c.count);
            EXPECT_EQ(a.GetSize(), c.count);
            EXPECT_EQ(a.GetCapacity(), c.capacity);
            EXPECT_EQ(Values(a), c.result);
            EXPECT_EQ(Tracked::sLive, c.count);
        }
        EXPECT_EQ(Tracked::sLive, 0);
    }

    DCArray<int> a;
    a.PushBack(7);
    a.Resize(-1);
    EXPECT_EQ(a.GetSize(), 1);
    EXPECT_EQ(a.GetCapacity(), 4);
}

TEST(DCArray, RemoveElementShiftsDownAndToleratesIndicesPastTheEnd) {
    struct Case {
        std::vector<int> initial;
        int32_t index;
        std::vector<int> result;
    };
    const Case cases[] = {
        {{1, 2, 3}, 0, {2, 3}}, {{1, 2, 3}, 1, {1, 3}}, {{1, 2, 3}, 2, {1, 2}},
        {{1, 2, 3}, 9, {1, 2}}, {{1, 2, 3}, -1, {1, 2, 3}}, {{}, 0, {}},
    };
    for (const Case& c : cases) {
        {
            DCArray<Tracked> a;
            for (int v : c.initial) a.PushBack(Tracked(v));
            const int32_t cap = a.GetCapacity();
            a.RemoveElement(c.index);
            EXPECT_EQ(Values(a), c.result) << "index " << c.index;
            EXPECT_EQ(a.GetCapacity(), cap);
            EXPECT_EQ(Tracked::sLive, int(c.result.size()));
        }
        EXPECT_EQ(Tracked::sLive, 0);
    }
}

TEST(DCArray, CopyTakesTheSourceCapacityAndAssignmentNeverShrinks) {
    DCArray<String> src;
    src.Reserve(8);
    src.PushBack("first string that is long enough for the heap");
    src.PushBack("b");

    DCArray<String> copy(src);
    EXPECT_EQ(copy.GetSize(), 2);
    EXPECT_EQ(copy.GetCapacity(), 8);
    copy[0] = "changed";
    EXPECT_EQ(src[0], "first string that is long enough for the heap");

    DCArray<String> small;
    small.PushBack("x");
    EXPECT_EQ(small.GetCapacity(), 4);

    struct Case {
        const char* name;
        const DCArray<String>& target;
        int32_t capacity;
        int32_t size;
    };
    DCArray<String> bigTarget(src);
    bigTarget = small; // 8 <- 4
    DCArray<String> smallTarget(small);
    smallTarget = src; // 4 <- 8
    DCArray<String> self(src);
    self = static_cast<const DCArray<String>&>(self);
    DCArray<String> moved(src);
    moved = DCArray<String>(small); // 8 <- moved 4
    const Case cases[] = {
        {"larger target keeps its capacity", bigTarget, 8, 1},
        {"smaller target takes the source's", smallTarget, 8, 2},
        {"self-assignment", self, 8, 2},
        {"move into a larger target", moved, 8, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.target.GetCapacity(), c.capacity) << c.name;
        EXPECT_EQ(c.target.GetSize(), c.size) << c.name;
    }
    EXPECT_EQ(bigTarget[0], "x");
    EXPECT_EQ(self[0], src[0]);

    // An empty source with capacity gives a copy with that capacity and no elements.
    DCArray<String> emptyWithRoom;
    emptyWithRoom.Reserve(6);
    DCArray<String> c2(emptyWithRoom);
    EXPECT_EQ(c2.GetCapacity(), 6);
    EXPECT_EQ(c2.GetSize(), 0);
}

TEST(DCArray, ElementsThatOwnMemoryAreAlwaysConstructed) {
    {
        DCArray<Tracked> a;
        for (int i = 0; i < 9; ++i) a.PushBack(Tracked(i));    // two regrowths
        a.Insert(0, Tracked(100));                              // shift up
        a.Insert(99, Tracked(200));                             // past the end appends
        a.PushBack(a[0]);                                       // own element while full or not
        EXPECT_EQ(Tracked::sLive, a.GetSize());
        a.RemoveElement(3);
        a.Resize(2); // grows the block, destroys the surplus
        EXPECT_EQ(Values(a), (std::vector<int>{100, 0}));
        a.Resize(6); // new slots are default elements
        EXPECT_EQ(Tracked::sLive, 6);
        const Tracked* block = a.GetData();
        a.ClearElements();
        EXPECT_EQ(a.GetSize(), 0);
        EXPECT_EQ(a.GetData(), block); // storage kept
        EXPECT_EQ(Tracked::sLive, 0);
        a.SetSize(3);
        a.PopBack();
        EXPECT_EQ(Tracked::sLive, 2);
        DCArray<Tracked> b;
        b = a;
        DCArray<Tracked> c(std::move(b));
        EXPECT_EQ(Tracked::sLive, 4);
    }
    EXPECT_EQ(Tracked::sLive, 0);
}

TEST(DCArray, InsertPlacesTheValueAndPushingAnOwnElementSurvivesGrowth) {
    DCArray<String> a;
    a.PushBack("a");
    a.PushBack("b");
    a.Insert(0, "c");
    EXPECT_EQ(a[0], "c");
    EXPECT_EQ(a[1], "a");
    EXPECT_EQ(a[2], "b");
    a.PushBack("a string long enough to live on the heap");
    ASSERT_EQ(a.GetSize(), a.GetCapacity());
    EXPECT_NE(a.PushBack(a[3]), nullptr); // the source moves with the block
    EXPECT_EQ(a[4], "a string long enough to live on the heap");
}

TEST(DCArray, RefusedBlocksLeaveTheArrayUnchangedAndStorageIsReturned) {
    const uint32_t base = EngineHeap::GetBytesInUse();
    {
        DCArray<double> a;
        a.PushBack(1.0);
        EXPECT_FALSE(a.SetSize(INT32_MAX)); // more than the heap will give
        EXPECT_FALSE(a.GrowCapacity(INT32_MAX));
        a.Resize(INT32_MAX);
        EXPECT_EQ(a.GetSize(), 1);
        EXPECT_EQ(a.GetCapacity(), 4);
        EXPECT_EQ(a[0], 1.0);
        EXPECT_EQ(a.GetElement(1), nullptr);
        EXPECT_EQ(a.GetElement(-1), nullptr);
        EXPECT_EQ(a.GetElement(0), &a[0]);
        EXPECT_GT(EngineHeap::GetBytesInUse(), base);
    }
    EXPECT_EQ(EngineHeap::GetBytesInUse(), base);
}

namespace {
// A tree of arrays: assigning a node's grandchildren to the node's own children reads from
// storage that the assignment replaces.
struct TreeNode {
    int mValue = 0;
    DCArray<TreeNode> mKids;
};
} // namespace

TEST(DCArray, AssignmentFromInsideItselfTakesTheNewBlockFirst) {
    for (bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        TreeNode root;
        TreeNode* child = root.mKids.EmplaceBack();
        child->mValue = 1;
        for (int i = 0; i < 6; ++i) child->mKids.EmplaceBack()->mValue = 10 + i;
        if (move) root.mKids = std::move(root.mKids[0].mKids);
        else root.mKids = root.mKids[0].mKids;
        ASSERT_EQ(root.mKids.GetSize(), 6);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(root.mKids[i].mValue, 10 + i);
    }
}
