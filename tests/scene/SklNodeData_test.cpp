// Joints of a skeleton instance: choosing the animation mode, blending samples from the
// cached pose, additive samples, the IK passes and what a write tells the node graph.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/EngineLastError.h"
#include "meta/DCArray.h"
#include "scene/NodeListener.h"
#include "scene/SklNodeData.h"
#include "support/MathExpect.h"

namespace {

Quaternion AboutZ(float degrees) {
    const float h = degrees * 3.14159265f / 360.0f;
    return {0.0f, 0.0f, std::sin(h), std::cos(h)};
}

struct CountingListener : NodeListener {
    int calls = 0;
    void NodeInvalidated() override { ++calls; }
};

// A bone as a skeleton instance makes it: unit scale, blending from its cache.
void MakeBone(SklNodeData& bone, const Transform& cached) {
    bone.mScale = Vector3(1.0f, 1.0f, 1.0f);
    bone.mFlags = SklNodeData::eBlendFromCache;
    bone.mCachedPose = cached;
}

TEST(SklNodeData, TheFirstModeStaysAndAConflictRecordsErrorTwo) {
    SklNodeData bone;
    bone.mNode.mLocalXform = Transform{AboutZ(30.0f), Vector3(2.0f, 4.0f, 6.0f)};
    bone.mScale = Vector3(2.0f, 2.0f, 2.0f);
    bone.mScaleRotation = AboutZ(90.0f);

    // Homogenous: the local translation taken back through the joint's own scale and
    // scale rotation: (2, 4, 6) / 2, turned back a quarter turn about z.
    ASSERT_TRUE(bone.SetHomogenousMode(true, Vector3(9.0f, 9.0f, 9.0f)));
    EXPECT_EQ(bone.mFlags, uint32_t(SklNodeData::eHomogenous));
    EXPECT_EQ(bone.mScale, Vector3(2.0f, 2.0f, 2.0f));
    ExpectNear(bone.mCachedPose.mTrans, Vector3(2.0f, -1.0f, 3.0f));
    ExpectRotation(bone.mCachedPose.mRot, AboutZ(30.0f));

    ClearEngineLastError();
    bone.mCachedPose = Transform();
    EXPECT_TRUE(bone.SetHomogenousMode(true, Vector3(1.0f, 1.0f, 1.0f))) << "the same mode again";
    EXPECT_EQ(GetEngineLastError().mCode, 0);
    EXPECT_FALSE(bone.SetHomogenousMode(false, Vector3(1.0f, 1.0f, 1.0f)));
    EXPECT_EQ(GetEngineLastError().mCode, 2);
    EXPECT_EQ(GetEngineLastError().mpText, nullptr);
    EXPECT_EQ(bone.mFlags, uint32_t(SklNodeData::eHomogenous));
    EXPECT_EQ(bone.mCachedPose, Transform()) << "a refused mode changes nothing";

    // Non-homogenous: the given scale, no scale rotation.
    SklNodeData other;
    other.mNode.mLocalXform = Transform{Quaternion::Identity, Vector3(2.0f, 4.0f, 6.0f)};
    other.mScaleRotation = AboutZ(90.0f);
    ASSERT_TRUE(other.SetHomogenousMode(false, Vector3(2.0f, 4.0f, 3.0f)));
    EXPECT_EQ(other.mFlags, uint32_t(SklNodeData::eNonHomogenous));
    EXPECT_EQ(other.mScale, Vector3(2.0f, 4.0f, 3.0f));
    EXPECT_EQ(other.mScaleRotation, Quaternion::Identity);
    EXPECT_EQ(other.mCachedPose.mTrans, Vector3(1.0f, 1.0f, 2.0f));
    ClearEngineLastError();
}

TEST(SklNodeData, AZeroScaleAxisGivesACachedTranslationOfZero) {
    // A new extra node has scale 0: a homogenous value reaching it first must not divide.
    SklNodeData extra;
    extra.mNode.mLocalXform.mTrans = Vector3(3.0f, 4.0f, 5.0f);
    ASSERT_TRUE(extra.SetHomogenousMode(true, Vector3(1.0f, 1.0f, 1.0f)));
    EXPECT_EQ(extra.mCachedPose.mTrans, Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(SklNodeData::DivideByScale(Vector3(3.0f, 4.0f, 5.0f), Vector3(0.0f, 2.0f, 0.0f)),
              Vector3(0.0f, 2.0f, 0.0f));
}

TEST(SklNodeData, SamplesBlendFromTheCache) {
    const Transform cached{AboutZ(20.0f), Vector3(1.0f, 0.0f, 0.0f)};
    const Transform sample{AboutZ(60.0f), Vector3(5.0f, 0.0f, 0.0f)};
    struct Case {
        const char* what;
        uint32_t flags;
        float wt, wr;
        Vector3 trans;
        Quaternion rot;
    };
    const Case cases[] = {
        {"weight 0 keeps the cache", SklNodeData::eBlendFromCache, 0.0f, 0.0f, {1, 0, 0}, AboutZ(20.0f)},
        {"weight 0 without the cache bit turns to the identity", 0, 0.0f, 0.0f, {1, 0, 0}, Quaternion::Identity},
        {"halfway", SklNodeData::eBlendFromCache, 0.5f, 0.5f, {3, 0, 0}, AboutZ(40.0f)},
        {"just over 0.999999 takes the sample", SklNodeData::eBlendFromCache, 1.0f, 0.9999995f, {5, 0, 0},
         AboutZ(60.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SklNodeData bone;
        MakeBone(bone, cached);
        bone.mFlags = c.flags;
        bone.ApplySample(sample, c.wt, c.wr, false);
        ExpectNear(bone.mCachedPose.mTrans, c.trans);
        ExpectRotation(bone.mCachedPose.mRot, c.rot);
        EXPECT_EQ(bone.mNode.mLocalXform, bone.mCachedPose) << "unit scale: local = cached";
    }

    // 0.999 still blends: close to the sample, not equal to it.
    SklNodeData bone;
    MakeBone(bone, cached);
    bone.ApplySample(sample, 1.0f, 0.999f, false);
    EXPECT_NE(bone.mCachedPose.mRot, sample.mRot);
    ExpectRotation(bone.mCachedPose.mRot, sample.mRot, 1e-3f);
    bone.ApplySample(sample, 1.0f, 0.9999995f, false);
    EXPECT_EQ(bone.mCachedPose.mRot, sample.mRot) << "taken unchanged";
}

TEST(SklNodeData, RepeatedHalfWeightsApproachTheSampleGeometrically) {
    SklNodeData bone;
    MakeBone(bone, Transform{Quaternion::Identity, Vector3(0.0f, 0.0f, 0.0f)});
    const Transform sample{Quaternion::Identity, Vector3(0.0f, 8.0f, 0.0f)};
    float gap = 8.0f;
    for (int frame = 0; frame < 5; ++frame) {
        bone.ApplySample(sample, 0.5f, 0.5f, false);
        gap *= 0.5f;
        EXPECT_NEAR(8.0f - bone.mCachedPose.mTrans.y, gap, 1e-5f) << "frame " << frame;
    }
}

TEST(SklNodeData, OppositeHemispheresBlendTheShortWay) {
    SklNodeData bone;
    MakeBone(bone, Transform{AboutZ(10.0f), Vector3()});
    // -q is the rotation q: halfway lies between 10 and 30 degrees, not through zero.
    bone.ApplySample(Transform{-AboutZ(30.0f), Vector3()}, 0.0f, 0.5f, false);
    ExpectRotation(bone.mCachedPose.mRot, AboutZ(20.0f));
}

TEST(SklNodeData, TheLocalTransformLeavesNormalisedSpace) {
    SklNodeData bone;
    MakeBone(bone, Transform());
    bone.mScale = Vector3(2.0f, 3.0f, 4.0f);
    bone.mScaleRotation = AboutZ(90.0f);
    bone.ApplySample(Transform{AboutZ(45.0f), Vector3(1.0f, 1.0f, 1.0f)}, 1.0f, 1.0f, false);
    EXPECT_EQ(bone.mCachedPose.mTrans, Vector3(1.0f, 1.0f, 1.0f));
    ExpectNear(bone.mNode.mLocalXform.mTrans, Vector3(-3.0f, 2.0f, 4.0f)); // (2, 3, 4) turned about z
    ExpectRotation(bone.mNode.mLocalXform.mRot, AboutZ(45.0f));
}

TEST(SklNodeData, AnAdditiveSampleComposesOnTopOfTheCachedBlend) {
    SklNodeData bone;
    MakeBone(bone, Transform());
    const Transform sample{AboutZ(90.0f), Vector3(1.0f, 0.0f, 0.0f)};
    const Transform additive{AboutZ(30.0f), Vector3(2.0f, 0.0f, 0.0f)};
    bone.ApplySampleAdditive(sample, additive, 1.0f, 1.0f, false);
    EXPECT_EQ(bone.mCachedPose, sample) << "the cache holds the blend without the additive part";
    ExpectRotation(bone.mNode.mLocalXform.mRot, AboutZ(120.0f));                 // Q . a.rot
    ExpectNear(bone.mNode.mLocalXform.mTrans, Vector3(1.0f, 2.0f, 0.0f));        // T + Q . a.trans
}

TEST(SklNodeData, TheIKPassAndTheNormalPassShareTheWork) {
    const Transform sample{AboutZ(50.0f), Vector3(4.0f, 0.0f, 0.0f)};
    struct Case {
        const char* what;
        bool ikBone, ikPass;
        bool posed, cached;
    };
    const Case cases[] = {
        {"normal bone, normal pass", false, false, true, true},
        {"normal bone, IK pass: left alone", false, true, false, false},
        {"IK bone, normal pass: posed, cache kept", true, false, true, false},
        {"IK bone, IK pass: posed and cached", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SklNodeData bone;
        MakeBone(bone, Transform());
        if (c.ikBone) bone.mFlags |= SklNodeData::eIKDriven;
        bone.ApplySample(sample, 1.0f, 1.0f, c.ikPass);
        EXPECT_EQ(bone.mNode.mLocalXform == sample, c.posed);
        EXPECT_EQ(bone.mCachedPose == sample, c.cached);
    }
}

TEST(SklNodeData, WritingAValidNodeInvalidatesItsSubtreeOnce) {
    SklNodeData bone;
    MakeBone(bone, Transform());
    Node child;
    child.AttachToParent(bone.mNode, false);
    CountingListener onBone, onChild;
    onBone.SetNode(&bone.mNode);
    onChild.SetNode(&child);
    child.GetWorldTransform();
    ASSERT_TRUE(bone.mNode.mFlags & Node::eWorldTransformValid);

    bone.ApplySample(Transform{Quaternion::Identity, Vector3(0.0f, 1.0f, 0.0f)}, 1.0f, 1.0f, false);
    EXPECT_FALSE(bone.mNode.mFlags & Node::eWorldTransformValid);
    EXPECT_FALSE(child.mFlags & Node::eWorldTransformValid);
    bone.ApplySample(Transform{Quaternion::Identity, Vector3(0.0f, 2.0f, 0.0f)}, 1.0f, 1.0f, false);
    EXPECT_EQ(onBone.calls, 1);
    EXPECT_EQ(onChild.calls, 1);
    EXPECT_EQ(child.GetWorldTransform().mTrans, Vector3(0.0f, 2.0f, 0.0f));
    child.Detach(false);
}

// Posing reads only the joint's last three cache lines; the first holds the owner header,
// the name and the links only set-up reads. A joint array must start each joint on a line
// for that split to save anything.
TEST(SklNodeData, JointsStartOnACacheLineAndAFrameReadsNothingInTheFirst) {
    DCArray<SklNodeData> joints;
    ASSERT_TRUE(joints.SetSize(5));
    for (const SklNodeData& joint : joints) EXPECT_EQ(reinterpret_cast<uintptr_t>(&joint) % 64, 0u);

    const SklNodeData& j = joints[2];
    const auto offset = [&](const void* field) {
        return size_t(static_cast<const char*>(field) - reinterpret_cast<const char*>(&j));
    };
    const struct {
        const char* name;
        size_t at;
        size_t size;
    } hot[] = {
        {"mNode.mFlags", offset(&j.mNode.mFlags), sizeof(j.mNode.mFlags)},
        {"mNode.mLocalXform", offset(&j.mNode.mLocalXform), sizeof(Transform)},
        {"mNode.mGlobalXform", offset(&j.mNode.mGlobalXform), sizeof(Transform)},
        {"mNode.mpParent", offset(&j.mNode.mpParent), sizeof(Node*)},
        {"mCachedPose", offset(&j.mCachedPose), sizeof(Transform)},
        {"mRestXform", offset(&j.mRestXform), sizeof(Transform)},
        {"mScale", offset(&j.mScale), sizeof(Vector3)},
        {"mScaleRotation", offset(&j.mScaleRotation), sizeof(Quaternion)},
        {"mFlags", offset(&j.mFlags), sizeof(j.mFlags)},
    };
    for (const auto& field : hot) {
        EXPECT_GE(field.at, SklNodeData::kFirstHotByte) << field.name;
        EXPECT_LE(field.at + field.size, sizeof(SklNodeData)) << field.name;
    }
}

} // namespace
