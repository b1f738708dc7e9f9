// Pose records and the skeleton-pose mixer: buffers and summary states, the one-entry
// path, groups (sign-aligned averages, coverage, layering), the stop rule of the plain and
// the additive phase, pass-through, single-bone values gathered into compounds, names,
// refused skeletons and a scratch that cannot hold a mix.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/SkeletonPoseCompoundValue.h"
#include "anim/SkeletonPoseValue.h"
#include "support/MixerTestKit.h"
#include "support/PoseTestKit.h"
#include "support/MathExpect.h"

namespace {

using namespace mixertest;
using namespace posetest;

Quaternion AboutZ(float degrees) {
    const float h = degrees * 3.14159265f / 360.0f;
    return {0.0f, 0.0f, std::sin(h), std::cos(h)};
}

class PoseMixerTest : public MixerTest {
protected:
    void SetUp() override {
        MixerTest::SetUp();
        ThreadScratch::CreateDefault();
    }
    void TearDown() override {
        mixer.reset();
        for (TestPose* v : mValues) delete v;
        MixerTest::TearDown();
    }
    TestPose* Pose(std::map<uint32_t, Transform> bones, uint32_t flags = 0) {
        auto* v = new TestPose();
        v->bones = std::move(bones);
        v->SetFlags(flags);
        mValues.push_back(v);
        return v;
    }
    void Add(PC* c, AnimationValueInterfaceBase* v, const float* weights = nullptr) {
        mixer->AddValue(c, v, weights, 1);
    }
    void Mix(PoseRecord& out, const float* weights = nullptr) { mixer->ComputeValue(&out, nullptr, 0.0f, weights); }

    std::unique_ptr<AnimationMixer<SkeletonPose>> mixer{new AnimationMixer<SkeletonPose>()};
    std::unique_ptr<Skeleton> skeleton = MakeSkeleton(4);
    std::vector<TestPose*> mValues;
};

} // namespace

TEST(PoseRecord, BuffersStartAtZeroAndAtTheIdentity) {
    auto skeleton = MakeSkeleton(5);
    PoseScope scope(skeleton.get());
    PoseRecord& r = scope.rec;
    ASSERT_EQ(r.mBoneCount, 8u); // rounded up to 4
    EXPECT_EQ(r.mpWeights, kFullWeights);
    EXPECT_EQ(r.mContributionState, 0);
    EXPECT_EQ(r.mPassThroughState, 1);
    EXPECT_EQ(r.mpContributions, r.mpValue + 8 * 7);
    EXPECT_EQ(r.mpPassThrough, r.mpAdditive + 8 * 7);
    // The additive buffer starts on the 16-byte boundary after the value buffer.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r.mpAdditive) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(r.mpAdditive) - reinterpret_cast<uint8_t*>(r.mpValue),
              ptrdiff_t(PoseBuffer::ByteCount(8)));
    for (uint32_t b = 0; b < 8; ++b) {
        const Transform v = r.GetBoneTransform(b), a = r.GetAdditiveBoneTransform(b);
        EXPECT_EQ(v.mRot.w, 0.0f);
        EXPECT_EQ(v.mTrans.x, 0.0f);
        EXPECT_EQ(r.mpContributions[b], 0.0f);
        EXPECT_EQ(a.mRot.w, 1.0f);
        EXPECT_EQ(a.mRot.x, 0.0f);
        EXPECT_EQ(r.mpPassThrough[b], 1.0f);
    }
    // Bone 5: group 1, lane 1, seven lanes of four per group.
    r.SetBoneTransform(5, Transform{{0.1f, 0.2f, 0.3f, 0.4f}, {1.0f, 2.0f, 3.0f}});
    const float* g = r.mpValue + 28;
    EXPECT_EQ(g[0 * 4 + 1], 1.0f);
    EXPECT_EQ(g[2 * 4 + 1], 3.0f);
    EXPECT_EQ(g[3 * 4 + 1], 0.1f);
    EXPECT_EQ(g[6 * 4 + 1], 0.4f);
}

