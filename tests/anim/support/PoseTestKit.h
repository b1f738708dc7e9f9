#pragma once
// Shared pieces of the skeleton-pose tests: skeletons of named bones, a pose record on the
// thread scratch for the length of a scope, and a pose value that writes given bones.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "anim/AnimationValueInterface.h"
#include "anim/SkeletonPose.h"
#include "core/ThreadScratch.h"
#include "meta/IntrinsicTypes.h"
#include "scene/Skeleton.h"

namespace posetest {

inline Symbol BoneName(int i) { return Symbol(("bone" + std::to_string(i)).c_str()); }

// Bones "bone0" ... "bone<n-1>" (from first on).
inline std::unique_ptr<Skeleton> MakeSkeleton(int n, int first = 0) {
    auto s = std::make_unique<Skeleton>();
    for (int i = 0; i < n; ++i) {
        Skeleton::Entry e;
        e.mJointName = BoneName(first + i);
        s->mEntries.PushBack(e);
    }
    return s;
}

// A record for skeleton with a value (and, when asked, an additive) buffer; the scratch
// mark goes back when the scope ends.
struct PoseScope {
    explicit PoseScope(Skeleton* skeleton, bool additive = true) {
        ThreadScratch::CreateDefault();
        mark = ThreadScratch::GetMark();
        rec.Init(skeleton);
        if (additive) EXPECT_TRUE(rec.AllocValueAndAdditive());
        else EXPECT_TRUE(rec.AllocValue());
    }
    ~PoseScope() { ThreadScratch::SetMark(mark); }
    PoseScope(const PoseScope&) = delete;
    PoseScope& operator=(const PoseScope&) = delete;

    size_t mark = 0;
    PoseRecord rec;
};

// Writes each listed bone with its contribution times factor[bone] (1 when absent); an
// additive value writes the additive part and coverage 0. passThrough >= 0 sets every
// bone's pass-through. Counts its evaluations and its deletion.
struct TestPose final : AnimationValueInterfaceBase {
    std::map<uint32_t, Transform> bones;
    std::map<uint32_t, float> factor;
    float passThrough = -1.0f;
    int evaluations = 0;
    int* deleted = nullptr;

    ~TestPose() override {
        if (deleted) ++*deleted;
    }
    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<SkeletonPose>(); }
    void ComputeValue(void* result, PlaybackController*, float, const float* contribution) override {
        ++evaluations;
        auto& pose = *static_cast<PoseRecord*>(result);
        float sum = 0.0f;
        for (const auto& [b, t] : bones) {
            const auto f = factor.find(b);
            const float c = contribution[b] * (f == factor.end() ? 1.0f : f->second);
            if (HasFlags(eValueAdditive)) {
                PoseWriteAdditive(pose, b, t, c);
            } else {
                PoseWriteAbsolute(pose, b, t, c);
                sum += c;
            }
        }
        if (passThrough >= 0.0f && pose.mpPassThrough)
            for (uint32_t b = 0; b < pose.mBoneCount; ++b) pose.mpPassThrough[b] = passThrough;
        if (HasFlags(eValueAdditive)) pose.mContributionState = 0;
        else PoseSetCoverage(pose, sum);
    }
};

inline Transform At(float x, Quaternion r = Quaternion::Identity) { return Transform{r, {x, 0.0f, 0.0f}}; }

} // namespace posetest
