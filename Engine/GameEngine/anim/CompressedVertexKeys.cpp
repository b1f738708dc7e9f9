#include "anim/CompressedVertexKeys.h"

#include <algorithm>

#include "anim/KeyDataLoadContext.h"
#include "core/VertexDeltaStreams.h"
#include "core/ComputedValueDerived.h"
#include "meta/MetaStreamInterface.h"

namespace {

constexpr bool IsNormal(const K3NormalBufferSample*) { return true; }
constexpr bool IsNormal(const K3PositionBufferSample*) { return false; }

// Decoding costs by samples, not bits: a run of zero-width codes stores any number of
// samples in a few bits. A track may hold this many samples (all its keys together) per
// stored byte, or this many in any case.
constexpr uint64_t kVertexTrackSamplesPerByte = 16;
constexpr uint64_t kVertexTrackSampleFloor = uint64_t(1) << 20;

// A private buffer of count samples (12 bytes each) in ref; null when none can be had.
K3VertexSampleDataBase* PrivateBuffer(K3VertexSampleDataBasePtr& ref, int32_t count) {
    K3VertexSampleDataBase* buffer = K3VertexSampleDataPtr_MakeUnique(ref);
    if (!buffer || buffer->GetVertSize() != 12 || !buffer->Resize(count)) return nullptr;
    return buffer;
}

float* Samples(K3VertexSampleDataBase* buffer) { return static_cast<float*>(buffer->GetData()); }

} // namespace

template <class Sample> bool CompressedVertexKeys<Sample>::LoadKeyData(KeyDataLoadContext& context, uint16_t) {
    MetaStreamInterface* s = context.mpStream;
    mKeyCount = 0;
    mDecoded = false;
    uint16_t byteCount = 0, keys = 0, vertices = 0;
    if (!s || !s->Serialize2Bytes(&byteCount)) return false;
    const uint8_t* bytes = context.ReadBytes(byteCount);
    if (!bytes) return false;
    mValueBits.Attach(bytes, byteCount);
    if (!s->Serialize2Bytes(&keys) || !s->Serialize2Bytes(&vertices) || !mTimes.Load(context)) return false;
    // Restarting always decodes two keys: a track of fewer is outside the format.
    if (keys < 2) return false;
    const uint64_t samples = uint64_t(keys) * vertices;
    if (samples > std::max(kVertexTrackSampleFloor, uint64_t(byteCount) * kVertexTrackSamplesPerByte)) return false;
    mKeyCount = keys;
    mVertexCount = vertices;
    // Every key is walked once here, so playing never meets bits outside the format; the
    // buffers then go, and the first evaluation decodes again from key 0.
    bool good = Restart();
    while (good && mCurrentIndex + 2 < mKeyCount) good = DecodeFollowingKey();
    good = good && mTimes.Check(mKeyCount);
    mCurrent = nullptr;
    mNext = nullptr;
    mDecoded = false;
    mCurrentIndex = 0;
    if (!good) mKeyCount = 0;
    return good;
}

template <class Sample> bool CompressedVertexKeys<Sample>::SeekKeys(uint16_t key) {
    if (!mDecoded || key < mCurrentIndex) mDecoded = Restart();
    while (mDecoded && mCurrentIndex < key) mDecoded = DecodeFollowingKey();
    return mDecoded;
}

template <class Sample> bool CompressedVertexKeys<Sample>::Restart() {
    mCurrentIndex = 0;
    mValueBits.SetPosition(0);
    K3VertexSampleDataBase* current = PrivateBuffer(mCurrent, mVertexCount);
    K3VertexSampleDataBase* next = PrivateBuffer(mNext, mVertexCount);
    if (!current || !next) return false;
    const bool chain = IsNormal(static_cast<Sample*>(nullptr))
                           ? DecodeVertexNormalChain(Samples(current), mVertexCount, 12, mValueBits)
                           : DecodeVertexPositionChain(Samples(current), mVertexCount, 12, mValueBits);
    return chain && (IsNormal(static_cast<Sample*>(nullptr))
                         ? DecodeVertexNormalOffsets(Samples(next), Samples(current), mVertexCount, 12, 12, mValueBits)
                         : DecodeVertexPositionOffsets(Samples(next), Samples(current), mVertexCount, 12, 12, mValueBits));
}

// current <- next; next <- the key after it, as offsets from current.
template <class Sample> bool CompressedVertexKeys<Sample>::DecodeFollowingKey() {
    std::swap(mCurrent, mNext);
    K3VertexSampleDataBase* current = PrivateBuffer(mCurrent, mVertexCount);
    K3VertexSampleDataBase* next = PrivateBuffer(mNext, mVertexCount);
    if (!current || !next) return false;
    ++mCurrentIndex;
    return IsNormal(static_cast<Sample*>(nullptr))
               ? DecodeVertexNormalOffsets(Samples(next), Samples(current), mVertexCount, 12, 12, mValueBits)
               : DecodeVertexPositionOffsets(Samples(next), Samples(current), mVertexCount, 12, 12, mValueBits);
}

template <class Sample>
void CompressedVertexKeys<Sample>::ComputeValue(void* result, PlaybackController*, float time, const float* contribution) {
    if (!result) return;
    auto& r = *static_cast<ComputedValue<Sample>*>(result);
    const float c = contribution ? *contribution : 1.0f;
    r.mContribution = c;
    if (mKeyCount < 2) {
        r.mValue.mpData = nullptr;
        r.mContribution = 0.0f;
        return;
    }
    const KeyTimeStream::Segment segment = mTimes.Seek(time, mKeyCount);
    const int32_t s = segment.mIndex;
    // The pair around the time: keys s and s + 1, the last pair from the last key on.
    const uint16_t pair = uint16_t(std::clamp<int32_t>(s, 0, mKeyCount - 2));
    const bool ok = SeekKeys(pair);
    if (!ok) {
        // Only a refused allocation gets here (the bits were checked at load).
        r.mValue.mpData = nullptr;
        r.mContribution = 0.0f;
        return;
    }
    if (s + 1 < mKeyCount) {
        const float u = segment.ParameterAt(time);
        K3VertexSampleDataBase* out = K3VertexSampleDataPtr_CopySamples(r.mValue.mpData, mCurrent.get());
        if (out && out->Resize(mCurrent->GetNumVerts())) {
            if constexpr (std::is_same_v<Sample, K3NormalBufferSample>) out->LerpB(*mNext, u, 0);
            else out->Lerp(*mNext, u, 0);
        }
    } else {
        if (K3VertexSampleDataBase* out = K3VertexSampleDataPtr_CopySamples(r.mValue.mpData, mNext.get()))
            out->Resize(mNext->GetNumVerts());
    }
}

template class CompressedVertexKeys<K3PositionBufferSample>;
template class CompressedVertexKeys<K3NormalBufferSample>;

MetaClassDescription* CompressedVertexPositionKeys::GetMetaClassDescription() {
    return ::GetMetaClassDescription<CompressedVertexPositionKeys>();
}
void CompressedVertexPositionKeys::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, CompressedVertexPositionKeys, AnimationValueInterfaceBase);
}
MetaClassDescription* CompressedVertexNormalKeys::GetMetaClassDescription() {
    return ::GetMetaClassDescription<CompressedVertexNormalKeys>();
}
void CompressedVertexNormalKeys::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, CompressedVertexNormalKeys, AnimationValueInterfaceBase);
}
