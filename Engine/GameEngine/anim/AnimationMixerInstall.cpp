#include "anim/AnimationMixerInstall.h"

#include "anim/AnimatedValueRegistration.h"
#include "anim/AnimationMixerBase.h"
#include "anim/AnimationMixerHandles.h"
#include "anim/AnimationMixerRules.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaFlags.h"
#include "meta/ValueTypes.h"

namespace {

template <class... T> void InstallMixers() { (AnimationMixerMeta::InstallMixer<T>(), ...); }
template <class... T> void InstallComputedValues() { (AnimationMixerMeta::InstallComputedValue<T>(), ...); }

} // namespace

void InstallAnimationMixerOperations() {
    InstallMixers<Vector3, Quaternion, Transform, float, int32_t, bool, String, Color, AnimOrChore, PhonemeKey, Polar,
                  SkeletonPose>();
    InstallMixers<K3PositionBufferSample, K3NormalBufferSample>();
    InstallHandleMixerOperations();
    SetScriptEnumMixerOperations(&InstallScriptEnumMixerOperations);
    // A script may have defined an enumeration before the hook was set.
    MetaClassDescription* scriptEnum = GetMetaClassDescription<ScriptEnum>();
    if (scriptEnum->mFlags & MetaFlag_StringLike) InstallScriptEnumMixerOperations(*scriptEnum);
}

void InstallComputedValueOperations() {
    InstallComputedValues<Vector3, Quaternion, Transform, float, int32_t, bool, String, Color, AnimOrChore, PhonemeKey,
                          Polar>();
}

void StartAnimationSystem() {
    AnimationMixerInitFullWeights();
    InstallAnimationMixerOperations();
    InstallComputedValueOperations();
    RegisterAnimatedValueType<float>();
    RegisterAnimatedValueType<Transform>();
}

void InstallScriptEnumMixerOperations(MetaClassDescription& desc) {
    desc.InstallOperation(MetaOperation_CreateAnimationMixer, &AnimationMixerMeta::CreateAnimationMixer<ScriptEnum>);
    desc.InstallOperation(MetaOperation_CreateComputedValue, &AnimationMixerMeta::CreateComputedValue<ScriptEnum>);
}

AnimationMixerBase* CreateAnimationMixer(MetaClassDescription* desc) {
    if (!desc) return nullptr;
    MetaCreateAnimationMixerArgs args;
    Meta::PerformOperation(nullptr, desc, nullptr, MetaOperation_CreateAnimationMixer, &args);
    return args.mpMixer;
}

ComputedValueBase* CreateComputedValue(MetaClassDescription* desc, const void* initial, void* buffer,
                                       uint32_t bufferSize) {
    if (!desc) return nullptr;
    MetaCreateComputedValueArgs args;
    args.mpInitial = initial;
    args.mpBuffer = buffer;
    args.mBufferSize = bufferSize;
    Meta::PerformOperation(nullptr, desc, nullptr, MetaOperation_CreateComputedValue, &args);
    return args.mpValue;
}
