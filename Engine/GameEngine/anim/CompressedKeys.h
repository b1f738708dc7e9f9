#pragma once
// CompressedKeys<T>: the load-only flat form of a keyed value: the key values, times and
// 2-bit tangent codes in three arrays. Times and codes (and the values of the plain types
// bool, int, float, Color, Vector3, Polar, Quaternion) lie in the animation's key-data
// block; the values of the other types on the engine heap, shared by copies and freed by
// the last holder (docs/compressed-keys.md). Evaluation follows KeyframedValue<T>'s
// segment rules with KeyedValueTraits<T>; key times are not reported (10000 and 0).
//
// Stored form (LoadKeyData): u16 key count n, n keys (the value as T's serialise writes
// it, then the time as a float), ceil(n/4) bytes of tangent codes (key i in bits
// 2(i mod 4) of byte i/4; the code is the tangent mode - 1). A count the bytes left cannot
// hold, a value that does not read, or a block that cannot hold the arrays fails the load
// (and leaves no keys). Description "CompressedKeys<T>": the base class member only.
// Main thread only.
#include <cstdint>
#include <new>
#include <type_traits>

#include "anim/AnimationMixerBase.h"
#include "anim/AnimationValueInterface.h"
#include "anim/KeyDataLoadContext.h"
#include "anim/KeyedValueRoutines.h"
#include "anim/KeyframedValue.h"
#include "core/EngineHeap.h"
#include "meta/ContainerMeta.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"

// Whether T's values lie in the key-data block (its element size there is sizeof(T)).
template <class T> inline constexpr bool kCompressedKeysInBlock =
    std::is_same_v<T, bool> || std::is_same_v<T, int32_t> || std::is_same_v<T, float> || std::is_same_v<T, Color> ||
    std::is_same_v<T, Vector3> || std::is_same_v<T, Polar> || std::is_same_v<T, Quaternion>;

namespace CompressedKeysDetail {

// A heap value array: this header, then the values on a 32-byte boundary.
struct HeapHeader {
    uint32_t mHolders;
    uint32_t mCount;
};
constexpr size_t kHeapValuesOffset = 32;

inline HeapHeader* HeaderOf(void* values) {
    return reinterpret_cast<HeapHeader*>(static_cast<uint8_t*>(values) - kHeapValuesOffset);
}

// The code of key i (tangent mode - 1).
inline uint32_t TangentCode(const uint8_t* codes, uint32_t i) { return (codes[i / 4] >> (2 * (i % 4))) & 3u; }

// Finds the segment of x among the ascending times (n >= 2, times[0] <= x < times[n-1]).
uint32_t FindSegment(const float* times, uint32_t n, float x);

} // namespace CompressedKeysDetail

template <class T> class CompressedKeys final : public AnimationValueInterfaceBase {
public:
    enum Ownership : uint8_t { eOwnsValues = 0x1, eOwnsTimes = 0x2, eOwnsTangents = 0x4 };

    CompressedKeys() = default;
    // Shares the arrays; a heap value array gains a holder.
    CompressedKeys(const CompressedKeys& other)
        : AnimationValueInterfaceBase(other), mpValues(other.mpValues), mpTimes(other.mpTimes),
          mpTangentCodes(other.mpTangentCodes), mCount(other.mCount), mOwnership(other.mOwnership) {
        if (mpValues && (mOwnership & eOwnsValues)) ++CompressedKeysDetail::HeaderOf(mpValues)->mHolders;
    }
    CompressedKeys& operator=(const CompressedKeys&) = delete;
    ~CompressedKeys() override { ReleaseValues(); }

    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<T>(); }
    MetaClassDescription* GetMetaClassDescription() override { return ::GetMetaClassDescription<CompressedKeys<T>>(); }
    bool LoadKeyData(KeyDataLoadContext& context, uint16_t param) override;
    bool ReadsKeyData() const override { return true; }
    void ComputeValue(void* result, PlaybackController* controller, float time, const float* contribution) override;

    uint16_t GetKeyCount() const { return mCount; }
    uint8_t GetOwnership() const { return mOwnership; }
    const T* GetValues() const { return mpValues; }
    const float* GetTimes() const { return mpTimes; }

private:
    T Evaluate(float x) const;
    bool ReadKeys(KeyDataLoadContext& context, uint32_t n);
    // Drops this holder of a heap value array; the last holder destroys and frees it.
    void ReleaseValues();
    static T DefaultValue() {
        if constexpr (std::is_same_v<T, Polar>) return Polar(0.0f, 0.0f, 0.0f);
        else return T();
    }

    T* mpValues = nullptr;
    float* mpTimes = nullptr;
    uint8_t* mpTangentCodes = nullptr;
    uint16_t mCount = 0;
    uint8_t mOwnership = 0;
};