TEST(PoseRecord, BoneCountsAndSummaryStates) {
    struct Case {
        int bones;
        uint32_t rounded;
    };
    for (Case c : {Case{1, 4}, Case{4, 4}, Case{30, 32}, Case{512, 512}, Case{513, 0}}) {
        auto s = MakeSkeleton(c.bones);
        PoseRecord r;
        EXPECT_EQ(r.Init(s.get()), c.bones <= 512) << c.bones;
        EXPECT_EQ(r.mBoneCount, c.rounded) << c.bones;
    }
    struct Sum {
        std::vector<float> values;
        int32_t state;
    };
    for (const Sum& s : {Sum{{1, 1, 1, 1}, 1}, Sum{{1, 1, 1, 0.5f}, 2}, Sum{{2e-6f, 0, 0, 0}, 2},
                         Sum{{1e-7f, 0, 0, 0}, 0}, Sum{{0, 0, 0, 0}, 0}})
        EXPECT_EQ(PoseSummaryState(s.values.data(), 4), s.state) << s.values[3];
}

TEST_F(PoseMixerTest, OneEntryGivesItsPoseContributionsAndPassThrough) {
    struct Case {
        float additiveMix;
        float pass;
        int32_t passState;
    };
    for (Case c : {Case{1.0f, 1.0f, 1}, Case{0.0f, 0.0f, 0}, Case{0.5f, 0.5f, 2}}) {
        mixer.reset(new AnimationMixer<SkeletonPose>());
        TestPose* v = Pose({{0, At(1.0f, AboutZ(30))}, {2, At(-2.0f)}});
        v->factor[2] = 0.5f;
        Add(Playing(0, 1.0f, c.additiveMix), v);
        PoseScope scope(skeleton.get());
        Mix(scope.rec);
        const PoseRecord& out = scope.rec;
        EXPECT_EQ(v->evaluations, 1);
        EXPECT_EQ(out.GetBoneTransform(0).mTrans.x, 1.0f);
        EXPECT_EQ(out.GetBoneTransform(0).mRot.z, AboutZ(30).z); // exactly, not renormalised
        EXPECT_EQ(out.GetBoneTransform(2).mTrans.x, -2.0f);
        EXPECT_EQ(std::vector<float>(out.mpContributions, out.mpContributions + 4),
                  (std::vector<float>{1.0f, 0.0f, 0.5f, 0.0f}));
        EXPECT_EQ(out.mContributionState, 2);
        for (uint32_t b = 0; b < 4; ++b) EXPECT_FLOAT_EQ(out.mpPassThrough[b], c.pass) << c.additiveMix;
        EXPECT_EQ(out.mPassThroughState, c.passState);
        mControllers.clear();
    }
}

TEST_F(PoseMixerTest, AGroupAveragesSignAlignedRotationsAndCoversFully) {
    // The second rotation is stored negated: aligned, the two average to 45 degrees.
    const Quaternion q2 = AboutZ(90) * -1.0f;
    Add(Playing(5), Pose({{0, At(0.0f, AboutZ(0))}, {1, At(2.0f)}, {2, At(0.0f)}, {3, At(0.0f)}}));
    Add(Playing(5), Pose({{0, At(4.0f, q2)}, {1, At(4.0f)}, {2, At(0.0f)}, {3, At(0.0f)}}));
    PoseScope scope(skeleton.get());
    Mix(scope.rec);
    ExpectRotation(scope.rec.GetBoneTransform(0).mRot, AboutZ(45));
    EXPECT_FLOAT_EQ(scope.rec.GetBoneTransform(0).mTrans.x, 2.0f);
    EXPECT_FLOAT_EQ(scope.rec.GetBoneTransform(1).mTrans.x, 3.0f);
    EXPECT_EQ(scope.rec.mContributionState, 1);
    for (uint32_t b = 0; b < 4; ++b) EXPECT_EQ(scope.rec.mpContributions[b], 1.0f);
}

