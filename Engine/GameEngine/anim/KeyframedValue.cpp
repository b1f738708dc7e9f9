#include "anim/KeyframedValue.h"

MetaClassDescription* KeyframedValueInterface::GetMetaClassDescription() {
    return ::GetMetaClassDescription<KeyframedValueInterface>();
}

void KeyframedValueInterface::BuildMetaClass(MetaClassDescription&) {}

namespace KeyframedMeta {

void AddTangentModes(MetaMemberDescription& m) {
    // Each record goes to the head of the list, so the highest value ends up first.
    m.AddEnum("eTangentUnknown", eTangentUnknown);
    m.AddEnum("eTangentStepped", eTangentStepped);
    m.AddEnum("eTangentKnot", eTangentKnot);
    m.AddEnum("eTangentSmooth", eTangentSmooth);
    m.AddEnum("eTangentFlat", eTangentFlat);
}

bool CanReadFast(MetaClassDescription* desc, MetaStreamInterface& s) {
    if (!desc || s.GetStreamType() != MetaStreamInterface::eStreamType_Binary) return false;
    const SerializedVersionInfo* stored = s.FindVersionInfo(desc->GetNameSymbol());
    const SerializedVersionInfo* own = desc->GetSerializedVersionInfo();
    return stored && own && stored->mVersionCrc == own->mVersionCrc;
}

// The stored form: the two base blocks (mName, mFlags), mMinVal and mMaxVal (each in a
// block unless T is stored bare), then the samples' block: the count and each sample's
// mTime, mbInterpolateToNextKey, mTangentMode and mValue (in a block likewise).
bool ReadFast(AnimationValueInterfaceBase& base, MetaClassDescription* valueDesc,
              void* minVal, ContainerInterface& samples, MetaClassDescription* sampleDesc, MetaStreamInterface& s,
              bool (*readSample)(void*, MetaClassDescription*, MetaOperationFn, bool, MetaStreamInterface&),
              void (*setReciprocal)(void*, float), float (*timeOf)(void*)) {
    MetaOperationFn fn = valueDesc->FindOperation(MetaOperation_Serialize);
    if (!fn) fn = &Meta::MetaOperation_Serialize;
    const bool block = !(valueDesc->mFlags & MetaFlag_NoBlock);

    // Every block begun is ended, also after a failed read, so the stream stays balanced.
    bool ok = false;
    if (s.BeginBlock()) {
        if (s.BeginBlock()) {
            ok = s.SerializeSymbol(&base.mName) && s.Serialize4Bytes(&base.mFlags);
            ok = s.EndBlock() && ok;
        }
        ok = s.EndBlock() && ok;
    }
    // mMaxVal lies directly behind mMinVal.
    void* bounds[2] = {minVal, static_cast<char*>(minVal) + valueDesc->mClassSize};
    for (void* bound : bounds) {
        if (!ok) return false;
        if (block && !s.BeginBlock()) return false;
        ok = fn(bound, valueDesc, nullptr, &s) != eMetaOp_Fail;
        if (block) ok = s.EndBlock() && ok;
    }
    if (!ok || !s.BeginBlock()) return false;
    // The stored count is unsigned like every container's: one with its top bit set is
    // refused, never read as no keys.
    int32_t count = 0;
    ok = ContainerMeta::SerializeCount(&s, count);
    if (ok && count > 0) {
        // A count is checked against the bytes left before anything is reserved for it.
        const uint32_t units = ContainerMeta::ElementUnits(&s, sampleDesc);
        ok = ContainerMeta::CountFits(&s, count, units);
        if (ok) samples.Resize(ContainerMeta::ReserveFor(&s, count, units));
        void* previous = nullptr;
        for (int32_t i = 0; ok && i < count; ++i) {
            if (i >= samples.GetSize()) samples.AddElement(i, nullptr, nullptr, nullptr);
            void* sample = samples.GetElement(i);
            ok = sample && readSample(sample, valueDesc, fn, block, s);
            if (!ok) break;
            if (previous) {
                const float gap = timeOf(sample) - timeOf(previous);
                setReciprocal(previous, gap > kKeyframedMinGap ? 1.0f / gap : 0.0f);
            }
            setReciprocal(sample, 1.0f);
            previous = sample;
        }
    }
    ok = s.EndBlock() && ok;
    return ok;
}

} // namespace KeyframedMeta

void* FindSampleAtTime(float time, KeyframedValueInterface& value) {
    const int32_t count = value.GetNumKeys();
    if (count <= 0) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        void* sample = value.GetSample(i);
        // Every sample record starts with its float time.
        const float at = sample ? *static_cast<const float*>(sample) : 0.0f;
        if (sample && at >= time) return at == time || i == 0 ? sample : value.GetSample(i - 1);
    }
    return value.GetSample(count - 1);
}
