#pragma once
// KeyframedValue<T>: the editable keyed form of an animated value: samples (keys) in
// ascending time order, each a time, a value, a tangent mode and an interpolate-to-next
// flag. Evaluated at a time it holds the first or last key outside the key range, finds
// the segment by binary search and blends its two keys: held (the earlier key stepped),
// straight (both keys knots) or a four-point Catmull-Rom cubic whose outer points come
// from the neighbours or from phantom points chosen by the tangent modes. The per-type
// blends are KeyedValueTraits<T> (anim/KeyedValueRoutines.h).
//
// Each sample keeps 1 / (time to the next key) (0 when the keys are closer than 1e-4 s,
// 1.0 on the last) so that evaluation needs no division; UpdateSamples, AddSample and
// every read of the stored form bring it up to date (docs/keyframed-values.md).
//
// KeyframedValueInterface is the view of the keys that does not depend on T (chores,
// dialogs and subtitles count keys and read times and values through it).
//
// Descriptions (names normalised without blanks, so KeyframedValue<Handle<D3DMesh>>):
//   "KeyframedValueInterface": flag 0x1 (never stored), no members.
//   "KeyframedValue<T>": "Baseclass_AnimatedValueInterface<T>" (this very text for every
//     T), "Baseclass_KeyframedValueInterface", mMinVal, mMaxVal, mSamples; Serialize is
//     the keyframed serialiser: written member by member, read in one pass when the
//     stream holds this build's version record (binary streams), else member by member.
//   "KeyframedValue<T>::Sample": mTime, mbInterpolateToNextKey, mTangentMode (enumerated,
//     eTangentFlat first), mValue, mRecipTimeToNextSample (0x21: not stored, not compared).
//   "DCArray<KeyframedValue<T>::Sample>": the engine's DCArray (meta/DCArray.h).
// Main thread only.
#include <algorithm>
#include <cstdint>

#include "anim/AnimationValueInterface.h"
#include "anim/KeyedValueRoutines.h"
#include "meta/ContainerMeta.h"
#include "meta/DCArray.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "meta/SerializedVersionInfo.h"

enum KeyframedTangentMode : int32_t {
    eTangentUnknown = 0, // not chosen yet: UpdateSamples replaces it
    eTangentStepped = 1, // hold this key's value until the next key
    eTangentKnot = 2,    // straight between two knots; else the mirrored phantom point
    eTangentSmooth = 3,  // the phantom point is the real neighbour beyond this key
    eTangentFlat = 4,    // zero slope at this key
};

// The segment rules every keyed value (keyframed and compressed) applies between keys p1
// and p2 at u, by their tangent modes l and h: straight between two knots, held after a
// stepped key, else the cubic whose outer points are, at the start, p2 (flat), before
// (smooth) or the phantom point, and at the end p1 (flat), after (smooth) or the phantom.
// before and after are the real neighbours, or p1 and p2 when there is none.
template <class T>
T KeyedSegmentValue(int32_t l, int32_t h, const T& before, const T& p1, const T& p2, const T& after, float u) {
    using R = KeyedValueTraits<T>;
    if (l == eTangentKnot && h == eTangentKnot) return R::Linear(p1, p2, u);
    if (l == eTangentStepped) return p1;
    // The phantom points are made only when a tangent mode asks for one.
    T phantom0{}, phantom3{};
    const T* p0;
    if (l == eTangentFlat) p0 = &p2;
    else if (l == eTangentSmooth) p0 = &before;
    else p0 = &(phantom0 = R::Reflect(p1, p2));
    const T* p3;
    if (h == eTangentFlat) p3 = &p1;
    else if (h == eTangentSmooth) p3 = &after;
    else p3 = &(phantom3 = R::Reflect(p2, p1));
    return R::Cubic(*p0, p1, p2, *p3, u);
}

// Keys closer than this (in seconds) get a reciprocal of 0.
constexpr float kKeyframedMinGap = 1e-4f;
// GetFirstKeyTime of a value without keys: no range ever starts later.
constexpr float kKeyframedNoFirstKey = 1000000.0f;

class KeyframedValueInterface {
public:
    KeyframedValueInterface() = default;
    KeyframedValueInterface(const KeyframedValueInterface&) = default;
    KeyframedValueInterface& operator=(const KeyframedValueInterface&) = default;
    virtual ~KeyframedValueInterface() = default;