TEST_F(PoseMixerTest, AFullPlainGroupStopsTheWalkAndAPartialOneLeavesBonesBelow) {
    const std::map<uint32_t, Transform> all{{0, At(1.0f)}, {1, At(1.0f)}, {2, At(1.0f)}, {3, At(1.0f)}};
    TestPose* top = Pose(all);
    TestPose* below = Pose({{0, At(9.0f)}, {1, At(9.0f)}, {2, At(9.0f)}, {3, At(9.0f)}});
    Add(Playing(10), top);
    Add(Playing(5), below);
    {
        PoseScope scope(skeleton.get());
        Mix(scope.rec);
        EXPECT_EQ(below->evaluations, 0);
        EXPECT_EQ(scope.rec.GetBoneTransform(3).mTrans.x, 1.0f);
    }
    // Contributing 0 on bones 2 and 3, the top group leaves them to the group below; bone 1
    // at 0.5 is half way.
    top->factor = {{1, 0.5f}, {2, 0.0f}, {3, 0.0f}};
    PoseScope scope(skeleton.get());
    Mix(scope.rec);
    EXPECT_EQ(below->evaluations, 1);
    EXPECT_FLOAT_EQ(scope.rec.GetBoneTransform(0).mTrans.x, 1.0f);
    EXPECT_FLOAT_EQ(scope.rec.GetBoneTransform(1).mTrans.x, 5.0f);
    EXPECT_FLOAT_EQ(scope.rec.GetBoneTransform(2).mTrans.x, 9.0f);
    EXPECT_FLOAT_EQ(scope.rec.GetBoneTransform(3).mTrans.x, 9.0f);
    EXPECT_EQ(scope.rec.mContributionState, 1);
}

// A partial group of two members at 0.25 and 0.75 over a full base. Per bone, the group is
// its members' contribution-weighted average, laid over the base by its largest member
// contribution (the base makes the total 1). Worked by hand:
//   bone 0: (2 x 0.25 + 6 x 0.75) = 5 over 10 by 0.75 -> 6.25; the rotation sum
//           0.25 (0, 0, 0, 1) + 0.75 (0, 0, 0.7071, 0.7071) = (0, 0, 0.5303, 0.7803), over the
//           identity by 0.75 -> (0, 0, 0.3977, 0.8352), normalised (0, 0, 0.42994, 0.90286)
//   bone 1: only the first member: 4 over 10 by 0.25 -> 8.5
//   bone 2: neither member: the base's 10
//   bone 3: (0 x 0.25 + 8 x 0.75) = 6 over 10 by 0.75 -> 7
TEST_F(PoseMixerTest, AnUnequalGroupOverAFullBaseBlendsByItsLargestContribution) {
    TestPose* light = Pose({{0, At(2.0f)}, {1, At(4.0f)}, {3, At(0.0f)}});
    TestPose* heavy = Pose({{0, At(6.0f, AboutZ(90))}, {3, At(8.0f)}});
    TestPose* base = Pose({{0, At(10.0f)}, {1, At(10.0f)}, {2, At(10.0f)}, {3, At(10.0f)}});
    Add(Playing(10, 0.25f), light);
    Add(Playing(10, 0.75f), heavy);
    Add(Playing(5), base);
    PoseScope scope(skeleton.get());
    Mix(scope.rec);
    EXPECT_EQ(base->evaluations, 1);
    const float want[] = {6.25f, 8.5f, 10.0f, 7.0f};
    for (uint32_t b = 0; b < 4; ++b) {
        EXPECT_FLOAT_EQ(scope.rec.GetBoneTransform(b).mTrans.x, want[b]) << "bone " << b;
        EXPECT_EQ(scope.rec.mpContributions[b], 1.0f) << "bone " << b;
    }
    const Quaternion r = scope.rec.GetBoneTransform(0).mRot;
    EXPECT_NEAR(r.x, 0.0f, 1e-6f);
    EXPECT_NEAR(r.y, 0.0f, 1e-6f);
    EXPECT_NEAR(r.z, 0.42994295f, 1e-5f);
    EXPECT_NEAR(r.w, 0.90285606f, 1e-5f);
    for (uint32_t b = 1; b < 4; ++b) ExpectRotation(scope.rec.GetBoneTransform(b).mRot, Quaternion::Identity);
    EXPECT_EQ(scope.rec.mContributionState, 1);
}

