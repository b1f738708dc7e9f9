#pragma once
// SingleContributionValue<float>: a constant float with a weight of its own. The navigation
// camera owns one ("Field of View") and rewrites mValue and mContribution directly; a mixer
// asking at any time gets the last values, weighted by mContribution times its weight.
//
// Description "SingleContributionValue<float>": the base class member only and no serialize
// operation of its own, so its stored form is the base part (name and flags). Main thread
// only.
#include "anim/AnimationValueInterface.h"
#include "core/ComputedValueDerived.h"
#include "meta/ContainerMeta.h"
#include "meta/IntrinsicTypes.h"

// AnimationMixer_SortValuesIfNonNull (anim/SingleValue.cpp).
void SortValueListOf(AnimationValueInterfaceBase* value);

template <class T> class SingleContributionValue final : public AnimationValueInterfaceBase {
public:
    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<T>(); }
    MetaClassDescription* GetMetaClassDescription() override {
        return ::GetMetaClassDescription<SingleContributionValue<T>>();
    }
    // w = mContribution x the caller's weight (1 without one). Additive: the value scaled
    // by w while w < 0.99999, weight 0; otherwise the value at weight w.
    void ComputeValue(void* result, PlaybackController*, float, const float* contribution) override {
        if (!result) return;
        if (HasFlags(eValueListDirty)) SortValueListOf(this);
        auto& r = *static_cast<ComputedValue<T>*>(result);
        const float w = mContribution * (contribution ? *contribution : 1.0f);
        if (HasFlags(eValueAdditive)) {
            r.mAdditiveValue = w < 0.99999f ? mValue * w : mValue;
            r.mContribution = 0.0f;
        } else {
            r.mValue = mValue;
            r.mContribution = w;
        }
    }
    bool IsConstantValue() override { return true; }

    T mValue{};
    float mContribution = 1.0f;
};

template <class T> struct MetaClassTraits<SingleContributionValue<T>> {
    static String Name() { return ContainerMeta::TemplateName("SingleContributionValue", {ContainerMeta::NameOf<T>()}); }
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) {
        GE_META_BASE(d, SingleContributionValue<T>, AnimationValueInterfaceBase);
    }
};
