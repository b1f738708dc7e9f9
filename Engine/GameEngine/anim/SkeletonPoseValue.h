#pragma once
// SkeletonPoseValue: the reflected whole-skeleton track: named bones and samples, each
// sample one Transform and one tangent mode per bone, evaluated bone by bone with the
// keyed segment rules and written into a PoseRecord. Bone indices are resolved against
// the record's skeleton and again whenever another skeleton asks.
//
// Descriptions: "SkeletonPoseValue" (base class, mBones, mSamples), "SkeletonPoseValue::
// BoneEntry" (mName, mFlags as unsigned long), "SkeletonPoseValue::Sample" (mTime,
// mRecipTimeToNextSample, stored and compared, mValues, mTangents). A read that leaves a
// sample with fewer values or tangent modes than bones fails, so evaluation never reads
// past a sample's arrays. Main thread only.
#include <cstdint>

#include "anim/AnimationValueInterface.h"
#include "core/Transform.h"
#include "meta/DCArray.h"

class Skeleton;
struct PoseRecord;

class SkeletonPoseValue final : public AnimationValueInterfaceBase {
public:
    struct BoneEntry {
        Symbol mName;
        uint32_t mFlags = 0;     // 0x200: the name is not collected
        int32_t mBoneIndex = -1; // in the resolved skeleton (not reflected)

        GE_META_CLASS("SkeletonPoseValue::BoneEntry", 0);
    };
    struct Sample {
        float mTime = 0.0f;
        // 1/(next time - this time) when that gap exceeds 1e-4, else 0; 1.0 on the last.
        float mRecipTimeToNextSample = 0.0f;
        DCArray<Transform> mValues; // one per bone entry
        DCArray<int32_t> mTangents; // one tangent mode per bone entry

        GE_META_CLASS("SkeletonPoseValue::Sample", 0);
    };

    // The bone entries' names that lack 0x200.
    void CollectNames(Set<Symbol>& names) override;
    MetaClassDescription* GetValueType() override;
    // result is a PoseRecord; contribution holds one weight per skeleton bone.
    void ComputeValue(void* result, PlaybackController* controller, float time, const float* contribution) override;
    MetaClassDescription* GetMetaClassDescription() override;

    // Every sample holds a value and a tangent mode for every bone entry.
    bool IsWellFormed() const;
    // Sets the stored reciprocals from the times.
    void UpdateReciprocals();
    // Every bone entry's index in skeleton, when it differs from the resolved one.
    void ResolveBones(Skeleton* skeleton);
    Skeleton* GetResolvedSkeleton() const { return mpResolvedSkeleton; }

    DCArray<BoneEntry> mBones;
    DCArray<Sample> mSamples;

    GE_META_CLASS("SkeletonPoseValue", 0);

private:
    // transform(e) gives bone entry e's transform for entries below count.
    template <class F> void WritePose(PoseRecord& pose, int32_t count, const float* contribution, F&& transform);

    Skeleton* mpResolvedSkeleton = nullptr;
};
