#include "anim/SkeletonPose.h"

#include <cstring>

#include "anim/AnimationMixerBase.h"
#include "core/ThreadScratch.h"
#include "scene/Skeleton.h"
#include "scene/SklNodeData.h"

static_assert(kMaxPoseBones == sizeof(kFullWeights) / sizeof(kFullWeights[0]),
              "a pose holds as many bones as the full-weight table covers");

void SkeletonPose::BuildMetaClass(MetaClassDescription&) {}

namespace PoseBuffer {

void InitValue(float* buffer, uint32_t n) { std::memset(buffer, 0, ByteCount(n)); }

void InitAdditive(float* buffer, uint32_t n) {
    std::memset(buffer, 0, n * kLanes * 4u);
    for (uint32_t g = 0; g < n / 4; ++g)
        for (uint32_t l = 0; l < 4; ++l) buffer[g * kGroupFloats + 6 * 4 + l] = 1.0f;
    float* pass = PerBone(buffer, n);
    for (uint32_t i = 0; i < n; ++i) pass[i] = 1.0f;
}

void CopyTransforms(float* to, const float* from, uint32_t n) { std::memcpy(to, from, n * kLanes * 4u); }

Transform GetBone(const float* buffer, uint32_t i) {
    Transform t;
    t.mTrans = {At(buffer, i, 0), At(buffer, i, 1), At(buffer, i, 2)};
    t.mRot = {At(buffer, i, 3), At(buffer, i, 4), At(buffer, i, 5), At(buffer, i, 6)};
    return t;
}

void SetBone(float* buffer, uint32_t i, const Transform& t) {
    At(buffer, i, 0) = t.mTrans.x;
    At(buffer, i, 1) = t.mTrans.y;
    At(buffer, i, 2) = t.mTrans.z;
    At(buffer, i, 3) = t.mRot.x;
    At(buffer, i, 4) = t.mRot.y;
    At(buffer, i, 5) = t.mRot.z;
    At(buffer, i, 6) = t.mRot.w;
}

} // namespace PoseBuffer

int32_t PoseSummaryState(const float* values, uint32_t n) {
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i) sum += values[i];
    if (sum >= float(n) - 1e-6f) return 1;
    return sum > 1e-6f ? 2 : 0;
}

uint32_t PoseBoneCount(const Skeleton* skeleton) {
    if (!skeleton) return 0;
    const uint32_t bones = uint32_t(skeleton->mEntries.GetSize());
    if (bones > kMaxPoseBones) return 0;
    return (bones + 3u) & ~3u;
}

bool PoseRecord::Init(Skeleton* skeleton) {
    *this = PoseRecord();
    mpWeights = kFullWeights;
    mpSkeleton = skeleton;
    mBoneCount = PoseBoneCount(skeleton);
    return !skeleton || uint32_t(skeleton->mEntries.GetSize()) <= kMaxPoseBones;
}

bool PoseRecord::AllocValue() {
    auto* block = static_cast<float*>(ThreadScratch::Alloc(PoseBuffer::ByteCount(mBoneCount), 16));
    if (!block) return false;
    PoseBuffer::InitValue(block, mBoneCount);
    mpValue = block;
    mpContributions = PoseBuffer::PerBone(block, mBoneCount);
    return true;
}

bool PoseRecord::AllocValueAndAdditive() {
    // The additive buffer starts on the 16-byte boundary after the value buffer.
    const uint32_t valueBytes = (PoseBuffer::ByteCount(mBoneCount) + 15u) & ~15u;
    auto* block = static_cast<float*>(ThreadScratch::Alloc(valueBytes + PoseBuffer::ByteCount(mBoneCount), 16));
    if (!block) return false;
    float* additive = block + valueBytes / 4u;
    PoseBuffer::InitValue(block, mBoneCount);
    PoseBuffer::InitAdditive(additive, mBoneCount);
    mpValue = block;
    mpContributions = PoseBuffer::PerBone(block, mBoneCount);
    mpAdditive = additive;
    mpPassThrough = PoseBuffer::PerBone(additive, mBoneCount);
    return true;
}

void PoseWriteAbsolute(PoseRecord& pose, uint32_t bone, const Transform& t, float c) {
    if (!pose.mpValue || bone >= pose.mBoneCount) return;
    if (bone < pose.mJointCount) pose.mpJoints[bone].PrefetchPose();
    pose.SetBoneTransform(bone, t);
    pose.mpContributions[bone] = c;
}

void PoseWriteAdditive(PoseRecord& pose, uint32_t bone, const Transform& t, float c) {
    if (!pose.mpAdditive || bone >= pose.mBoneCount) return;
    Transform scaled;
    scaled.mTrans = t.mTrans * c;
    QuaternionSlerpTrig(scaled.mRot, Quaternion::Identity, t.mRot, c);
    pose.SetAdditiveBoneTransform(bone, scaled);
}

void PoseSetCoverage(PoseRecord& pose, float sum) {
    if (pose.mBoneCount == 0) return;
    if (sum >= float(pose.mBoneCount) - 1e-6f) pose.mContributionState = 1;
    else if (sum > 1e-6f) pose.mContributionState = 2;
}
