#include "anim/CompressedPackedKeys.h"

#include <algorithm>
#include <cstring>

#include "anim/AnimationMixerBase.h"
#include "anim/KeyedValueRoutines.h"
#include "anim/KeyframedValue.h"
#include "anim/KeyDataLoadContext.h"
#include "core/KeyQuantize.h"
#include "core/ComputedValueDerived.h"
#include "meta/IntrinsicTypes.h"
#include "meta/ValueTypes.h"

namespace {

constexpr uint32_t kFloatRanges = 15;
constexpr float kVectorRanges[15] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f, 5.0f, 6.0f, 8.0f, 10.0f};
constexpr float kRotationRanges[15] = {0.01f, 0.05f, 0.1f, 0.5f, 0.7f, 0.8f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f, 5.0f, 6.0f, 8.0f};
constexpr float kTransformRanges[15] = {0.01f, 0.05f, 0.1f, 0.5f, 0.7f, 0.8f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 5.5f, 7.0f, 8.5f, 10.0f};

// Keys as components and back.
Vector3 FromComponents(const float* c, Vector3*) { return {c[0], c[1], c[2]}; }
Quaternion FromComponents(const float* c, Quaternion*) { return {c[0], c[1], c[2], c[3]}; }
Transform FromComponents(const float* c, Transform*) { return {{c[0], c[1], c[2], c[3]}, {c[4], c[5], c[6]}}; }

// The first key before decoding: zero vector, identity rotation, identity transform.
template <class T> void SetIdentity(float* c) {
    std::fill(c, c + PackedKeyKind<T>::kComponents, 0.0f);
    if constexpr (!std::is_same_v<T, Vector3>) c[3] = 1.0f;
}

template <class T> constexpr bool kHasRotation = !std::is_same_v<T, Vector3>;

template <class T> const float* RangeTable() {
    if constexpr (std::is_same_v<T, Vector3>) return kVectorRanges;
    else if constexpr (std::is_same_v<T, Quaternion>) return kRotationRanges;
    else return kTransformRanges;
}

template <class T> constexpr uint32_t kHeaderBits = 14 + 3 * PackedKeyKind<T>::kComponents + 4 + 4 + 3 + 2 + 1;

} // namespace

template <class T> bool CompressedPackedKeys<T>::LoadKeyData(KeyDataLoadContext& context, uint16_t) {
    mKeyCount = 0;
    if (!context.ReadCountedBits(mValueBits) || !mTimes.Load(context) || !ReadHeader()) return false;
    // Each key is decoded once here, so playing can never meet bits outside the format.
    mValueBits.ClearOverrun();
    mbBadWidth = false;
    Restart();
    for (uint32_t i = 0; i < mKeyCount; ++i) DecodeNextKey();
    const bool good = !mValueBits.Overrun() && !mbBadWidth && mTimes.Check(mKeyCount);
    Restart();
    if (!good) mKeyCount = 0; // a refused value evaluates as empty
    return good;
}

template <class T> bool CompressedPackedKeys<T>::ReadHeader() {
    constexpr uint32_t kFields = kComponents + 6;
    if (mValueBits.GetSize() < kHeaderBits<T>) return false;
    uint8_t widths[kFields];
    widths[0] = 14;
    std::fill(widths + 1, widths + 1 + kComponents, uint8_t(3));
    const uint8_t tail[5] = {4, 4, 3, 2, 1};
    std::memcpy(widths + 1 + kComponents, tail, sizeof tail);
    uint32_t fields[kFields];
    mValueBits.ReadFields(0, fields, widths, kFields);
    mKeyCount = uint16_t(fields[0]);
    for (uint32_t i = 0; i < kComponents; ++i) mWidthFieldBits[i] = uint8_t(fields[1 + i]);
    mRangeBits = uint8_t(fields[kComponents + 1]);
    mRangeIndex = uint8_t(fields[kComponents + 2]);
    mBlockLengthBits = uint8_t(fields[kComponents + 3] + 1);
    mDefaultTangent = uint8_t(fields[kComponents + 4]);
    mbPerBlockTangent = fields[kComponents + 5] != 0;
    return true;
}

template <class T> void CompressedPackedKeys<T>::Restart() {
    mNewestKey = -1;
    mValueBits.SetPosition(kHeaderBits<T>);
    mTangentCode = mDefaultTangent;
    for (auto& key : mControl) SetIdentity<T>(key);
    for (int i = 0; i < 4; ++i) mTangentHistory = (mTangentHistory << 2) | mTangentCode;
    std::fill(std::begin(mStep), std::end(mStep), 0.0f);
    mBlockLength = 1;
    mKeysInBlock = 0;
    mRingIndex = 0;
}

