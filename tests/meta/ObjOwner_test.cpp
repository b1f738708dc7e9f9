#include "meta/ObjOwner.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/BlockPool.h"
#include "core/EngineHeap.h"
#include "meta/IntrinsicTypes.h"

namespace {

std::vector<int> gDeleted;

struct Module {
    int mId = 0;
    ~Module() { gDeleted.push_back(mId); }
    GE_META_CLASS("MetaTest::Module", 0) { (void)d; }
};

struct Unmakeable {
    explicit Unmakeable(int) {}
    GE_META_CLASS("MetaTest::Unmakeable", 0) { (void)d; }
};

Module* NewModule(int id) {
    auto* m = static_cast<Module*>(GetMetaClassDescription<Module>()->NewObject());
    m->mId = id;
    return m;
}

class ObjOwnerTest : public ::testing::Test {
protected:
    void SetUp() override { gDeleted.clear(); }
    ObjOwner mOwner;
};

} // namespace

TEST_F(ObjOwnerTest, EntriesAreKeyedByTypeAndName) {
    Module* a = mOwner.AddObjData(NewModule(1), Symbol("a"));
    Module* b = mOwner.AddObjData(NewModule(2), Symbol("b"));
    mOwner.AddObjData(NewModule(3), Symbol("a")); // same key: the older one is found
    EXPECT_EQ(mOwner.GetObjData<Module>(Symbol("a"), false), a);
    EXPECT_EQ(mOwner.GetObjData<Module>(Symbol("B"), false), b);
    EXPECT_EQ(mOwner.GetObjData<Module>(Symbol("c"), false), nullptr);
    EXPECT_EQ(mOwner.GetObjData<int32_t>(Symbol("a"), false), nullptr); // other type
    EXPECT_EQ(mOwner.GetObjDataCount(), 3);
}

TEST_F(ObjOwnerTest, CreateMakesOneObjectThroughItsDescription) {
    EXPECT_EQ(mOwner.GetObjData<Module>(Symbol(), false), nullptr);
    EXPECT_EQ(mOwner.GetObjDataCount(), 0);
    Module* m = mOwner.GetObjData<Module>(Symbol(), true);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(mOwner.GetObjData<Module>(Symbol(), true), m);
    EXPECT_EQ(mOwner.GetObjDataCount(), 1);

    int32_t* n = mOwner.SetObjData<int32_t>(Symbol("count"), 5);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(*mOwner.SetObjData<int32_t>(Symbol("count"), 6), 6);
    EXPECT_EQ(mOwner.GetObjDataCount(), 2);

    // A type that cannot be made attaches nothing, so nothing blocks a later attempt.
    EXPECT_EQ(mOwner.GetObjData<Unmakeable>(Symbol(), true), nullptr);
    EXPECT_EQ(mOwner.GetObjDataCount(), 2);
    EXPECT_EQ(mOwner.AddObjData<Module>(nullptr, Symbol("null")), nullptr);
    EXPECT_EQ(mOwner.GetObjDataCount(), 2);
}

TEST_F(ObjOwnerTest, RemoveDeletesTheOldestMatchOnly) {
    mOwner.AddObjData(NewModule(1), Symbol("x"));
    mOwner.AddObjData(NewModule(2), Symbol("x"));
    EXPECT_TRUE(mOwner.RemoveObjData<Module>(Symbol("x")));
    EXPECT_EQ(gDeleted, std::vector<int>{1});
    EXPECT_EQ(mOwner.GetObjData<Module>(Symbol("x"), false)->mId, 2);
    EXPECT_FALSE(mOwner.RemoveObjData<Module>(Symbol("y")));
    EXPECT_TRUE(mOwner.RemoveObjData<Module>(Symbol("x")));
    EXPECT_FALSE(mOwner.RemoveObjData<Module>(Symbol("x")));
    EXPECT_EQ(mOwner.GetObjDataCount(), 0);
    // Ends stay consistent after emptying from the middle.
    mOwner.AddObjData(NewModule(4), Symbol("z"));
    EXPECT_EQ(mOwner.GetObjData<Module>(Symbol("z"), false)->mId, 4);
}

TEST_F(ObjOwnerTest, DeleteAllDeletesNewestFirst) {
    mOwner.DeleteAllObjData(); // empty: nothing
    EXPECT_EQ(mOwner.GetObjDataCount(), 0);
    for (int id = 1; id <= 4; ++id) mOwner.AddObjData(NewModule(id), Symbol());
    mOwner.DeleteAllObjData();
    EXPECT_EQ(gDeleted, (std::vector<int>{4, 3, 2, 1}));
    EXPECT_EQ(mOwner.GetObjDataCount(), 0);
    EXPECT_EQ(mOwner.GetObjData<Module>(Symbol(), false), nullptr);
}

TEST(ObjOwner, DestructorDeletesAttachmentsInReverseOrder) {
    gDeleted.clear();
    {
        ObjOwner owner;
        owner.AddObjData(NewModule(1), Symbol("a"));
        owner.AddObjData(NewModule(2), Symbol("b"));
    }
    EXPECT_EQ(gDeleted, (std::vector<int>{2, 1}));
}

TEST_F(ObjOwnerTest, EntriesAreSizeClassBlocksAndAFailedCreationCanBeRetried) {
    BlockPool* pool = BlockPool::FindForSize(sizeof(ObjOwner::ObjData));
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(pool->IsSizeClass());
    EXPECT_LT(pool->GetBlockSize(), 2 * sizeof(ObjOwner::ObjData)); // the smallest that fits
    GetMetaClassDescription<Module>(); // built before the heap is made to fail
    const size_t before = pool->GetBytesInUse();

    // The object's own allocation fails: nothing is attached, and the next call makes it.
    EngineHeap::FailNthAllocation(1);
    EXPECT_EQ(mOwner.GetObjData<Module>(Symbol(), true), nullptr);
    EngineHeap::FailNthAllocation(0);
    EXPECT_EQ(mOwner.GetObjDataCount(), 0);
    EXPECT_EQ(mOwner.GetOldestObjData(), nullptr);
    EXPECT_EQ(pool->GetBytesInUse(), before);
    Module* m = mOwner.GetObjData<Module>(Symbol(), true);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(mOwner.GetObjData<Module>(Symbol(), false), m);
    mOwner.AddObjData(NewModule(2), Symbol("b"));
    EXPECT_EQ(pool->GetBytesInUse(), before + 2 * pool->GetBlockSize());
    EXPECT_EQ(mOwner.GetOldestObjData()->mpObject, m);
    EXPECT_EQ(mOwner.GetNewestObjData()->mName, Symbol("b"));

    mOwner.DeleteAllObjData();
    EXPECT_EQ(pool->GetBytesInUse(), before);
    EXPECT_EQ(mOwner.GetObjDataCount(), 0);
    EXPECT_EQ(mOwner.GetOldestObjData(), nullptr);
    EXPECT_EQ(mOwner.GetNewestObjData(), nullptr);
    mOwner.DeleteAllObjData(); // empty: nothing changes
    EXPECT_EQ(mOwner.GetNewestObjData(), nullptr);
    EXPECT_EQ(gDeleted, (std::vector<int>{2, 0}));
}
