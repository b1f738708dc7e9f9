#pragma once
// CompressedSkeletonPoseKeys: a load-only whole-skeleton track. Every key is a full pose,
// stored as a keyframe (64 bits per translation and per rotation) or as a delta on the
// key before (32 bits each), bones in groups of four. Evaluation blends two decoded keys
// and writes the used bones into a PoseRecord.
//
// Stored form (LoadKeyData): the byte count S (u32), then S bytes of pose data, read into
// S rounded up to 32 bytes of the animation's key-data block. Pose data: six float
// ranges (delta translation min/scale, delta rotation min/scale, keyframe translation
// min/scale; x, y, z and 4 reserved bytes each), B, N, F, R (u32), 16 reserved bytes, B
// bone-name Symbols, F keyframes (64 bytes per group), N - F deltas (32 bytes per group),
// N key times, R run-table entries (i32: the deltas before keyframe i). The load refuses
// data whose counts do not fit S or whose run table does not describe N keys (see
// docs/compressed-keys.md), so evaluation never reads outside it.
//
// The decoding state lives in a CompressedSkeletonPoseContext per playing controller,
// attached to it under a Symbol of this value's identity: a number taken from a process-
// wide counter at construction (also by a copy), never reused, so a context can never be
// found by another value that happens to live at the same address later.
//
// Descriptions "CompressedSkeletonPoseKeys" (base class, "mDataSize" as int) and
// "CompressedSkeletonPoseContext" (no members; pool "CompressedSkeletonPoseContext").
// Main thread only.
#include <cstdint>

#include "anim/AnimationValueInterface.h"

class Skeleton;
struct PoseRecord;

struct CompressedSkeletonPoseContext {
    CompressedSkeletonPoseContext() = default;
    CompressedSkeletonPoseContext(const CompressedSkeletonPoseContext&) = delete;
    CompressedSkeletonPoseContext& operator=(const CompressedSkeletonPoseContext&) = delete;
    ~CompressedSkeletonPoseContext();

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    static constexpr int32_t kNew = 16777215;

    int16_t* mpBoneMap = nullptr;    // four per used group: the skeleton bone, -1 unused
    uint32_t* mpGroupList = nullptr; // per used group: the pose-data index of its first bone
    float* mpPoseRing = nullptr;     // four poses of the used groups, 28 floats a group
    uint32_t mLaneCount = 0;         // 4 x used groups
    int32_t mNewestKey = kNew;       // -1 after a restart
    int32_t mRingIndex = 0;
    int32_t mKeyframeIndex = 0;
    int32_t mDeltasRemaining = 0;
    int32_t mKeyframeDataIndex = 0;
    int32_t mDeltaIndex = 0;

    uint32_t GroupCount() const { return mLaneCount / 4; }
    float* Slot(int32_t ring) { return mpPoseRing + size_t(ring & 3) * GroupCount() * 28u; }

    GE_META_CLASS("CompressedSkeletonPoseContext", 0);
};

class CompressedSkeletonPoseKeys final : public AnimationValueInterfaceBase {
public:
    CompressedSkeletonPoseKeys();
    CompressedSkeletonPoseKeys(const CompressedSkeletonPoseKeys& other);
    CompressedSkeletonPoseKeys& operator=(const CompressedSkeletonPoseKeys&) = delete;

    MetaClassDescription* GetValueType() override;
    MetaClassDescription* GetMetaClassDescription() override;
    // False (and no data) when the stream or block runs out or the data is outside the
    // format; the per-type word is not used.
    bool ReadsKeyData() const override { return true; }
    bool LoadKeyData(KeyDataLoadContext& context, uint16_t param) override;
    // result is a PoseRecord; contribution holds one weight per skeleton bone. Needs the
    // controller: the decoding state is kept there.
    void ComputeValue(void* result, PlaybackController* controller, float time, const float* contribution) override;

    // Checks pose data of size bytes: the header's counts, the run table and the sizes.
    static bool IsValidPoseData(const uint8_t* data, uint32_t size);
    // The Symbol the contexts of this value are attached under.
    Symbol ContextName() const;
    uint32_t GetKeyCount() const;
    const uint8_t* GetData() const { return mpData; }

    uint32_t mDataSize = 0;

    GE_META_CLASS("CompressedSkeletonPoseKeys", 0);

private:
    void BuildContext(CompressedSkeletonPoseContext& context, const Skeleton* skeleton, const PoseRecord& pose,
                      const float* contribution) const;
    void Restart(CompressedSkeletonPoseContext& context) const;
    void DecodeNextKey(CompressedSkeletonPoseContext& context) const;

    const uint8_t* mpData = nullptr; // in the animation's key-data block; not owned
    uint64_t mIdentity = 0;
};
