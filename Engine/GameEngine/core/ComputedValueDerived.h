#pragma once
// ComputedValue<T>: the record a computation fills; ComputedValueDerived<T>: its box.
//
// A fresh record has contribution 0, pass-through 1 and value-initialised values unless
// ComputedValueInitial<T> says otherwise (types whose additive identity is not zero,
// such as Quaternion, specialise it). How a value blends into a target is
// ComputedValueBlend<T>; float, int, bool, String and the maths types (Vector3, Color,
// Polar, Quaternion, Transform) are here, other types bring their own specialisation (a
// type without one has no computed value). A Transform record carries two contributions,
// one for its translation and one for its rotation.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "core/BlockPool.h"
#include "core/Color.h"
#include "core/ComputedValueBase.h"
#include "core/EngineHeap.h"
#include "core/Polar.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Transform.h"
#include "core/Vector.h"

template <class T> struct ComputedValue {
    T mValue;
    T mAdditiveValue;
    float mContribution = 0.0f;
    float mAdditivePassThrough = 1.0f;
};

template <> struct ComputedValue<Transform> {
    Transform mValue;
    Transform mAdditiveValue;
    float mTranslationContribution = 0.0f;
    float mRotationContribution = 0.0f;
    float mAdditivePassThrough = 1.0f;
};

template <class T> struct ComputedValueInitial {
    static T Value() { return T(); }
    static T AdditiveValue() { return T(); }
};

// A fresh value is zero; the additive part starts at the type's identity.
template <> struct ComputedValueInitial<Vector3> {
    static Vector3 Value() { return {}; }
    static Vector3 AdditiveValue() { return {}; }
};
template <> struct ComputedValueInitial<Quaternion> {
    static Quaternion Value() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static Quaternion AdditiveValue() { return Quaternion::Identity; }
};
template <> struct ComputedValueInitial<Transform> {
    static Transform Value() { return {{0.0f, 0.0f, 0.0f, 0.0f}, {}}; }
    static Transform AdditiveValue() { return {}; }
};
template <> struct ComputedValueInitial<Color> {
    static Color Value() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static Color AdditiveValue() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
};
template <> struct ComputedValueInitial<Polar> {
    static Polar Value() { return {}; }
    static Polar AdditiveValue() { return {1.0f, 0.0f, 0.0f}; }
};

template <class T> struct ComputedValueBlend;  // Contribution(record), Apply(target, record, factor)

// The rule most types share: full strength whenever there is any contribution.
template <class T> float ComputedValueAnyContribution(const ComputedValue<T>& r) {
    return r.mContribution != 0.0f ? 1.0f : 0.0f;
}

template <> struct ComputedValueBlend<float> {
    static float Contribution(const ComputedValue<float>& r) { return ComputedValueAnyContribution(r); }
    static void Apply(float& target, const ComputedValue<float>& r, float factor) {
        const float k = r.mContribution * factor;
        target += k * (r.mValue - target);
    }
};

template <> struct ComputedValueBlend<int> {
    static float Contribution(const ComputedValue<int>& r) { return ComputedValueAnyContribution(r); }
    static void Apply(int& target, const ComputedValue<int>& r, float factor) {
        const float k = r.mContribution * factor;
        // The difference as an integer, the product in single precision, truncated.
        const int difference = r.mValue - target;
        target += static_cast<int>(k * static_cast<float>(difference));
    }
};

// Component-wise lerp of the floats of a maths value by its contribution.
template <class T, auto... Members> struct ComputedValueLerpBlend {
    static float Contribution(const ComputedValue<T>& r) { return ComputedValueAnyContribution(r); }
    static void Apply(T& target, const ComputedValue<T>& r, float factor) {
        const float k = r.mContribution * factor;
        ((target.*Members += k * (r.mValue.*Members - target.*Members)), ...);
    }
};
template <> struct ComputedValueBlend<Vector3> : ComputedValueLerpBlend<Vector3, &Vector3::x, &Vector3::y, &Vector3::z> {};
template <> struct ComputedValueBlend<Color>
    : ComputedValueLerpBlend<Color, &Color::r, &Color::g, &Color::b, &Color::a> {};
