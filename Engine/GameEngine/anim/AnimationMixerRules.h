#pragma once
// The mixing rules of the typed mixers (AnimationMixerRule<T>::Mix), see
// docs/animation-mixers.md: continuous values (float, int, Vector3, Color, Polar) average
// within a priority group and lerp between groups; rotations (Quaternion, Transform) sum
// with sign alignment and slerp or nlerp; discrete values (bool, String, ScriptEnum) pick
// one member and one group (AnimOrChore as String; PhonemeKey the lowest group reached);
// handles (AnimationMixerHandles.h) take the highest group; vertex buffers (positions,
// normals) blend whole buffers like continuous values; skeleton poses blend bone by bone.
#include "anim/AnimOrChore.h"
#include "anim/AnimationMixer.h"
#include "anim/PhonemeKey.h"
#include "anim/SkeletonPose.h"
#include "core/Color.h"
#include "core/Polar.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Transform.h"
#include "core/Vector.h"
#include "renderdevice/K3VertexBufferSample.h"
#include "script/ScriptEnum.h"

#define GE_MIXER_RULE(Type)                                                                      \
    template <> struct AnimationMixerRule<Type> {                                                \
        static void Mix(AnimationMixerBase& mixer, ComputedValue<Type>& out, float scale);       \
    }

GE_MIXER_RULE(float);
GE_MIXER_RULE(int32_t);
GE_MIXER_RULE(Vector3);
GE_MIXER_RULE(Color);
GE_MIXER_RULE(Polar);
GE_MIXER_RULE(Quaternion);
GE_MIXER_RULE(Transform);
GE_MIXER_RULE(bool);
GE_MIXER_RULE(String);
GE_MIXER_RULE(ScriptEnum);
GE_MIXER_RULE(AnimOrChore);
GE_MIXER_RULE(PhonemeKey);
GE_MIXER_RULE(K3PositionBufferSample);
GE_MIXER_RULE(K3NormalBufferSample);

#undef GE_MIXER_RULE

// Whole-skeleton poses (AnimationMixerSkeletonPose.cpp): per-bone weights, a PoseRecord as
// the result, single-bone Transform values gathered into compounds, names from the values.
template <> struct AnimationMixerRule<SkeletonPose> {
    static constexpr bool kPerBoneWeights = true;
    // Blends into the PoseRecord out, whose buffers the caller allocated; weights: the
    // caller's per-bone weights (null: full).
    static void MixRecord(AnimationMixerBase& mixer, void* out, const float* weights);
    static void AddValue(AnimationMixerBase& mixer, PlaybackController* controller, AnimationValueInterfaceBase* value,
                         const float* weights, int extra);
    // Every contained value's names, active list first.
    static void CollectNames(AnimationMixerBase& mixer, Set<Symbol>& names);
};

// A computed ScriptEnum steps like a String: its text once the value carries half the weight.
template <> struct ComputedValueBlend<ScriptEnum> : ComputedValueStepBlend<ScriptEnum> {};
