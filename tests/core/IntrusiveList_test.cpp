#include <gtest/gtest.h>

#include <vector>

#include "core/IntrusiveList.h"
#include "core/ObjectList.h"

namespace {

// An element that can be in two lists at once.
struct Item : ListNode<Item, 0>, ListNode<Item, 1> {
    explicit Item(int id) : mId(id) {}
    int mId;
};

class IntrusiveListTest : public ::testing::Test {
protected:
    // The ids from head to tail, checked against the walk from tail to head and the count.
    template <int N> std::vector<int> Ids(const IntrusiveList<Item, N>& list) {
        std::vector<int> forward, backward;
        for (Item* p = list.GetHead(); p; p = IntrusiveList<Item, N>::Next(p)) forward.push_back(p->mId);
        for (Item* p = list.GetTail(); p; p = IntrusiveList<Item, N>::Prev(p)) backward.insert(backward.begin(), p->mId);
        EXPECT_EQ(forward, backward);
        EXPECT_EQ(int(forward.size()), list.GetCount());
        return forward;
    }

    Item a{1}, b{2}, c{3}, d{4};
    using List0 = IntrusiveList<Item, 0>;
    List0 list;
};

} // namespace

TEST_F(IntrusiveListTest, InsertBeforeHeadMiddleAndTail) {
    struct Step {
        Item* position; // null: the tail
        Item* element;
        std::vector<int> after;
    };
    const Step steps[] = {
        {nullptr, &b, {2}},           // into an empty list
        {&b, &a, {1, 2}},             // before the head
        {nullptr, &d, {1, 2, 4}},     // at the tail
        {&d, &c, {1, 2, 3, 4}},       // between two
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(list.InsertBefore(s.position, s.element));
        EXPECT_EQ(Ids(list), s.after);
    }
    EXPECT_EQ(list.GetHead(), &a);
    EXPECT_EQ(list.GetTail(), &d);
    // A linked element or null is refused and nothing changes.
    EXPECT_FALSE(list.InsertBefore(nullptr, &b));
    EXPECT_FALSE(list.PushFront(&a)); // the head has no links of its own to show it
    EXPECT_FALSE(list.InsertBefore(&a, nullptr));
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(IntrusiveListTest, RemoveUnlinksAnywhereAndRefusesUnlinkedElements) {
    struct Step {
        Item* element;
        bool removed;
        std::vector<int> after;
    };
    for (Item* p : {&a, &b, &c, &d}) list.PushBack(p);
    const Step steps[] = {
        {&b, true, {1, 3, 4}},   // middle
        {&b, false, {1, 3, 4}},  // again: no longer linked
        {&a, true, {3, 4}},      // head
        {&d, true, {3}},         // tail
        {&c, true, {}},          // the only element
        {&c, false, {}},         // from an empty list
        {nullptr, false, {}},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(list.Remove(s.element), s.removed);
        EXPECT_EQ(Ids(list), s.after);
    }
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
    // Removed elements carry no links and can be linked again.
    for (Item* p : {&a, &b, &c, &d}) {
        EXPECT_EQ(List0::Next(p), nullptr);
        EXPECT_EQ(List0::Prev(p), nullptr);
    }
    EXPECT_TRUE(list.PushFront(&c));
    EXPECT_TRUE(IntrusiveListUnlink(list, &c));
}

TEST_F(IntrusiveListTest, ElementsOfAnotherListAreNotRemoved) {
    IntrusiveList<Item, 0> other;
    for (Item* p : {&a, &b, &c}) other.PushBack(p);
    list.PushBack(&d);
    EXPECT_FALSE(list.Remove(&a)); // the other list's head: a missing link
    EXPECT_FALSE(list.Remove(&c)); // its tail
    EXPECT_EQ(Ids(other), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Ids(list), (std::vector<int>{4}));
    while (other.GetHead()) other.Remove(other.GetHead());
}

TEST_F(IntrusiveListTest, ListsOfOneElementAreIndependentAndCopiesAreUnlinked) {
    IntrusiveList<Item, 1> second;
    for (Item* p : {&a, &b, &c}) list.PushBack(p);
    second.PushBack(&c);
    second.PushBack(&a);
    EXPECT_EQ(Ids(second), (std::vector<int>{3, 1}));
    list.Remove(&a);
    EXPECT_EQ(Ids(list), (std::vector<int>{2, 3}));
    EXPECT_EQ(Ids(second), (std::vector<int>{3, 1}));

    Item copy(b); // b is in the middle of nothing but linked in list
    EXPECT_FALSE(list.IsLinked(&copy));
    EXPECT_FALSE(list.Remove(&copy));
    EXPECT_TRUE(list.PushBack(&copy));
    EXPECT_EQ(Ids(list), (std::vector<int>{2, 3, 2}));
    list.Remove(&copy);
    second.Remove(&c);
    second.Remove(&a);
}

namespace {
struct Owned : ListNode<Owned, 0> {
    Owned(ObjectList<Owned, 0>& l, int& deleted) : mpList(&l), mpDeleted(&deleted) {}
    virtual ~Owned() {
        // Objects unlink themselves on destruction; DeleteAll has done it already.
        EXPECT_FALSE(mpList->Remove(this));
        ++*mpDeleted;
    }
    ObjectList<Owned, 0>* mpList;
    int* mpDeleted;
};
struct OwnedChild : Owned {
    using Owned::Owned;
    ~OwnedChild() override { ++sChildren; }
    static inline int sChildren = 0;
};
} // namespace

TEST(ObjectList, DeleteAllDeletesEveryElementThroughItsVirtualDestructor) {
    ObjectList<Owned, 0> objects;
    int deleted = 0;
    objects.DeleteAll(); // an empty list
    for (int i = 0; i < 3; ++i) objects.PushBack(new Owned(objects, deleted));
    objects.PushFront(new OwnedChild(objects, deleted));
    objects.DeleteAll();
    EXPECT_EQ(deleted, 4);
    EXPECT_EQ(OwnedChild::sChildren, 1);
    EXPECT_EQ(objects.GetCount(), 0);
    EXPECT_EQ(objects.GetHead(), nullptr);
    EXPECT_EQ(objects.GetTail(), nullptr);
}
