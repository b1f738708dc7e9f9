#pragma once
// Whole-skeleton poses. SkeletonPose is the value type of pose values and of the pose
// mixer (description "SkeletonPose": one word, created 0, copied, deleted); what they
// compute goes into a PoseRecord, whose bones live in PoseBuffers on the thread scratch.
//
// PoseBuffer layout, for n bones (a multiple of 4): per group of four bones seven lanes of
// four floats (tx, ty, tz, rx, ry, rz, rw), bone i in group i / 4, lane i mod 4; then one
// float per bone. A value buffer starts all 0 (contributions 0), an additive buffer at
// the identity with pass-through 1.0.
//
// Skeletons above kMaxPoseBones bones are refused: their records hold no bones, so no
// mix, pose write or context build reads past the shared full-weight table. Main thread
// only (the thread scratch is per thread).
#include <cstdint>

#include "core/Transform.h"
#include "meta/MetaClass.h"

class Skeleton;
struct SklNodeData;

struct SkeletonPose {
    uint32_t mWord = 0;

    GE_META_CLASS("SkeletonPose", 0);
};

// The bones a pose can hold: the length of kFullWeights.
constexpr uint32_t kMaxPoseBones = 512;

namespace PoseBuffer {

constexpr uint32_t kLanes = 7;       // tx, ty, tz, rx, ry, rz, rw
constexpr uint32_t kGroupFloats = 28; // seven lanes of four

// Floats of a buffer of n bones: the transforms and the per-bone floats.
constexpr uint32_t FloatCount(uint32_t n) { return n * kLanes + n; }
constexpr uint32_t ByteCount(uint32_t n) { return FloatCount(n) * 4u; }
// Component k (0..6) of bone i.
inline float& At(float* buffer, uint32_t i, uint32_t k) { return buffer[(i >> 2) * kGroupFloats + k * 4 + (i & 3)]; }
inline float At(const float* buffer, uint32_t i, uint32_t k) {
    return buffer[(i >> 2) * kGroupFloats + k * 4 + (i & 3)];
}
// The per-bone floats after the last group.
inline float* PerBone(float* buffer, uint32_t n) { return buffer + n * kLanes; }

// All 0.
void InitValue(float* buffer, uint32_t n);
// Identity transforms, per-bone floats 1.0.
void InitAdditive(float* buffer, uint32_t n);
// Copies the transforms (not the per-bone floats) of n bones.
void CopyTransforms(float* to, const float* from, uint32_t n);

Transform GetBone(const float* buffer, uint32_t i);
void SetBone(float* buffer, uint32_t i, const Transform& t);

} // namespace PoseBuffer

// 1 when the n floats sum to at least n - 1e-6, else 2 when above 1e-6, else 0.
int32_t PoseSummaryState(const float* values, uint32_t n);

// Rounded up to 4; 0 for a null skeleton or one above kMaxPoseBones bones.
uint32_t PoseBoneCount(const Skeleton* skeleton);

// The computed value of a SkeletonPose: the pose and what it carries per bone.
struct PoseRecord {
    float* mpValue = nullptr;             // value buffer
    float* mpAdditive = nullptr;          // additive buffer, or null
    const float* mpWeights = nullptr;     // kFullWeights after Init; the entry's weights while evaluated
    float* mpContributions = nullptr;     // the value buffer's per-bone floats
    float* mpPassThrough = nullptr;       // the additive buffer's per-bone floats, or null
    uint32_t mBoneCount = 0;              // rounded up to 4
    int32_t mContributionState = 0;       // 0 none, 1 full, 2 partial
    int32_t mPassThroughState = 1;        // 0 nothing passes, 1 everything, 2 mixed
    Skeleton* mpSkeleton = nullptr;
    // The joints the pose will be applied to (bone i to joint i, below mJointCount), or
    // null. A bone write asks for its joint's lines, so that they arrive while the rest of
    // the pose mixes rather than when it is applied. Members of a mix inherit them.
    const SklNodeData* mpJoints = nullptr;
    uint32_t mJointCount = 0;

    // No buffers, no joints, full weights, states 0 and 1. False (and no bones) for a
    // skeleton above kMaxPoseBones bones.
    bool Init(Skeleton* skeleton);
    // A zeroed value buffer from the thread scratch; false (nothing changed) when the
    // scratch cannot supply it.
    bool AllocValue();
    // One scratch block: a zeroed value buffer and, from the next 16-byte boundary, an
    // identity additive buffer. False (nothing changed) when it cannot be had.
    bool AllocValueAndAdditive();

    Transform GetBoneTransform(uint32_t i) const { return PoseBuffer::GetBone(mpValue, i); }
    void SetBoneTransform(uint32_t i, const Transform& t) { PoseBuffer::SetBone(mpValue, i, t); }
    Transform GetAdditiveBoneTransform(uint32_t i) const { return PoseBuffer::GetBone(mpAdditive, i); }
    void SetAdditiveBoneTransform(uint32_t i, const Transform& t) { PoseBuffer::SetBone(mpAdditive, i, t); }
};

// The absolute and additive writes every pose value shares (bone indices below the
// record's bone count only; the caller checks). An absolute write asks for its joint.
// Additive: translation x c, rotation slerped from the identity by c.
void PoseWriteAbsolute(PoseRecord& pose, uint32_t bone, const Transform& t, float c);
void PoseWriteAdditive(PoseRecord& pose, uint32_t bone, const Transform& t, float c);
// The coverage after absolute writes whose contributions summed to sum: 1 at the padded
// bone count, 2 above 1e-6, else unchanged.
void PoseSetCoverage(PoseRecord& pose, float sum);
