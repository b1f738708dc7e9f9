#include "anim/SkeletonPoseValue.h"

#include <algorithm>
#include <cmath>

#include "anim/AnimationMixerBase.h"
#include "anim/KeyframedValue.h"
#include "anim/SkeletonPose.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/ValueTypes.h"
#include "scene/Skeleton.h"

namespace {

int SerializeWhole(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    const int result = Meta::MetaOperation_Serialize(obj, desc, member, arg);
    auto* stream = static_cast<MetaStreamInterface*>(arg);
    // Evaluation indexes every sample's arrays by bone entry: a short one is refused here.
    if (result != eMetaOp_Fail && stream && stream->IsRead() && !static_cast<SkeletonPoseValue*>(obj)->IsWellFormed())
        return eMetaOp_Fail;
    return result;
}

Quaternion Normalised(const Quaternion& q) {
    const float len2 = Dot(q, q);
    if (len2 < 1e-20f) return Quaternion::Identity;
    return q * (1.0f / std::sqrt(len2));
}

} // namespace

void SkeletonPoseValue::BoneEntry::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, BoneEntry, mName, 0);
    GE_META_MEMBER_AS(d, BoneEntry, mFlags, MetaULong, 0);
}

void SkeletonPoseValue::Sample::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Sample, mTime, 0);
    GE_META_MEMBER(d, Sample, mRecipTimeToNextSample, 0);
    GE_META_MEMBER(d, Sample, mValues, 0);
    GE_META_MEMBER(d, Sample, mTangents, 0);
}

void SkeletonPoseValue::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, SkeletonPoseValue, AnimationValueInterfaceBase);
    GE_META_MEMBER(d, SkeletonPoseValue, mBones, 0);
    GE_META_MEMBER(d, SkeletonPoseValue, mSamples, 0);
    d.InstallOperation(MetaOperation_Serialize, &SerializeWhole);
}

MetaClassDescription* SkeletonPoseValue::GetValueType() { return ::GetMetaClassDescription<SkeletonPose>(); }

MetaClassDescription* SkeletonPoseValue::GetMetaClassDescription() {
    return ::GetMetaClassDescription<SkeletonPoseValue>();
}

void SkeletonPoseValue::CollectNames(Set<Symbol>& names) {
    for (const BoneEntry& b : mBones)
        if (!(b.mFlags & eValueHomogenous)) names.insert(b.mName);
}

bool SkeletonPoseValue::IsWellFormed() const {
    for (const Sample& s : mSamples)
        if (s.mValues.GetSize() < mBones.GetSize() || s.mTangents.GetSize() < mBones.GetSize()) return false;
    return true;
}

void SkeletonPoseValue::UpdateReciprocals() {
    const int32_t n = mSamples.GetSize();
    for (int32_t i = 0; i < n; ++i) {
        Sample& s = mSamples[i];
        if (i + 1 == n) {
            s.mRecipTimeToNextSample = 1.0f;
            continue;
        }
        const float gap = mSamples[i + 1].mTime - s.mTime;
        s.mRecipTimeToNextSample = gap > 1e-4f ? 1.0f / gap : 0.0f;
    }
}

void SkeletonPoseValue::ResolveBones(Skeleton* skeleton) {
    if (skeleton == mpResolvedSkeleton) return;
    for (BoneEntry& b : mBones) b.mBoneIndex = skeleton ? skeleton->FindEntryIndex(b.mName) : -1;
    mpResolvedSkeleton = skeleton;
}

template <class F>
void SkeletonPoseValue::WritePose(PoseRecord& pose, int32_t count, const float* contribution, F&& transform) {
    if (HasFlags(eValueListDirty)) AnimationMixer_SortValuesIfNonNull(this);
    const bool additive = HasFlags(eValueAdditive);
    float sum = 0.0f;
    const int32_t bones = std::min(count, mBones.GetSize());
    for (int32_t e = 0; e < bones; ++e) {
        const int32_t b = mBones[e].mBoneIndex;
        if (b < 0 || uint32_t(b) >= pose.mBoneCount) continue;
        Transform t = transform(e);
        t.mRot = Normalised(t.mRot);
        const float c = contribution[b];
        if (additive) {
            PoseWriteAdditive(pose, uint32_t(b), t, c);
        } else {
            PoseWriteAbsolute(pose, uint32_t(b), t, c);
            sum += c;
        }
    }
    if (additive) pose.mContributionState = 0;
    else PoseSetCoverage(pose, sum);
}

void SkeletonPoseValue::ComputeValue(void* result, PlaybackController*, float time, const float* contribution) {
    if (!result) return;
    auto& pose = *static_cast<PoseRecord*>(result);
    const int32_t n = mSamples.GetSize();
    if (n == 0 || !pose.mpValue) return;
    if (!contribution) contribution = kFullWeights;
    ResolveBones(pose.mpSkeleton);
    auto whole = [&](const Sample& s) {
        WritePose(pose, s.mValues.GetSize(), contribution, [&](int32_t e) { return s.mValues[e]; });
    };
    if (time < mSamples[0].mTime || n == 1) return whole(mSamples[0]);
    if (time >= mSamples[n - 1].mTime) return whole(mSamples[n - 1]);
    int32_t lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int32_t mid = (lo + hi) / 2;
        if (time >= mSamples[mid].mTime) lo = mid;
        else hi = mid;
    }
    const Sample& a = mSamples[lo];
    const Sample& b = mSamples[hi];
    const float u = (time - a.mTime) * a.mRecipTimeToNextSample;
    // Arrays shorter than the bones (a value built in code) end the bones early.
    int32_t count = std::min({b.mValues.GetSize(), a.mValues.GetSize(), a.mTangents.GetSize(), b.mTangents.GetSize()});
    if (lo >= 1) count = std::min(count, mSamples[lo - 1].mValues.GetSize());
    if (hi + 1 < n) count = std::min(count, mSamples[hi + 1].mValues.GetSize());
    WritePose(pose, count, contribution, [&](int32_t e) {
        const Transform& p1 = a.mValues[e];
        const Transform& p2 = b.mValues[e];
        const Transform& before = lo >= 1 ? mSamples[lo - 1].mValues[e] : p1;
        const Transform& after = hi + 1 < n ? mSamples[hi + 1].mValues[e] : p2;
        return KeyedSegmentValue<Transform>(a.mTangents[e], b.mTangents[e], before, p1, p2, after, u);
    });
}