TEST_F(PoseMixerTest, InTheAdditivePhaseTheWalkGoesOnWhileAdditivePartsCanPass) {
    // An additive entry and a full entry share the top priority; what passes below them
    // is the additive entry's pass-through, set by its controller's additive mix.
    struct Case {
        float additiveMix;
        int belowEvaluations;
        float pass;
    };
    for (Case c : {Case{1.0f, 1, 1.0f}, Case{0.0f, 0, 0.0f}}) {
        mixer.reset(new AnimationMixer<SkeletonPose>());
        TestPose* additive = Pose({{0, At(0.5f)}}, AnimationValueInterfaceBase::eValueAdditive);
        TestPose* full = Pose({{0, At(1.0f)}, {1, At(1.0f)}, {2, At(1.0f)}, {3, At(1.0f)}});
        TestPose* below = Pose({{0, At(9.0f)}});
        Add(Playing(10, 1.0f, c.additiveMix), additive);
        Add(Playing(10), full);
        Add(Playing(5), below);
        PoseScope scope(skeleton.get());
        Mix(scope.rec);
        EXPECT_EQ(below->evaluations, c.belowEvaluations) << c.additiveMix;
        EXPECT_EQ(scope.rec.GetBoneTransform(0).mTrans.x, 1.0f);
        EXPECT_FLOAT_EQ(scope.rec.GetAdditiveBoneTransform(0).mTrans.x, 0.5f);
        EXPECT_FLOAT_EQ(scope.rec.mpPassThrough[0], c.pass);
        mControllers.clear();
    }
}

TEST_F(PoseMixerTest, LaterAdditiveEntriesComposeScaledByWhatPassesFromAbove) {
    // Priority 10 lets half through (additive mix 0.5); the additive pose at 5 is scaled by it.
    Add(Playing(10, 1.0f, 0.5f), Pose({{0, At(1.0f)}}, AnimationValueInterfaceBase::eValueAdditive));
    Add(Playing(5), Pose({{0, At(2.0f, AboutZ(90))}}, AnimationValueInterfaceBase::eValueAdditive));
    PoseScope scope(skeleton.get());
    Mix(scope.rec);
    const Transform a = scope.rec.GetAdditiveBoneTransform(0);
    // 1 + (half of 2), the rotation brought half way from the identity (nlerp).
    EXPECT_FLOAT_EQ(a.mTrans.x, 2.0f);
    ExpectRotation(a.mRot, AboutZ(45));
    // Q x R: 1 (second entry, full mix) x 0.5 (first).
    EXPECT_FLOAT_EQ(scope.rec.mpPassThrough[0], 0.5f);
    EXPECT_EQ(scope.rec.mContributionState, 0);
}

