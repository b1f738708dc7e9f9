// Contribution records: adding, the lazy sort, threshold notifications, removal and the
// release of nested and owned values.
#include <gtest/gtest.h>

#include "anim/support/MixerTestKit.h"

namespace {

using namespace mixertest;
using V = AnimationValueInterfaceBase;

std::vector<AnimationValueInterfaceBase*> Order(const AnimationMixerValueList& list) {
    std::vector<AnimationValueInterfaceBase*> out;
    for (AnimationMixerValueInfo* r = list.GetHead(); r; r = AnimationMixerValueList::Next(r)) out.push_back(r->mpValue);
    return out;
}

using RecordTest = MixerTest;

TEST_F(RecordTest, AddValueQueuesAtTheInactiveHeadDirtiesAncestorsAndHoldsTheController) {
    TestValue<float> a, b;
    AnimationMixer<float> inner;
    AnimationMixer<float> outer;
    PC* c = Playing();
    const int32_t refs = c->GetRefCount();
    outer.AddValue(c, &inner, kFullWeights, 1);
    EXPECT_EQ(inner.GetParentMixer(), &outer);
    outer.SortValues();
    inner.AddValue(c, &a, kFullWeights, 1);
    inner.AddValue(c, &b, kFullWeights, 1);
    EXPECT_EQ(Order(inner.GetInactiveValues()), (std::vector<V*>{&b, &a}));
    EXPECT_TRUE(inner.GetActiveValues().IsEmpty());
    EXPECT_TRUE(inner.HasFlags(V::eValueListDirty));
    EXPECT_TRUE(outer.HasFlags(V::eValueListDirty));
    EXPECT_EQ(c->GetRefCount(), refs + 3);
    // Joined the listeners: a priority change reaches the records.
    inner.SortValues();
    outer.SortValues();
    c->SetPriority(4);
    EXPECT_TRUE(inner.HasFlags(V::eValueListDirty));
    EXPECT_TRUE(outer.HasFlags(V::eValueListDirty));
    outer.RemoveValues(c);
    inner.RemoveValues(c);
    EXPECT_EQ(c->GetRefCount(), refs);
}

TEST_F(RecordTest, SortOrdersByPriorityKeepsTiesAndSetsTheMixerFlags) {
    TestValue<float> low, midOld, midNew, high, off, add;
    add.SetFlags(V::eValueAdditive);
    off.SetFlags(V::eValueDisabled);
    AnimationMixer<float> m;
    m.SortValues();
    EXPECT_TRUE(m.HasFlags(V::eValueDisabled));
    EXPECT_EQ(m.GetMinAdditivePriority(), AnimationMixerBase::kNoAdditivePriority);

    PC* p1 = Playing(1);
    PC* p5 = Playing(5);
    PC* p9 = Playing(9);
    PC* p3 = Playing(3);
    m.AddValue(p1, &low, kFullWeights, 1);
    m.AddValue(p5, &midOld, kFullWeights, 1);
    m.AddValue(p9, &high, kFullWeights, 1);
    m.AddValue(p5, &midNew, kFullWeights, 1);
    m.AddValue(p9, &off, kFullWeights, 1);
    m.AddValue(p3, &add, kFullWeights, 1);
    m.SortValues();
    // Ties in the order met: the newest record of a fresh mixer first.
    EXPECT_EQ(Order(m.GetActiveValues()), (std::vector<V*>{&high, &midNew, &midOld, &add, &low}));
    EXPECT_EQ(Order(m.GetInactiveValues()), (std::vector<V*>{&off}));
    EXPECT_FALSE(m.HasFlags(V::eValueDisabled | V::eValueListDirty));
    EXPECT_TRUE(m.HasFlags(V::eValueAdditive));
    EXPECT_EQ(m.GetMinAdditivePriority(), 3);

    // An additive mix below 1 counts as additive too; a second sort keeps the order.
    p1->SetAdditiveMix(0.5f);
    EXPECT_TRUE(m.HasFlags(V::eValueListDirty));
    m.SortValues();
    EXPECT_EQ(m.GetMinAdditivePriority(), 1);
    EXPECT_EQ(Order(m.GetActiveValues()), (std::vector<V*>{&high, &midNew, &midOld, &add, &low}));
    for (PC* c : {p1, p3, p5, p9}) m.RemoveValues(c);
    m.SortValues();
    EXPECT_FALSE(m.HasFlags(V::eValueAdditive));
    EXPECT_TRUE(m.HasFlags(V::eValueDisabled));
}

TEST_F(RecordTest, ContributionCrossingTheThresholdMovesTheRecordAtTheNextEvaluation) {
    TestValue<float> v(3.0f);
    AnimationMixer<float> m;
    PC* c = Playing(0, 0.5f);
    m.AddValue(c, &v, kFullWeights, 1);
    EXPECT_FLOAT_EQ(MixOf(m).mValue, 3.0f);
    EXPECT_EQ(m.GetActiveValues().GetCount(), 1);

    c->SetContribution(0.7f);  // stays above: read at the next mix, no sort
    EXPECT_FALSE(m.HasFlags(V::eValueListDirty));
    EXPECT_FLOAT_EQ(MixOf(m).mContribution, 0.7f);

    c->SetContribution(0.0f);
    EXPECT_TRUE(m.HasFlags(V::eValueListDirty));
    EXPECT_EQ(m.GetActiveValues().GetCount(), 1);  // not before the evaluation
    EXPECT_EQ(MixOf(m, 8.0f).mContribution, 0.0f);
    EXPECT_EQ(m.GetInactiveValues().GetCount(), 1);
    EXPECT_TRUE(m.HasFlags(V::eValueDisabled));

    c->SetContribution(0.5f);
    EXPECT_FLOAT_EQ(MixOf(m).mValue, 3.0f);
    EXPECT_EQ(m.GetActiveValues().GetCount(), 1);
    m.RemoveValues(c);
}

TEST_F(RecordTest, PriorityChangeResortsEveryMixerFedAndThoseAbove) {
    TestValue<float> a, b, c2;
    AnimationMixer<float> first, second, parent, unrelated;
    PC* c = Playing(1);
    PC* other = Playing(2);
    parent.AddValue(other, &second, kFullWeights, 1);
    first.AddValue(c, &a, kFullWeights, 1);
    second.AddValue(c, &b, kFullWeights, 1);
    unrelated.AddValue(other, &c2, kFullWeights, 1);
    for (AnimationMixerBase* m : {static_cast<AnimationMixerBase*>(&first), static_cast<AnimationMixerBase*>(&second),
                                  static_cast<AnimationMixerBase*>(&parent), static_cast<AnimationMixerBase*>(&unrelated)})
        m->SortValues();
    c->SetPriority(7);
    EXPECT_TRUE(first.HasFlags(V::eValueListDirty));
    EXPECT_TRUE(second.HasFlags(V::eValueListDirty));
    EXPECT_TRUE(parent.HasFlags(V::eValueListDirty));
    EXPECT_FALSE(unrelated.HasFlags(V::eValueListDirty));
    // The additive mix crossing 1.0 re-sorts too; a change on one side does not.
    first.SortValues();
    c->SetAdditiveMix(0.5f);
    EXPECT_TRUE(first.HasFlags(V::eValueListDirty));
    first.SortValues();
    c->SetAdditiveMix(0.25f);
    EXPECT_FALSE(first.HasFlags(V::eValueListDirty));
    first.RemoveValues(c);
    second.RemoveValues(c);
    parent.RemoveValues(other);
    unrelated.RemoveValues(other);
}

TEST_F(RecordTest, RemoveValuesAnswersAndDirtiesOnlyForActiveRecords) {
    TestValue<float> a, b;
    AnimationMixer<float> m;
    PC* active = Playing();
    PC* idle = Playing(0, 0.0f);
    PC* none = Playing();
    m.AddValue(active, &a, kFullWeights, 1);
    m.AddValue(idle, &b, kFullWeights, 1);
    m.SortValues();
    EXPECT_FALSE(m.RemoveValues(none));
    EXPECT_TRUE(m.RemoveValues(idle));
    EXPECT_FALSE(m.HasFlags(V::eValueListDirty));
    EXPECT_TRUE(m.RemoveValues(active));
    EXPECT_TRUE(m.HasFlags(V::eValueListDirty));
    EXPECT_FALSE(m.RemoveValues(active));
}

TEST_F(RecordTest, ReleasingANestedMixerClearsItsParentAndDeletesOwnedValues) {
    int deleted = 0;
    auto* owned = new TestValue<float>(1.0f);
    owned->deleted = &deleted;
    owned->SetFlags(V::eValueOwnedByMixer);
    TestValue<float> kept;
    kept.deleted = &deleted;
    AnimationMixer<float> child;
    AnimationMixer<float> parent;
    PC* c = Playing();
    PC* inner = Playing();
    parent.AddValue(c, &child, kFullWeights, 1);
    parent.AddValue(c, owned, kFullWeights, 1);
    parent.AddValue(c, &kept, kFullWeights, 1);
    EXPECT_EQ(child.GetParentMixer(), &parent);
    EXPECT_TRUE(parent.RemoveValues(c));
    EXPECT_EQ(child.GetParentMixer(), nullptr);
    EXPECT_EQ(deleted, 1);  // the owned value only

    // An owned nested mixer goes with its record, and so do its own records.
    auto* ownedChild = new AnimationMixer<float>();
    ownedChild->SetFlags(V::eValueOwnedByMixer);
    TestValue<float> leaf;
    const int32_t innerRefs = inner->GetRefCount();
    ownedChild->AddValue(inner, &leaf, kFullWeights, 1);
    parent.AddValue(c, ownedChild, kFullWeights, 1);
    EXPECT_EQ(inner->GetRefCount(), innerRefs + 1);
    parent.RemoveValues(c);
    EXPECT_EQ(inner->GetRefCount(), innerRefs);
}

TEST_F(RecordTest, ADestroyedMixerGivesEveryControllerCountBack) {
    TestValue<float> a, b, d;
    PC* c1 = Playing(1);
    PC* c2 = Playing(2, 0.0f);
    const int32_t r1 = c1->GetRefCount(), r2 = c2->GetRefCount();
    {
        AnimationMixer<float> m;
        m.AddValue(c1, &a, kFullWeights, 1);
        m.AddValue(c1, &b, kFullWeights, 1);
        m.AddValue(c2, &d, kFullWeights, 1);
        m.SortValues();
        EXPECT_EQ(c1->GetRefCount(), r1 + 2);
        EXPECT_EQ(c2->GetRefCount(), r2 + 1);
    }
    EXPECT_EQ(c1->GetRefCount(), r1);
    EXPECT_EQ(c2->GetRefCount(), r2);
    // The records left the listener list: a change reaches nobody.
    c1->SetPriority(3);
}

TEST_F(RecordTest, FindValueInfoSearchesActiveThenInactiveAndSortsStaleMixersFirst) {
    TestValue<float> plain, additive, idle;
    additive.SetFlags(V::eValueAdditive);
    AnimationMixer<float> m;
    PC* c = Playing();
    PC* other = Playing();
    m.AddValue(c, &plain, kFullWeights, 1);
    m.AddValue(c, &additive, kFullWeights, 1);
    m.SortValues();
    idle.SetFlags(V::eValueDisabled);
    m.AddValue(c, &idle, kFullWeights, 1);
    AnimationMixerValueInfo* found = m.FindValueInfo(c, false);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->mpValue, &plain);
    EXPECT_EQ(m.FindValueInfo(c, true)->mpValue, &additive);
    EXPECT_EQ(m.FindValueInfo(other, false), nullptr);

    // A nested mixer whose additive bit is stale: it is sorted before the bit is read.
    AnimationMixer<float> nested;
    TestValue<float> leaf;
    leaf.SetFlags(V::eValueAdditive);
    m.AddValue(other, &nested, kFullWeights, 1);
    nested.AddValue(other, &leaf, kFullWeights, 1);
    EXPECT_FALSE(nested.HasFlags(V::eValueAdditive));
    EXPECT_EQ(m.FindValueInfo(other, true)->mpValue, &nested);
    EXPECT_FALSE(nested.HasFlags(V::eValueListDirty));
    m.RemoveValues(c);
    m.RemoveValues(other);
    nested.RemoveValues(other);
}

} // namespace
