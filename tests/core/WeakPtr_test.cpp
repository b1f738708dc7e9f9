#include <gtest/gtest.h>

#include <memory>

#include "core/WeakPointerSlot.h"
#include "core/WeakPtr.h"
#include "support/SelfAssign.h"

namespace {

struct Other {
    virtual ~Other() = default;
    int pad = 0;
};
// WeakPointerID deliberately not the first base, so the slot's object pointer and
// the T* differ.
struct Watched : Other, WeakPointerID {
    int value = 5;
};

class WeakPtrTest : public ::testing::Test {
protected:
    void SetUp() override { baseline = WeakPointerSlot::CountInUse(); }
    bool SlotsFreed() const { return WeakPointerSlot::CountInUse() == baseline; }
    size_t baseline = 0;
};

TEST_F(WeakPtrTest, ReadsNullAfterTheObjectDiesAndTheLastPointerFreesTheSlot) {
    auto object = std::make_unique<Watched>();
    WeakPtr<Watched> a(object.get());
    WeakPtr<Watched> b = a;
    ASSERT_EQ(a.Get(), object.get());
    EXPECT_EQ(b->value, 5);
    WeakPointerSlot* slot = object->mpWeakPointerSlot;
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->mWeakCount, 2);

    object.reset();
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_FALSE(b);
    EXPECT_FALSE(SlotsFreed());  // still counted by a and b
    a = nullptr;
    EXPECT_EQ(slot->mWeakCount, 1);
    b.Assign(nullptr);
    EXPECT_TRUE(SlotsFreed());
}

TEST_F(WeakPtrTest, AnObjectThatOutlivesItsPointersFreesTheSlot) {
    auto object = std::make_unique<Watched>();
    {
        WeakPtr<Watched> a(object.get());
    }
    ASSERT_NE(object->mpWeakPointerSlot, nullptr);  // kept for the next weak pointer
    EXPECT_EQ(object->mpWeakPointerSlot->mWeakCount, 0);
    WeakPtr<Watched> again(object.get());
    EXPECT_EQ(object->mpWeakPointerSlot->mWeakCount, 1);
    again = nullptr;
    object.reset();
    EXPECT_TRUE(SlotsFreed());
}

TEST_F(WeakPtrTest, AssignCopyAndMoveKeepTheCountExact) {
    Watched* first = new Watched;
    Watched* second = new Watched;
    WeakPtr<Watched> a(first);
    WeakPtr<Watched> b(first);
    test::AssignToItself(a);  // self-assignment keeps the slot
    EXPECT_EQ(a.Get(), first);
    WeakPtr<Watched> moved(std::move(b));
    EXPECT_EQ(b.Get(), nullptr);
    EXPECT_EQ(first->mpWeakPointerSlot->mWeakCount, 2);
    a.Assign(second);  // lets go of the first object's slot
    EXPECT_EQ(first->mpWeakPointerSlot->mWeakCount, 1);
    EXPECT_EQ(a.Get(), second);
    a.Assign(second);  // the same object again: still one count
    EXPECT_EQ(second->mpWeakPointerSlot->mWeakCount, 1);
    delete first;
    EXPECT_EQ(moved.Get(), nullptr);
    moved = std::move(a);
    EXPECT_EQ(moved.Get(), second);
    delete second;
    EXPECT_EQ(moved.Get(), nullptr);
    moved = WeakPtr<Watched>();
    EXPECT_TRUE(SlotsFreed());
}

TEST_F(WeakPtrTest, ACopiedObjectIsNotSeenByTheOriginalsPointers) {
    Watched original;
    WeakPtr<Watched> weak(&original);
    {
        Watched copy(original);
        EXPECT_EQ(copy.mpWeakPointerSlot, nullptr);
        copy = original;
        EXPECT_EQ(copy.mpWeakPointerSlot, nullptr);
    }
    EXPECT_EQ(weak.Get(), &original);  // the copy's death did not clear it
}

}  // namespace