TEST_F(PoseMixerTest, TransformValuesGatherIntoOneCompoundPerControllerAndAdditiveFlag) {
    PC* c = Playing();
    auto bone = [](int i, uint32_t flags) {
        auto* v = new TestTransform();
        v->mName = BoneName(i);
        v->SetFlags(flags | AnimationValueInterfaceBase::eValueHomogenous | AnimationValueInterfaceBase::eValueOwnedByMixer);
        v->SetFlagsHighByte(3);
        return v;
    };
    mixer->mName = Symbol("SkeletonPose");
    const float half = 0.5f;
    Add(c, bone(0, 0), &half);
    Add(c, bone(1, 0)); // null weights: 1.0
    Add(c, bone(2, AnimationValueInterfaceBase::eValueAdditive));
    mixer->SortValues();
    ASSERT_EQ(mixer->GetActiveValues().GetCount(), 2);
    std::vector<SkeletonPoseCompoundValue*> compounds;
    for (AnimationMixerValueInfo* r = mixer->GetActiveValues().GetHead(); r; r = AnimationMixerValueList::Next(r)) {
        auto* compound = dynamic_cast<SkeletonPoseCompoundValue*>(r->mpValue);
        ASSERT_NE(compound, nullptr);
        EXPECT_EQ(r->mpContribution, kFullWeights);
        EXPECT_EQ(compound->mName, Symbol("SkeletonPose"));
        EXPECT_EQ(compound->GetFlagsHighByte(), 8u);
        EXPECT_TRUE(compound->HasFlags(AnimationValueInterfaceBase::eValueOwnedByMixer));
        compounds.push_back(compound);
    }
    SkeletonPoseCompoundValue* plain = compounds[0]->HasFlags(AnimationValueInterfaceBase::eValueAdditive) ? compounds[1]
                                                                                                            : compounds[0];
    ASSERT_EQ(plain->GetAbsoluteEntries().GetSize(), 2);
    EXPECT_EQ(plain->GetAbsoluteEntries()[0].mWeight, 0.5f);
    EXPECT_EQ(plain->GetAbsoluteEntries()[1].mWeight, 1.0f);
    // The mixer owns its compounds, and they own the bone values: the reset frees them all
    // (the sanitizer build sees a leak or a double free).
}

TEST_F(PoseMixerTest, NamesComeFromTheContainedValuesNotFromTheMixer) {
    SkeletonPoseValue pose;
    pose.mBones.PushBack({Symbol("arm"), 0, -1});
    pose.mBones.PushBack({Symbol("leg"), AnimationValueInterfaceBase::eValueHomogenous, -1});
    auto* bone = new TestTransform();
    bone->mName = Symbol("hand");
    bone->SetFlags(AnimationValueInterfaceBase::eValueHomogenous | AnimationValueInterfaceBase::eValueOwnedByMixer);
    mixer->mName = Symbol("lipsync"); // a mixer added as a class-8 value
    PC* c = Playing();
    Add(c, &pose);
    Add(Playing(), bone); // becomes a compound
    Set<Symbol> names;
    mixer->CollectNames(names);
    EXPECT_EQ(std::vector<Symbol>(names.begin(), names.end()), std::vector<Symbol>{Symbol("arm")});
    mixer->SortValues(); // both lists are asked: now every entry is active
    names.clear();
    mixer->CollectNames(names);
    EXPECT_EQ(std::vector<Symbol>(names.begin(), names.end()), std::vector<Symbol>{Symbol("arm")});
    mixer.reset(); // before the pose value it holds goes
}

TEST_F(PoseMixerTest, RefusedSkeletonsAndAFullScratchLeaveTheRecordUnchanged) {
    Add(Playing(5), Pose({{0, At(1.0f)}}));
    Add(Playing(4), Pose({{0, At(2.0f)}}));
    // Above 512 bones a record holds no bones: nothing reads past the full weights.
    auto big = MakeSkeleton(600);
    PoseRecord none;
    EXPECT_FALSE(none.Init(big.get()));
    Mix(none);
    EXPECT_EQ(mValues[0]->evaluations, 0);
    // A locked scratch cannot hold the mix's buffers.
    PoseScope scope(skeleton.get());
    ThreadScratch::Lock();
    Mix(scope.rec);
    ThreadScratch::Unlock();
    EXPECT_EQ(mValues[0]->evaluations, 0);
    EXPECT_EQ(scope.rec.mContributionState, 0);
    EXPECT_EQ(scope.rec.GetBoneTransform(0).mTrans.x, 0.0f);
    EXPECT_EQ(scope.rec.mpContributions[0], 0.0f);
    Mix(scope.rec);
    EXPECT_EQ(scope.rec.GetBoneTransform(0).mTrans.x, 1.0f);
}