    virtual Symbol GetName() const { return Symbol(); }
    virtual int32_t GetNumKeys() const { return 0; }
    // The sample at index (its time first, its value in mValue); null outside the keys.
    virtual void* GetSample(int32_t /*index*/) { return nullptr; }
    virtual MetaClassDescription* GetSampleMetaClassDescription() { return nullptr; }
    // The value of the sample at index; null outside the keys.
    virtual void* GetSampleValue(int32_t /*index*/) { return nullptr; }
    virtual MetaClassDescription* GetValueType() { return nullptr; }
    virtual bool TestFlags(uint32_t /*mask*/) const { return false; }
    virtual void SetFlags(uint32_t /*mask*/) {}
    virtual void ClearFlags(uint32_t /*mask*/) {}
    // Bits 24 to 31 of the flags as a signed 8-bit number.
    virtual int32_t GetFlagsHighByte() const { return 0; }
    virtual MetaClassDescription* GetMetaClassDescription();
    virtual void* GetObjectPtr() { return this; }

    GE_META_CLASS("KeyframedValueInterface", MetaFlag_NotSerialized);
};

// The sample of value (keys in ascending time) in effect at time: the first key exactly at
// time, else the last key before it; the first key for a time before every key and the
// last for a time after them (also for NaN). Null without keys.
void* FindSampleAtTime(float time, KeyframedValueInterface& value);

template <class T> struct KeyframedSample {
    float mTime = 0.0f;
    float mRecipTimeToNextSample = 1.0f;
    bool mbInterpolateToNextKey = true;
    int32_t mTangentMode = eTangentUnknown;
    T mValue = KeyedValueTraits<T>::SampleDefault();
};

template <class T> class KeyframedValue : public KeyframedValueInterface, public AnimatedValueInterface<T> {
public:
    using Sample = KeyframedSample<T>;

    KeyframedValue() = default;
    // Name, flags, bounds and an independent copy of the samples (the source's capacity).
    KeyframedValue(const KeyframedValue&) = default;
    KeyframedValue& operator=(const KeyframedValue&) = delete;

    // ---- KeyframedValueInterface (and the shared overrides of both tables)
    Symbol GetName() const override { return this->mName; }
    int32_t GetNumKeys() const override { return mSamples.GetSize(); }
    void* GetSample(int32_t index) override { return InRange(index) ? &mSamples[index] : nullptr; }
    MetaClassDescription* GetSampleMetaClassDescription() override { return ::GetMetaClassDescription<Sample>(); }
    void* GetSampleValue(int32_t index) override { return InRange(index) ? &mSamples[index].mValue : nullptr; }
    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<T>(); }
    bool TestFlags(uint32_t mask) const override { return (this->mFlags & mask) != 0; }
    void SetFlags(uint32_t mask) override { this->mFlags |= mask; }
    void ClearFlags(uint32_t mask) override { this->mFlags &= ~mask; }
    int32_t GetFlagsHighByte() const override { return static_cast<int8_t>(this->mFlags >> 24); }
    MetaClassDescription* GetMetaClassDescription() override {
        return ::GetMetaClassDescription<KeyframedValue<T>>();
    }
    void* GetObjectPtr() override { return this; }

    // Recomputes every reciprocal and chooses the tangent mode of keys still unknown.
    virtual void UpdateSamples();

    // ---- AnimationValueInterfaceBase
    float GetFirstKeyTime() override { return mSamples.IsEmpty() ? kKeyframedNoFirstKey : mSamples[0].mTime; }
    float GetLastKeyTime() override { return mSamples.IsEmpty() ? 0.0f : mSamples[mSamples.GetSize() - 1].mTime; }
    void ComputeValue(void* result, PlaybackController* controller, float time, const float* contribution) override;
    bool IsConstantValue() override { return mSamples.GetSize() < 2; }
    bool IsEmptyValue() override { return mSamples.IsEmpty(); }
    // Times, tangent modes and values (T*) into the caller's arrays; null arrays skipped.
    int GetSampleData(float* times, int32_t* tangentModes, void* values) override;

    // The value at time, by the segment rules (T's empty value without keys).
    T Evaluate(float time) const;
    // Appends a key and sorts by time (stable: a key at an existing time lands after it),
    // then UpdateSamples. Mode 0 stores eTangentKnot.
    void AddSample(float time, const T& value, int32_t tangentMode);
    // The reciprocals alone, from the times (the first half of UpdateSamples).
    void UpdateReciprocals();

    T mMinVal = KeyedValueTraits<T>::SampleDefault();
    T mMaxVal = KeyedValueTraits<T>::SampleDefault();
    DCArray<Sample> mSamples;

private:
    bool InRange(int32_t index) const { return index >= 0 && index < mSamples.GetSize(); }
};