template <> struct ComputedValueBlend<Polar>
    : ComputedValueLerpBlend<Polar, &Polar::mR, &Polar::mTheta, &Polar::mPhi> {};

template <> struct ComputedValueBlend<Quaternion> {
    static float Contribution(const ComputedValue<Quaternion>& r) { return ComputedValueAnyContribution(r); }
    static void Apply(Quaternion& target, const ComputedValue<Quaternion>& r, float factor) {
        target.Slerp(r.mValue, r.mContribution * factor, target);
    }
};

template <> struct ComputedValueBlend<Transform> {
    static float Contribution(const ComputedValue<Transform>& r) {
        return r.mTranslationContribution > r.mRotationContribution ? r.mTranslationContribution
                                                                     : r.mRotationContribution;
    }
    static void Apply(Transform& target, const ComputedValue<Transform>& r, float factor) {
        const float kt = r.mTranslationContribution * factor;
        target.mTrans = target.mTrans + kt * (r.mValue.mTrans - target.mTrans);
        target.mRot.Slerp(r.mValue.mRot, r.mRotationContribution * factor, target.mRot);
    }
};

// Step values: they take the computed value once it carries at least half the weight.
template <class T> struct ComputedValueStepBlend {
    static float Contribution(const ComputedValue<T>& r) { return ComputedValueAnyContribution(r); }
    static void Apply(T& target, const ComputedValue<T>& r, float factor) {
        if (r.mContribution * factor >= 0.5f) target = r.mValue;
    }
};
template <> struct ComputedValueBlend<bool> : ComputedValueStepBlend<bool> {};
template <> struct ComputedValueBlend<String> : ComputedValueStepBlend<String> {};

template <class T> class ComputedValueDerived final : public ComputedValueBase, public ComputedValue<T> {
public:
    ComputedValueDerived() : ComputedValue<T>{ComputedValueInitial<T>::Value(), ComputedValueInitial<T>::AdditiveValue()} {}

    // A fresh value built in buffer when it holds at least sizeof(ComputedValueDerived)
    // suitably aligned bytes, else in a block of the size-class pool of its size (label
    // "ComputedValueDerived"; the engine heap above the largest class); null when no block
    // can be had. initial (optional) is copied into mValue. End it with
    // ComputedValueBase::Release.
    static ComputedValueDerived* Create(const T* initial, void* buffer, size_t bufferSize) {
        void* place = nullptr;
        void* ownBlock = nullptr;
        BlockPool* pool = nullptr;
        if (buffer && bufferSize >= sizeof(ComputedValueDerived) &&
            reinterpret_cast<uintptr_t>(buffer) % alignof(ComputedValueDerived) == 0) {
            place = buffer;
        } else {
            // Pool blocks are 8-aligned; anything stricter takes a heap block.
            static BlockPool* const sPool =
                alignof(ComputedValueDerived) <= 8 ? BlockPool::FindForSize(sizeof(ComputedValueDerived)) : nullptr;
            pool = sPool;
            ownBlock = pool ? pool->Alloc(sizeof(ComputedValueDerived), "ComputedValueDerived")
                            : EngineHeap::Alloc(sizeof(ComputedValueDerived), alignof(ComputedValueDerived));
            if (!ownBlock) return nullptr;
            place = ownBlock;
        }
        auto* value = new (place) ComputedValueDerived();
        value->mpOwnBlock = ownBlock;
        value->mpOwnPool = pool;
        if (initial) value->mValue = *initial;
        return value;
    }

    void* GetComputedValue() override { return static_cast<ComputedValue<T>*>(this); }
    const void* GetComputedValueConst() const override { return static_cast<const ComputedValue<T>*>(this); }
    float GetContribution() const override { return ComputedValueBlend<T>::Contribution(*this); }
    void ApplyToValue(void* target, float factor) const override {
        if (target) ComputedValueBlend<T>::Apply(*static_cast<T*>(target), *this, factor);
    }
};
