#pragma once
// ComputedValue<T>: the record a computation fills; ComputedValueDerived<T>: its box.
//
// A fresh record has contribution 0, pass-through 1 and value-initialised values unless
// ComputedValueInitial<T> says otherwise (types whose additive identity is not zero,
// such as Quaternion, specialise it). How a value blends into a target is
// ComputedValueBlend<T>; float, int, bool and String are here, other types bring their
// own specialisation (a type without one has no computed value).
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "core/BlockPool.h"
#include "core/ComputedValueBase.h"
#include "core/EngineHeap.h"
#include "core/String.h"

template <class T> struct ComputedValue {
    T mValue;
    T mAdditiveValue;
    float mContribution = 0.0f;
    float mAdditivePassThrough = 1.0f;
};

template <class T> struct ComputedValueInitial {
    static T Value() { return T(); }
    static T AdditiveValue() { return T(); }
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