// ---- implementation

template <class T> void KeyframedValue<T>::UpdateReciprocals() {
    const int32_t n = mSamples.GetSize();
    if (n == 0) return;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const float gap = mSamples[i + 1].mTime - mSamples[i].mTime;
        mSamples[i].mRecipTimeToNextSample = gap > kKeyframedMinGap ? 1.0f / gap : 0.0f;
    }
    mSamples[n - 1].mRecipTimeToNextSample = 1.0f;
}

template <class T> void KeyframedValue<T>::UpdateSamples() {
    UpdateReciprocals();
    for (Sample& s : mSamples) {
        if constexpr (std::is_same_v<T, bool>) s.mTangentMode = eTangentStepped; // flags always step
        if (s.mTangentMode != eTangentUnknown) continue;
        if constexpr (std::is_same_v<T, String>) s.mTangentMode = eTangentStepped;
        else s.mTangentMode = s.mbInterpolateToNextKey ? eTangentKnot : eTangentStepped;
    }
}

template <class T> void KeyframedValue<T>::AddSample(float time, const T& value, int32_t tangentMode) {
    Sample s;
    s.mValue = value;
    s.mTime = time;
    s.mTangentMode = tangentMode != 0 ? tangentMode : eTangentKnot;
    if (!mSamples.PushBack(s)) return;
    std::stable_sort(mSamples.begin(), mSamples.end(),
                     [](const Sample& a, const Sample& b) { return a.mTime < b.mTime; });
    UpdateSamples();
}

template <class T> T KeyframedValue<T>::Evaluate(float x) const {
    using R = KeyedValueTraits<T>;
    const int32_t n = mSamples.GetSize();
    if (n == 0) return R::Empty();
    const Sample* s = mSamples.GetData();
    if (n == 1 || x < s[0].mTime) return s[0].mValue;
    if (x >= s[n - 1].mTime) return s[n - 1].mValue;
    int32_t lo = 0, hi = n - 1;
    do {
        const int32_t mid = (lo + hi) / 2;
        if (x >= s[mid].mTime) lo = mid;
        else hi = mid;
    } while (hi - lo > 1);
    const T& p1 = s[lo].mValue;
    const T& p2 = s[hi].mValue;
    const float u = (x - s[lo].mTime) * s[lo].mRecipTimeToNextSample;
    return KeyedSegmentValue(s[lo].mTangentMode, s[hi].mTangentMode, lo >= 1 ? s[lo - 1].mValue : p1, p1, p2,
                             hi + 1 < n ? s[hi + 1].mValue : p2, u);
}

template <class T>
void KeyframedValue<T>::ComputeValue(void* result, PlaybackController*, float time, const float* contribution) {
    if (!result) return;
    auto& r = *static_cast<ComputedValue<T>*>(result);
    const bool additive = this->HasFlags(AnimationValueInterfaceBase::eValueAdditive);
    if (mSamples.IsEmpty()) {
        KeyedWriteEmpty(r, additive);
        return;
    }
    KeyedWriteResult(r, Evaluate(time), contribution ? *contribution : 1.0f, additive);
}

template <class T> int KeyframedValue<T>::GetSampleData(float* times, int32_t* tangentModes, void* values) {
    T* out = static_cast<T*>(values);
    const int32_t n = mSamples.GetSize();
    for (int32_t i = 0; i < n; ++i) {
        if (times) times[i] = mSamples[i].mTime;
        if (tangentModes) tangentModes[i] = mSamples[i].mTangentMode;
        if (out) out[i] = mSamples[i].mValue;
    }
    return n;
}

// ---- reflection

