#pragma once
// AnimationMixer<T>: the mixer of one value type. It adds no data to AnimationMixerBase;
// ComputeValue blends the active contributions into a ComputedValue<T> by the rule of T
// (AnimationMixerRule<T>: continuous, rotations, discrete or handles). A new mixer comes
// from meta operation 7 of T's description (MetaOperation_CreateAnimationMixer); a type
// without it has no mixer. Description "AnimationMixer<T>": one base-class member
// "Baseclass_AnimationValueInterfaceBase"; not copyable.
#include "anim/AnimationMixerBase.h"
#include "core/ComputedValueDerived.h"
#include "meta/MetaOperation.h"

// Operation 7's record: a non-null input asks for no mixer; mpMixer receives the mixer.
struct MetaCreateAnimationMixerArgs {
    const void* mpInput = nullptr;
    AnimationMixerBase* mpMixer = nullptr;
};

// Mix(mixer, out, scale): blends mixer's contributions into out; scale is the caller's
// contribution. Specialised for every value type that has a mixer.
template <class T> struct AnimationMixerRule;

template <class T> class AnimationMixer final : public AnimationMixerBase {
public:
    AnimationMixer() = default;

    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<T>(); }
    MetaClassDescription* GetMetaClassDescription() override {
        return ::GetMetaClassDescription<AnimationMixer<T>>();
    }
    // The controller and time are not used: every entry runs under its own controller.
    // A rule with per-bone weights (kPerBoneWeights) takes the caller's weight array and its
    // own record type.
    void ComputeValue(void* result, PlaybackController*, float, const float* contribution) override {
        if (!result) return;
        if constexpr (requires { AnimationMixerRule<T>::kPerBoneWeights; })
            AnimationMixerRule<T>::MixRecord(*this, result, contribution);
        else
            AnimationMixerRule<T>::Mix(*this, *static_cast<ComputedValue<T>*>(result),
                                       contribution ? *contribution : 1.0f);
    }
    // A rule may route what it is given (AddValue) and report its values' names
    // (CollectNames) itself.
    void AddValue(PlaybackController* controller, AnimationValueInterfaceBase* value, const float* weights,
                  int extra) override {
        if constexpr (requires { AnimationMixerRule<T>::AddValue(*this, controller, value, weights, extra); })
            AnimationMixerRule<T>::AddValue(*this, controller, value, weights, extra);
        else
            AnimationMixerBase::AddValue(controller, value, weights, extra);
    }
    void CollectNames(Set<Symbol>& names) override {
        if constexpr (requires { AnimationMixerRule<T>::CollectNames(*this, names); })
            AnimationMixerRule<T>::CollectNames(*this, names);
        else
            AnimationMixerBase::CollectNames(names);
    }
};

namespace AnimationMixerMeta {
template <class T> void* New() { return new AnimationMixer<T>(); }
template <class T> void Delete(void* obj) { delete static_cast<AnimationMixer<T>*>(obj); }

// Operation 7: a new empty mixer (null when the input is set or the pool is out); done.
template <class T> int CreateAnimationMixer(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* args = static_cast<MetaCreateAnimationMixerArgs*>(arg);
    if (!args) return eMetaOp_Fail;
    args->mpMixer = args->mpInput ? nullptr : new AnimationMixer<T>();
    return eMetaOp_Succeed;
}

// Operation 48: a ComputedValueDerived<T> in the caller's buffer when it is large enough,
// else in a pool block; the optional initial value goes into mValue. Done also when no
// block can be had (the output stays null).
template <class T> int CreateComputedValue(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* args = static_cast<MetaCreateComputedValueArgs*>(arg);
    if (!args) return eMetaOp_Fail;
    args->mpValue =
        ComputedValueDerived<T>::Create(static_cast<const T*>(args->mpInitial), args->mpBuffer, args->mBufferSize);
    return eMetaOp_Succeed;
}

// Installs operation 7 (and with computed, 48) on T's description, which is built first;
// an id already present is kept.
template <class T> void InstallMixer() {
    ::GetMetaClassDescription<T>()->InstallOperation(MetaOperation_CreateAnimationMixer, &CreateAnimationMixer<T>);
}
template <class T> void InstallComputedValue() {
    ::GetMetaClassDescription<T>()->InstallOperation(MetaOperation_CreateComputedValue, &CreateComputedValue<T>);
}
} // namespace AnimationMixerMeta

template <class T> struct MetaClassTraits<AnimationMixer<T>> {
    static String Name() { return "AnimationMixer<" + ::GetMetaClassDescription<T>()->GetTypeName() + ">"; }
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) {
        // Pool blocks, not the engine heap.
        d.mLifecycle.mpNew = &AnimationMixerMeta::New<T>;
        d.mLifecycle.mpDelete = &AnimationMixerMeta::Delete<T>;
        GE_META_BASE(d, AnimationMixer<T>, AnimationValueInterfaceBase);
    }
};

// Runs operation 7 of desc: the new mixer, or null when the type has none.
AnimationMixerBase* CreateAnimationMixer(MetaClassDescription* desc);
// Runs operation 48 of desc: a new computed value (initial may be null), or null.
ComputedValueBase* CreateComputedValue(MetaClassDescription* desc, const void* initial = nullptr,
                                       void* buffer = nullptr, uint32_t bufferSize = 0);
