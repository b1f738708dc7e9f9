#include <gtest/gtest.h>

#include "core/ComputedValueDerived.h"
#include "core/EngineHeap.h"

namespace {

template <class T> ComputedValueDerived<T>* Make(T value, float contribution) {
    auto* v = ComputedValueDerived<T>::Create(&value, nullptr, 0);
    v->mContribution = contribution;
    return v;
}

template <class T> T Apply(T target, T value, float contribution, float factor) {
    auto* v = Make(value, contribution);
    v->ApplyToValue(&target, factor);
    ComputedValueBase::Release(v);
    return target;
}

TEST(ComputedValue, FreshRecordAndContribution) {
    auto* v = ComputedValueDerived<float>::Create(nullptr, nullptr, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->mValue, 0.0f);
    EXPECT_EQ(v->mContribution, 0.0f);
    EXPECT_EQ(v->mAdditivePassThrough, 1.0f);
    EXPECT_EQ(v->GetComputedValue(), static_cast<ComputedValue<float>*>(v));
    EXPECT_EQ(v->GetComputedValueConst(), v->GetComputedValue());
    EXPECT_EQ(v->GetContribution(), 0.0f);
    v->mContribution = 0.3f;
    EXPECT_EQ(v->GetContribution(), 1.0f);
    v->ApplyToValue(nullptr, 1.0f);  // ignored
    ComputedValueBase::Release(v);
}

TEST(ComputedValue, ApplyRulesByType) {
    EXPECT_FLOAT_EQ(Apply(2.0f, 4.0f, 0.5f, 1.0f), 3.0f);
    EXPECT_FLOAT_EQ(Apply(2.0f, 4.0f, 0.5f, 0.5f), 2.5f);
    EXPECT_EQ(Apply(10, 3, 0.5f, 1.0f), 7);   // -3.5 truncated toward zero
    EXPECT_EQ(Apply(3, 10, 0.5f, 1.0f), 6);   // 3.5 truncated
    EXPECT_EQ(Apply(false, true, 0.4f, 1.0f), false);
    EXPECT_EQ(Apply(false, true, 0.5f, 1.0f), true);
    EXPECT_EQ(Apply(false, true, 1.0f, 0.4f), false);  // the factor counts too
    EXPECT_EQ(Apply(String("old"), String("new"), 0.4f, 1.0f), "old");
    EXPECT_EQ(Apply(String("old"), String("new"), 0.5f, 1.0f), "new");
}

TEST(ComputedValue, CallerStorageIsUsedOnlyWhenLargeEnoughAndNeverFreed) {
    using V = ComputedValueDerived<String>;
    alignas(V) unsigned char exact[sizeof(V)];
    String initial("a long text that lives outside the inline buffer");
    V* inPlace = V::Create(&initial, exact, sizeof exact);
    EXPECT_EQ(static_cast<void*>(inPlace), static_cast<void*>(exact));
    EXPECT_EQ(inPlace->mValue, initial);
    ComputedValueBase::Release(inPlace);  // destroys the String, leaves the storage

    // Too small: a block of the size class of the value's size, given back on release.
    BlockPool* pool = BlockPool::FindForSize(sizeof(V));
    ASSERT_NE(pool, nullptr);
    alignas(V) unsigned char small[sizeof(V) - 1];
    const size_t poolBaseline = pool->GetBytesInUse();
    V* pooled = V::Create(nullptr, small, sizeof small);
    ASSERT_NE(pooled, nullptr);
    EXPECT_NE(static_cast<void*>(pooled), static_cast<void*>(small));
    EXPECT_EQ(pool->GetBytesInUse(), poolBaseline + pool->GetBlockSize());
    ComputedValueBase::Release(pooled);
    EXPECT_EQ(pool->GetBytesInUse(), poolBaseline);
    ComputedValueBase::Release(nullptr);
}

}  // namespace