namespace KeyframedMeta {

// The fast read of the stored form (one pass, reciprocals set as the samples arrive);
// false when the stream ran out or a count cannot be there.
bool ReadFast(AnimationValueInterfaceBase& base, MetaClassDescription* valueDesc,
              void* minVal, ContainerInterface& samples, MetaClassDescription* sampleDesc, MetaStreamInterface& s,
              bool (*readSample)(void* sample, MetaClassDescription* valueDesc, MetaOperationFn fn, bool block,
                                 MetaStreamInterface& s),
              void (*setReciprocal)(void* sample, float value), float (*timeOf)(void* sample));

// Whether s holds this build's version record of desc (a binary stream): the fast read.
bool CanReadFast(MetaClassDescription* desc, MetaStreamInterface& s);

template <class T> bool ReadSample(void* sample, MetaClassDescription* valueDesc, MetaOperationFn fn, bool block,
                                   MetaStreamInterface& s) {
    auto& x = *static_cast<KeyframedSample<T>*>(sample);
    x = KeyframedSample<T>();
    bool ok = s.SerializeFloat(&x.mTime) && s.SerializeBool(&x.mbInterpolateToNextKey) &&
              s.Serialize4Bytes(&x.mTangentMode);
    if (!ok) return false;
    if (block && !s.BeginBlock()) return false;
    if (fn(&x.mValue, valueDesc, nullptr, &s) == eMetaOp_Fail) ok = false;
    if (block && !s.EndBlock()) ok = false;
    return ok;
}
template <class T> void SetReciprocal(void* sample, float value) {
    static_cast<KeyframedSample<T>*>(sample)->mRecipTimeToNextSample = value;
}
template <class T> float TimeOf(void* sample) { return static_cast<KeyframedSample<T>*>(sample)->mTime; }

template <class T> int Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    auto* s = static_cast<MetaStreamInterface*>(arg);
    auto* keyed = static_cast<KeyframedValueInterface*>(obj);
    if (!keyed || !s) return eMetaOp_Fail;
    auto* value = static_cast<KeyframedValue<T>*>(keyed);
    if (s->IsRead() && CanReadFast(desc, *s)) {
        const bool ok = ReadFast(*value, ::GetMetaClassDescription<T>(), &value->mMinVal, value->mSamples,
                                 ::GetMetaClassDescription<KeyframedSample<T>>(), *s, &ReadSample<T>,
                                 &SetReciprocal<T>, &TimeOf<T>);
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    const int result = Meta::MetaOperation_Serialize(obj, desc, member, arg);
    // A member-by-member read stores no reciprocals: they follow from the times.
    if (s->IsRead() && result != eMetaOp_Fail) value->UpdateReciprocals();
    return result;
}

// The enumeration records of mTangentMode, eTangentFlat at the head.
void AddTangentModes(MetaMemberDescription& m);

} // namespace KeyframedMeta

template <class T> struct MetaClassTraits<KeyframedValue<T>> {
    using K = KeyframedValue<T>;
    static String Name() { return ContainerMeta::TemplateName("KeyframedValue", {ContainerMeta::NameOf<T>()}); }
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) {
        d.AddMember("Baseclass_AnimatedValueInterface<T>", MetaBaseOffset<K, AnimatedValueInterface<T>>(),
                    &::GetMetaClassDescription<AnimatedValueInterface<T>>, MemberFlag_BaseClass);
        d.AddMember("Baseclass_KeyframedValueInterface", MetaBaseOffset<K, KeyframedValueInterface>(),
                    &::GetMetaClassDescription<KeyframedValueInterface>, MemberFlag_BaseClass);
        d.AddMember("mMinVal", MetaMemberOffset<K>(&K::mMinVal), &::GetMetaClassDescription<T>);
        d.AddMember("mMaxVal", MetaMemberOffset<K>(&K::mMaxVal), &::GetMetaClassDescription<T>);
        d.AddMember("mSamples", MetaMemberOffset<K>(&K::mSamples), &::GetMetaClassDescription<DCArray<KeyframedSample<T>>>);
        d.InstallOperation(MetaOperation_Serialize, &KeyframedMeta::Serialize<T>);
        d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d);
    }
};

template <class T> struct MetaClassTraits<KeyframedSample<T>> {
    using S = KeyframedSample<T>;
    // From T's name alone: asking for the keyframed class here would build it from inside
    // the build of its own sample array.
    static String Name() {
        return ContainerMeta::TemplateName("KeyframedValue", {ContainerMeta::NameOf<T>()}) + "::Sample";
    }
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) {
        d.AddMember("mTime", MetaMemberOffset<S>(&S::mTime), &::GetMetaClassDescription<float>);
        d.AddMember("mbInterpolateToNextKey", MetaMemberOffset<S>(&S::mbInterpolateToNextKey),
                    &::GetMetaClassDescription<bool>);
        KeyframedMeta::AddTangentModes(d.AddMember("mTangentMode", MetaMemberOffset<S>(&S::mTangentMode),
                                                   &::GetMetaClassDescription<int32_t>, MemberFlag_EnumIntValue));
        d.AddMember("mValue", MetaMemberOffset<S>(&S::mValue), &::GetMetaClassDescription<T>);
        d.AddMember("mRecipTimeToNextSample", MetaMemberOffset<S>(&S::mRecipTimeToNextSample),
                    &::GetMetaClassDescription<float>, uint32_t(MetaFlag_NotSerialized) | MemberFlag_NoEquivalence);
    }
};
