// Compound skeleton-pose values: what they take and refuse, coverage from the weights,
// bone indices resolved again after an addition, absolute and additive entries, and the
// deletion of the values they own.
#include <gtest/gtest.h>

#include <vector>

#include "anim/AnimationMixerBase.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/SkeletonPoseCompoundValue.h"
#include "core/ComputedValueDerived.h"
#include "support/PoseTestKit.h"

namespace {

using namespace posetest;
using V = AnimationValueInterfaceBase;

// One bone's value: translation x, full contribution times factor; additive ones write
// the additive slot too. Counts its deletions.
struct Bone final : AnimationValueInterfaceBase {
    float x = 0.0f;
    float factor = 1.0f;
    int* deleted = nullptr;
    Bone(Symbol name, float value, uint32_t flags = V::eValueHomogenous) : x(value) {
        mName = name;
        SetFlags(flags);
        SetFlagsHighByte(3);
    }
    ~Bone() override {
        if (deleted) ++*deleted;
    }
    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<Transform>(); }
    void ComputeValue(void* result, PlaybackController*, float, const float* contribution) override {
        auto& r = *static_cast<ComputedValue<Transform>*>(result);
        r.mValue = At(x);
        r.mTranslationContribution = *contribution * factor;
        r.mRotationContribution = *contribution * factor * 0.5f;
        if (HasFlags(eValueAdditive)) r.mAdditiveValue = At(-x);
    }
};

class CompoundTest : public ::testing::Test {
protected:
    void SetUp() override { StartAnimationSystem(); }
    void TearDown() override {
        for (Bone* b : mBones) delete b;
    }
    Bone* Make(int bone, float x, uint32_t flags = V::eValueHomogenous) {
        mBones.push_back(new Bone(BoneName(bone), x, flags));
        return mBones.back();
    }
    std::vector<Bone*> mBones;
};

} // namespace

TEST_F(CompoundTest, WhatItTakesAndRefuses) {
    SkeletonPoseCompoundValue compound;
    struct Case {
        const char* what;
        Bone* value;
        float weight;
        bool answer;
        int absolute;
    };
    Bone* first = Make(0, 1.0f);
    const Case cases[] = {
        {"no 0x200: refused", Make(1, 1.0f, 0), 1.0f, false, 0},
        {"the first homogenous value", first, 1.0f, true, 1},
        {"the same bone again", Make(0, 2.0f), 1.0f, true, 1},
        {"a weight of 1e-5", Make(2, 1.0f), 0.00001f, true, 1},
        {"another bone", Make(3, 1.0f), 0.5f, true, 2},
        {"null", nullptr, 1.0f, false, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compound.AddTransformValue(c.value, c.weight), c.answer) << c.what;
        EXPECT_EQ(compound.GetAbsoluteEntries().GetSize(), c.absolute) << c.what;
    }
    EXPECT_TRUE(compound.HasFlags(V::eValueHomogenous));
    EXPECT_FALSE(compound.HasFlags(V::eValueAdditive));
    EXPECT_EQ(compound.GetAbsoluteEntries()[0].mpValue, first);
    EXPECT_TRUE(compound.Contains(BoneName(3)));
    EXPECT_FALSE(compound.Contains(BoneName(2)));
    // A compound holding values without being homogenous refuses more.
    compound.ClearFlags(V::eValueHomogenous);
    EXPECT_FALSE(compound.AddTransformValue(Make(4, 1.0f), 1.0f));
    EXPECT_EQ(compound.GetAbsoluteEntries().GetSize(), 2);
    // An additive value goes to its own list and makes the compound additive.
    SkeletonPoseCompoundValue other;
    EXPECT_TRUE(other.AddTransformValue(Make(5, 1.0f, V::eValueHomogenous | V::eValueAdditive), 1.0f));
    EXPECT_EQ(other.GetAdditiveEntries().GetSize(), 1);
    EXPECT_TRUE(other.HasFlags(V::eValueAdditive));
}