template <class T> void CompressedPackedKeys<T>::ReadBlockHeader() {
    mbAccumulate = mValueBits.ReadBit();
    bool anyWidth = false;
    for (uint32_t i = 0; i < kComponents; ++i) {
        uint32_t width = mValueBits.ReadBits(mWidthFieldBits[i]);
        if (width > 31u) {
            mbBadWidth = true;
            width = 0;
        }
        mWidths[i] = uint8_t(width);
        mReciprocal[i] = width ? 1.0f / float((uint64_t(1) << width) - 1u) : 0.0f;
        anyWidth = anyWidth || width > 0;
    }
    mBlockLength = uint8_t(mValueBits.ReadBits(mBlockLengthBits));
    mBlockRange = 0.0f;
    if (anyWidth)
        mBlockRange = mRangeIndex == kFloatRanges
                          ? mValueBits.ReadFloat32()
                          : DequantizeUnit(mValueBits.ReadBits(mRangeBits), mRangeBits, RangeTable<T>()[mRangeIndex]);
    if (mbPerBlockTangent) mTangentCode = uint8_t(mValueBits.ReadBits(2));
    mKeysInBlock = 0;
}

template <class T> void CompressedPackedKeys<T>::DecodeNextKey() {
    const uint8_t previous = mRingIndex;
    mRingIndex = (mRingIndex + 1) & 3;
    float* key = mControl[mRingIndex];
    std::memcpy(key, mControl[previous], sizeof(Key));
    ++mNewestKey;
    mTangentHistory <<= 2;
    ++mKeysInBlock;
    if (mNewestKey >= int32_t(mKeyCount)) {
        mTangentHistory |= mTangentCode;
        return;
    }
    if (mKeysInBlock >= mBlockLength) ReadBlockHeader();
    uint32_t codes[kComponents];
    mValueBits.SetPosition(mValueBits.ReadFields(mValueBits.GetPosition(), codes, mWidths, kComponents));
    for (uint32_t i = 0; i < kComponents; ++i) {
        float d = 0.0f;
        if constexpr (std::is_same_v<T, Transform>) {
            // The transform works in single precision through its reciprocals.
            if (mWidths[i]) d = float(codes[i]) * (2.0f * mBlockRange) * mReciprocal[i] - mBlockRange;
        } else {
            d = DequantizeCentered(codes[i], mWidths[i], mBlockRange, true);
        }
        mStep[i] = mbAccumulate ? mStep[i] + d : d;
        key[i] += mStep[i];
    }
    if constexpr (kHasRotation<T>) {
        Quaternion q{key[0], key[1], key[2], key[3]};
        q.Normalize();
        key[0] = q.x, key[1] = q.y, key[2] = q.z, key[3] = q.w;
    }
    mTangentHistory |= mTangentCode;
    if (mNewestKey == 0) {
        for (auto& other : mControl) std::memcpy(other, key, sizeof(Key));
        for (int i = 0; i < 4; ++i) mTangentHistory = (mTangentHistory << 2) | mTangentCode;
    }
}

template <class T>
void CompressedPackedKeys<T>::ComputeValue(void* result, PlaybackController*, float time, const float* contribution) {
    if (!result) return;
    auto& out = *static_cast<ComputedValue<T>*>(result);
    const float c = contribution ? *contribution : 1.0f;
    if (HasFlags(eValueListDirty)) AnimationMixer_SortValuesIfNonNull(this);
    const bool additive = HasFlags(eValueAdditive);
    if (mKeyCount == 0) {
        // A rotation track without keys gives the identity in either slot.
        if constexpr (std::is_same_v<T, Quaternion>) {
            (additive ? out.mAdditiveValue : out.mValue) = Quaternion::Identity;
            out.mContribution = 0.0f;
        } else {
            KeyedWriteEmpty(out, additive);
        }
        return;
    }
    const KeyTimeStream::Segment segment = mTimes.Seek(time, mKeyCount);
    const int32_t s = segment.mIndex;
    if (s + 2 < mNewestKey) Restart();
    while (mNewestKey < s + 2) DecodeNextKey();
    const T p0 = FromComponents(ControlPoint(s - 1), static_cast<T*>(nullptr));
    const T p1 = FromComponents(ControlPoint(s), static_cast<T*>(nullptr));
    const T p2 = FromComponents(ControlPoint(s + 1), static_cast<T*>(nullptr));
    const T p3 = FromComponents(ControlPoint(s + 2), static_cast<T*>(nullptr));
    const float u = segment.ParameterAt(time);
    const T v = KeyedSegmentValue(int32_t(TangentMode(s)), int32_t(TangentMode(s + 1)), p0, p1, p2, p3, u);
    KeyedWriteResult(out, v, c, additive);
}

template class CompressedPackedKeys<Vector3>;
template class CompressedPackedKeys<Quaternion>;
template class CompressedPackedKeys<Transform>;

#define GE_PACKED_KEYS_META(Class)                                                                  \
    MetaClassDescription* Class::GetMetaClassDescription() { return ::GetMetaClassDescription<Class>(); } \
    void Class::BuildMetaClass(MetaClassDescription& d) { GE_META_BASE(d, Class, AnimationValueInterfaceBase); }

GE_PACKED_KEYS_META(CompressedVector3Keys2)
GE_PACKED_KEYS_META(CompressedQuaternionKeys2)
GE_PACKED_KEYS_META(CompressedTransformKeys)

#undef GE_PACKED_KEYS_META