template <class T> void CompressedKeys<T>::ReleaseValues() {
    if (!mpValues || !(mOwnership & eOwnsValues)) return;
    CompressedKeysDetail::HeapHeader* header = CompressedKeysDetail::HeaderOf(mpValues);
    if (--header->mHolders == 0) {
        for (uint32_t i = 0; i < header->mCount; ++i) mpValues[i].~T();
        EngineHeap::Free(header);
    }
    mpValues = nullptr;
    mOwnership &= uint8_t(~eOwnsValues);
}

template <class T> bool CompressedKeys<T>::LoadKeyData(KeyDataLoadContext& context, uint16_t) {
    MetaStreamInterface* s = context.mpStream;
    uint16_t n = 0;
    if (!s || !s->Serialize2Bytes(&n)) return false;
    mOwnership &= uint8_t(~(eOwnsTimes | eOwnsTangents));
    if (ReadKeys(context, n)) return true;
    // A failed load keeps no keys, so nothing can evaluate half-read arrays.
    mCount = 0;
    return false;
}

template <class T> bool CompressedKeys<T>::ReadKeys(KeyDataLoadContext& context, uint32_t n) {
    MetaStreamInterface* s = context.mpStream;
    MetaClassDescription* desc = ::GetMetaClassDescription<T>();
    const uint32_t codeBytes = (n + 3) / 4;
    // Every key takes its value's fewest stored bytes and a float time.
    if (!ContainerMeta::CountFits(s, int32_t(n), Meta::GetMinStoredSize(desc) + 4u)) return false;
    mCount = uint16_t(n);
    if (n == 0) {
        mpTimes = nullptr;
        mpTangentCodes = nullptr;
        return true;
    }
    if constexpr (kCompressedKeysInBlock<T>) {
        void* values = context.Allocate(n * uint32_t(sizeof(T)));
        if (!values) return false;
        ReleaseValues();
        mpValues = static_cast<T*>(values);
        for (uint32_t i = 0; i < n; ++i) new (mpValues + i) T(DefaultValue());
    } else {
        void* block = EngineHeap::Alloc(CompressedKeysDetail::kHeapValuesOffset + size_t(n) * sizeof(T), 32);
        if (!block) return false;
        ReleaseValues();
        auto* header = new (block) CompressedKeysDetail::HeapHeader{1, n};
        mpValues = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(header) + CompressedKeysDetail::kHeapValuesOffset);
        for (uint32_t i = 0; i < n; ++i) new (mpValues + i) T(DefaultValue());
        mOwnership |= eOwnsValues;
    }
    mpTimes = static_cast<float*>(context.Allocate(4u * n));
    mpTangentCodes = static_cast<uint8_t*>(context.Allocate(codeBytes));
    if (!mpTimes || !mpTangentCodes) return false;
    for (uint32_t i = 0; i < n; ++i) {
        // A value that does not read would shift every later read of the animation.
        if (Meta::PerformOperation(mpValues + i, desc, nullptr, MetaOperation_Serialize, s) == eMetaOp_Fail)
            return false;
        if (!s->SerializeFloat(mpTimes + i)) return false;
    }
    return s->SerializeBytes(mpTangentCodes, codeBytes);
}

template <class T> T CompressedKeys<T>::Evaluate(float x) const {
    const uint32_t n = mCount;
    if (n == 1 || x < mpTimes[0]) return mpValues[0];
    if (x >= mpTimes[n - 1]) return mpValues[n - 1];
    const uint32_t lo = CompressedKeysDetail::FindSegment(mpTimes, n, x), hi = lo + 1;
    const float length = mpTimes[hi] - mpTimes[lo];
    const float u = (x - mpTimes[lo]) * (length > 1e-4f ? 1.0f / length : 0.0f);
    const int32_t l = int32_t(CompressedKeysDetail::TangentCode(mpTangentCodes, lo)) + 1;
    const int32_t h = int32_t(CompressedKeysDetail::TangentCode(mpTangentCodes, hi)) + 1;
    const T& p1 = mpValues[lo];
    const T& p2 = mpValues[hi];
    return KeyedSegmentValue(l, h, lo >= 1 ? mpValues[lo - 1] : p1, p1, p2, hi + 1 < n ? mpValues[hi + 1] : p2, u);
}

template <class T>
void CompressedKeys<T>::ComputeValue(void* result, PlaybackController*, float time, const float* contribution) {
    if (!result) return;
    auto& r = *static_cast<ComputedValue<T>*>(result);
    if (HasFlags(eValueListDirty)) AnimationMixer_SortValuesIfNonNull(this);
    const bool additive = HasFlags(eValueAdditive);
    if (mCount == 0) {
        KeyedWriteEmpty(r, additive);
        return;
    }
    KeyedWriteResult(r, Evaluate(time), contribution ? *contribution : 1.0f, additive);
}

template <class T> struct MetaClassTraits<CompressedKeys<T>> {
    static String Name() { return ContainerMeta::TemplateName("CompressedKeys", {ContainerMeta::NameOf<T>()}); }
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) {
        using K = CompressedKeys<T>;
        GE_META_BASE(d, K, AnimationValueInterfaceBase);
    }
};
