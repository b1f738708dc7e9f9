#pragma once
// Single values: the animated value of a track that never changes. SingleValue<T> holds
// one T and gives it at every time; SingleVector3Value and SingleQuaternionValue hold a
// constant Vector3 / Quaternion packed into 32 bits in their stored form.
//
// Evaluation writes the value slot with contribution w (absolute) or the additive slot
// with contribution 0 (flag eValueAdditive), scaling by w where T scales
// (KeyedValueTraits<T>::Scale: floats and vectors multiplied, rotations turned from the
// identity, only while w < 0.99999; everything else copied). Key times are 10000 and 0,
// so a single value never widens a range taken over several values.
//
// Stored form: a SingleValue<T> is T's stored form alone (name and flags belong to the
// animation that lists it). SingleVector3Value reads a u32 code (three 10-bit fields and
// a 2-bit scale index; 0xFFFFFFFF: a full Vector3 follows) and writes the all-ones code
// and the full vector, so what it writes reads back exactly;
// SingleQuaternionValue is Quaternion::Compress32's code both ways.
//
// Descriptions "SingleValue<T>", "SingleVector3Value", "SingleQuaternionValue": the base
// class member only, and their Serialize. Main thread only.
#include <cstdint>

#include <type_traits>

#include "anim/AnimationValueInterface.h"
#include "anim/KeyedValueRoutines.h"
#include "core/Quaternion.h"
#include "core/Transform.h"
#include "core/Vector.h"
#include "meta/ContainerMeta.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"

// AnimationMixer_SortValuesIfNonNull, kept out of this header's includes.
void SortValueListOf(AnimationValueInterfaceBase* value);

template <class T> class SingleValue final : public AnimationValueInterfaceBase {
public:
    SingleValue() = default;
    explicit SingleValue(const T& value) : mValue(value) {}
    SingleValue(const SingleValue&) = default;
    SingleValue& operator=(const SingleValue&) = default;

    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<T>(); }
    MetaClassDescription* GetMetaClassDescription() override { return ::GetMetaClassDescription<SingleValue<T>>(); }
    void ComputeValue(void* result, PlaybackController*, float, const float* contribution) override {
        if (!result) return;
        // The transform value sits in a mixer's list (the navigation camera's, the path
        // mover's): a list marked for rebuilding is sorted before it is read.
        if constexpr (std::is_same_v<T, Transform>)
            if (HasFlags(eValueListDirty)) SortValueListOf(this);
        KeyedWriteResult(*static_cast<ComputedValue<T>*>(result), mValue, contribution ? *contribution : 1.0f,
                         HasFlags(eValueAdditive));
    }
    bool IsConstantValue() override { return true; }
    void SetValue(const T& value) { mValue = value; }

    // The value every track of T starts from (identity rotations, Polar radius 1, opaque
    // black, empty handles and texts); the plain numbers start at 0.
    T mValue = KeyedValueTraits<T>::SampleDefault();
};

// T's own stored form on mValue. A failed read is answered as a failure, so the animation
// that reads the value stops instead of reading the rest of its block out of step.
template <class T> int SingleValueSerialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    auto* value = static_cast<SingleValue<T>*>(obj);
    const int result =
        Meta::PerformOperation(&value->mValue, ::GetMetaClassDescription<T>(), nullptr, MetaOperation_Serialize, arg);
    return result == eMetaOp_Fail ? eMetaOp_Fail : eMetaOp_Succeed;
}

template <class T> struct MetaClassTraits<SingleValue<T>> {
    static String Name() { return ContainerMeta::TemplateName("SingleValue", {ContainerMeta::NameOf<T>()}); }
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) {
        GE_META_BASE(d, SingleValue<T>, AnimationValueInterfaceBase);
        d.InstallOperation(MetaOperation_Serialize, &SingleValueSerialize<T>);
    }
};

class SingleVector3Value final : public AnimationValueInterfaceBase {
public:
    // The all-ones code: a full Vector3 follows.
    static constexpr uint32_t kFullVectorCode = 0xFFFFFFFFu;

    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<Vector3>(); }
    MetaClassDescription* GetMetaClassDescription() override;
    void ComputeValue(void* result, PlaybackController* controller, float time, const float* contribution) override;
    bool IsConstantValue() override { return true; }

    // The vector a packed code stands for: each 10-bit field over [-scale, +scale] for
    // the scale 1.0, 1.5 or 2.0 of the index. False for scale index 3 (only the all-ones
    // code uses it, and that one is followed by a full vector instead).
    static bool Unpack(uint32_t code, Vector3& out);

    Vector3 mValue;

    GE_META_CLASS("SingleVector3Value", 0);
};

class SingleQuaternionValue final : public AnimationValueInterfaceBase {
public:
    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<Quaternion>(); }
    MetaClassDescription* GetMetaClassDescription() override;
    // Weighs by the controller's effective contribution (its own times its parents'), not
    // by the weight the mixer passes; without a controller, by that weight.
    void ComputeValue(void* result, PlaybackController* controller, float time, const float* contribution) override;
    bool IsConstantValue() override { return true; }

    Quaternion mValue = Quaternion::Identity;

    GE_META_CLASS("SingleQuaternionValue", 0);
};
