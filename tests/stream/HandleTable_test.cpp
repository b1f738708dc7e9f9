#include <gtest/gtest.h>

#include <vector>

#include "stream/HandleTable.h"

namespace {

struct Counted : HandleTableBase::ObjectBase {
    explicit Counted(int* deaths) : mpDeaths(deaths) {}
    ~Counted() override { ++*mpDeaths; }
    int* mpDeaths;
};

struct HandleTableTest : ::testing::Test {
    int deaths = 0;
    Counted* Make() { return new Counted(&deaths); }
};

} // namespace

TEST_F(HandleTableTest, AddedObjectIsFoundUntilRemoved) {
    HandleTableBase table(4);
    Counted* object = Make();
    const ObjectHandle handle = table.Add(object);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(table.Lookup(handle), object);
    table.ReleaseLookup(handle);
    EXPECT_EQ(table.GetLiveCount(), 1u);
    EXPECT_TRUE(table.Remove(handle));
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(table.Lookup(handle), nullptr);
    EXPECT_FALSE(table.Remove(handle));
    EXPECT_EQ(table.GetLiveCount(), 0u);
    EXPECT_EQ(table.GetHighWater(), 1u);
}

TEST_F(HandleTableTest, HandlesThatNeverWereAreInvalid) {
    HandleTableBase table(4);
    const ObjectHandle handle = table.Add(Make());
    for (ObjectHandle bad : {ObjectHandle(0), handle + 1, handle ^ (ObjectHandle(1) << 20), ObjectHandle(5), ~ObjectHandle(0)}) {
        EXPECT_EQ(table.Lookup(bad), nullptr) << bad;
        EXPECT_FALSE(table.Remove(bad)) << bad;
        table.ReleaseLookup(bad);
    }
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(table.GetLiveCount(), 1u);
}

TEST_F(HandleTableTest, StaleHandleStaysInvalidWhenItsSlotIsReused) {
    HandleTableBase table(1);
    const ObjectHandle first = table.Add(Make());
    ASSERT_TRUE(table.Remove(first));
    Counted* second = Make();
    const ObjectHandle reused = table.Add(second);
    ASSERT_NE(reused, 0u);
    EXPECT_NE(reused, first);
    EXPECT_EQ(table.Lookup(first), nullptr);
    EXPECT_FALSE(table.Remove(first));
    EXPECT_EQ(table.Lookup(reused), second);
    table.ReleaseLookup(reused);
}

TEST_F(HandleTableTest, LookupKeepsTheObjectAlivePastRemove) {
    HandleTableBase table(2);
    Counted* object = Make();
    const ObjectHandle handle = table.Add(object);
    ASSERT_EQ(table.Lookup(handle), object);
    ASSERT_TRUE(table.Remove(handle));
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(table.Lookup(handle), nullptr); // removed: no new lookups
    table.ReleaseLookup(handle);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(table.GetLiveCount(), 0u);
}

TEST_F(HandleTableTest, FullTableRefusesAndRecoversWhenASlotFrees) {
    HandleTableBase table(3);
    std::vector<ObjectHandle> handles;
    for (int i = 0; i < 3; ++i) handles.push_back(table.Add(Make()));
    Counted* extra = Make();
    EXPECT_EQ(table.Add(extra), 0u);
    ASSERT_TRUE(table.Remove(handles[1]));
    EXPECT_NE(table.Add(extra), 0u);
    EXPECT_EQ(table.GetHighWater(), 3u);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(table.Add(nullptr), 0u);
}

TEST_F(HandleTableTest, SlotWhoseGenerationsAreUsedUpIsRetiredNotWrapped) {
    // Two generation bits: generations 1..3, then the slot retires.
    HandleTableBase table(1, 2);
    std::vector<ObjectHandle> seen;
    for (;;) {
        Counted* object = Make();
        const ObjectHandle handle = table.Add(object);
        if (!handle) {
            delete object; // a refused object stays the caller's
            break;
        }
        seen.push_back(handle);
        ASSERT_TRUE(table.Remove(handle));
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(table.GetRetiredCount(), 1u);
    for (ObjectHandle old : seen) EXPECT_EQ(table.Lookup(old), nullptr);
}

TEST_F(HandleTableTest, TableDeletesWhatIsLeftWhenDestroyed) {
    {
        HandleTableBase table(4);
        table.Add(Make());
        table.Add(Make());
    }
    EXPECT_EQ(deaths, 2);
}
