#pragma once
// The bit-packed compressed tracks of Vector3, Quaternion and Transform keys
// (CompressedVector3Keys2, CompressedQuaternionKeys2, CompressedTransformKeys): load-only
// values whose keys are quantised steps from key to key in blocks that carry their own
// widths, scale and tangent code, with the times in a KeyTimeStream. Evaluation decodes
// forward and keeps the last four keys; going back restarts at key 0.
//
// Stored form (LoadKeyData): the value byte count (one byte, or 255 and a 16-bit count),
// the value bits, then the key-time stream. The value bits start with a header (N in bits
// 0-13, then per component the width of its block width field, WR, the range-table index
// I (15: float ranges), WK - 1, the default tangent code and the per-block tangent flag).
// The load decodes every key once and refuses bits that end early or hold a width above
// 31, so evaluation never reads outside. Main thread only: evaluation changes the state.
#include <cstdint>

#include "anim/AnimationValueInterface.h"
#include "anim/KeyTimeStream.h"
#include "core/Quaternion.h"
#include "core/Transform.h"
#include "core/Vector.h"

// The number of float components of a key of T (a transform: rotation x, y, z, w, then
// translation x, y, z).
template <class T> struct PackedKeyKind;
template <> struct PackedKeyKind<Vector3> {
    static constexpr uint32_t kComponents = 3;
};
template <> struct PackedKeyKind<Quaternion> {
    static constexpr uint32_t kComponents = 4;
};
template <> struct PackedKeyKind<Transform> {
    static constexpr uint32_t kComponents = 7;
};

template <class T> class CompressedPackedKeys : public AnimationValueInterfaceBase {
public:
    static constexpr uint32_t kComponents = PackedKeyKind<T>::kComponents;

    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<T>(); }
    bool LoadKeyData(KeyDataLoadContext& context, uint16_t param) override;
    bool ReadsKeyData() const override { return true; }
    // Writes ComputedValue<T>; the controller is not used.
    void ComputeValue(void* result, PlaybackController* controller, float time, const float* contribution) override;

    uint16_t GetKeyCount() const { return mKeyCount; }

private:
    using Key = float[kComponents];

    bool ReadHeader();
    void Restart();
    void ReadBlockHeader();
    void DecodeNextKey();
    const float* ControlPoint(int32_t key) const { return mControl[(mRingIndex + 4 - ((mNewestKey - key) & 3)) & 3]; }
    uint32_t TangentMode(int32_t key) const { return ((mTangentHistory >> (2 * (mNewestKey - key))) & 3u) + 1u; }

    KeyTimeStream mTimes;
    KeyDataBuffer mValueBits;
    uint16_t mKeyCount = 0;
    float mControl[4][kComponents] = {};
    Key mStep = {};
    uint32_t mTangentHistory = 0;
    float mBlockRange = 0.0f;
    Key mReciprocal = {};
    int16_t mNewestKey = -1;
    // Copied from the value header at load.
    uint8_t mWidthFieldBits[kComponents] = {};
    uint8_t mBlockLengthBits = 1;
    uint8_t mRangeBits = 0;
    uint8_t mRangeIndex = 0;
    uint8_t mDefaultTangent = 0;
    bool mbPerBlockTangent = false;
    // The current block.
    bool mbAccumulate = false;
    uint8_t mWidths[kComponents] = {};
    uint8_t mBlockLength = 1;
    uint8_t mTangentCode = 0;
    uint8_t mKeysInBlock = 0;
    uint8_t mRingIndex = 0;
    bool mbBadWidth = false; // a component width above 31 was met
};

class CompressedVector3Keys2 final : public CompressedPackedKeys<Vector3> {
public:
    MetaClassDescription* GetMetaClassDescription() override;
    GE_META_CLASS("CompressedVector3Keys2", 0);
};

class CompressedQuaternionKeys2 final : public CompressedPackedKeys<Quaternion> {
public:
    MetaClassDescription* GetMetaClassDescription() override;
    GE_META_CLASS("CompressedQuaternionKeys2", 0);
};

class CompressedTransformKeys final : public CompressedPackedKeys<Transform> {
public:
    MetaClassDescription* GetMetaClassDescription() override;
    GE_META_CLASS("CompressedTransformKeys", 0);
};