TEST_F(CompoundTest, CoverageFollowsTheSumOfTheWeightsOverThePaddedBoneCount) {
    struct Case {
        int skeletonBones;
        int values;
        float weight;
        int32_t state;
    };
    for (Case c : {Case{32, 30, 1.0f, 2}, Case{30, 30, 1.0f, 2}, Case{32, 16, 2.0f, 1}, Case{32, 32, 1.0f, 1},
                   Case{32, 1, 0.000001f, 0}}) {
        auto skeleton = MakeSkeleton(c.skeletonBones);
        SkeletonPoseCompoundValue compound;
        for (int i = 0; i < c.values; ++i) {
            Bone* b = Make(i, float(i));
            b->factor = c.weight; // the value's own contribution may exceed the weight given
            compound.AddTransformValue(b, 1.0f);
        }
        PoseScope scope(skeleton.get());
        compound.ComputeValue(&scope.rec, nullptr, 0.0f, kFullWeights);
        EXPECT_EQ(scope.rec.mContributionState, c.state) << c.skeletonBones << " " << c.values << " " << c.weight;
    }
}

TEST_F(CompoundTest, WritesBonesWithTheLargerWeightAndSkipsWhatItCannotPlace) {
    auto skeleton = MakeSkeleton(4);
    SkeletonPoseCompoundValue compound;
    compound.AddTransformValue(Make(1, 5.0f), 0.5f);
    compound.AddTransformValue(Make(9, 7.0f), 1.0f); // not a bone of the skeleton
    compound.AddTransformValue(Make(2, 3.0f, V::eValueHomogenous | V::eValueAdditive), 1.0f);
    compound.AddTransformValue(Make(3, 4.0f), 1.0f);
    std::vector<float> contributions = {1.0f, 1.0f, 1.0f, 0.00001f}; // bone 3 at most 1e-5
    PoseScope scope(skeleton.get());
    compound.ComputeValue(&scope.rec, nullptr, 0.0f, contributions.data());
    const PoseRecord& r = scope.rec;
    EXPECT_EQ(r.GetBoneTransform(1).mTrans.x, 5.0f);
    EXPECT_EQ(r.mpContributions[1], 0.5f); // translation 0.5 beats rotation 0.25
    EXPECT_EQ(r.GetBoneTransform(2).mTrans.x, 3.0f);
    EXPECT_EQ(r.GetAdditiveBoneTransform(2).mTrans.x, -3.0f);
    EXPECT_EQ(r.mpContributions[3], 0.0f);
    EXPECT_EQ(r.GetBoneTransform(3).mTrans.x, 0.0f);
    EXPECT_EQ(r.mContributionState, 2);
}

TEST_F(CompoundTest, AnAdditionMakesTheNextEvaluationResolveTheBonesAgain) {
    auto skeleton = MakeSkeleton(4);
    SkeletonPoseCompoundValue compound;
    compound.AddTransformValue(Make(1, 5.0f), 1.0f);
    auto bone1At = [&] {
        PoseScope scope(skeleton.get());
        compound.ComputeValue(&scope.rec, nullptr, 0.0f, kFullWeights);
        for (uint32_t b = 0; b < 4; ++b)
            if (scope.rec.mpContributions[b] > 0.0f) return int(b);
        return -1;
    };
    EXPECT_EQ(bone1At(), 1);
    EXPECT_EQ(compound.GetResolvedSkeleton(), skeleton.get());
    // The same skeleton with its bones renamed: the cached index stays ...
    std::swap(skeleton->mEntries[1].mJointName, skeleton->mEntries[3].mJointName);
    EXPECT_EQ(bone1At(), 1);
    // ... until an addition.
    compound.AddTransformValue(Make(0, 1.0f), 0.000001f); // adds nothing: no new resolve
    EXPECT_EQ(bone1At(), 1);
    compound.AddTransformValue(Make(2, 1.0f), 0.0f);
    EXPECT_EQ(bone1At(), 1);
    compound.AddTransformValue(Make(7, 1.0f), 1.0f);
    EXPECT_EQ(compound.GetResolvedSkeleton(), nullptr);
    EXPECT_EQ(bone1At(), 3);
}

TEST_F(CompoundTest, DeletingTheCompoundDeletesItsOwnedValuesOnce) {
    int deleted = 0;
    auto* compound = new SkeletonPoseCompoundValue();
    compound->SetFlags(V::eValueOwnedByMixer);
    for (int i = 0; i < 3; ++i) {
        auto* b = new Bone(BoneName(i), 1.0f, V::eValueHomogenous | V::eValueOwnedByMixer |
                                                   (i == 2 ? V::eValueAdditive : 0u));
        b->deleted = &deleted;
        compound->AddTransformValue(b, 1.0f);
    }
    Bone* kept = Make(3, 1.0f); // not owned: the test deletes it
    kept->deleted = &deleted;
    compound->AddTransformValue(kept, 1.0f);
    AnimationValueInterfaceBase* held = compound;
    ReleaseOwnedValue(held);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(deleted, 3);
}
