// Procedural eyes: the three values, the rotation toward the camera within its limits, the
// weights, and the identity when agent, skeleton or reference node is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "anim/AddToChore.h"
#include "anim/AnimSceneHooks.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/PlaybackController.h"
#include "anim/ProceduralEyes.h"
#include "anim/ProceduralLookAt.h"
#include "anim/SkeletonInstanceAnim.h"
#include "anim/support/LookAtTestKit.h"
#include "core/ComputedValueDerived.h"
#include "core/ThreadScratch.h"
#include "meta/support/MainSection.h"
#include "scene/Camera.h"
#include "scene/support/AgentWorld.h"
#include "support/KnightRoom.h"

namespace {

using namespace scenetest;
using PC = PlaybackController;




// The knight at the origin (its spine, the reference node, at (0, 3, 0)) and a camera agent.
class EyesWorld : public AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        ThreadScratch::CreateDefault();
        StartAnimationSystem();
        InitModulePropertyHandles(nullptr);
        SkeletonInstanceAnim::InstallHooks();
        StoredSet("module_skeleton.prop");
        Skeleton knight = animtest::TwoBones();
        mGame->Put("knight.skl", StreamBytesOf(&knight, GetMetaClassDescription<Skeleton>()));
        mRoom = MakeScene("room.scene");
        mKnight = mRoom->CreateAgent("knight", StoredSet("knight.prop", [](PropertySet& set) {
            set.AddParent(GetModulePropertyHandle(eModuleFile_Skeleton), false);
            set.SetKeyValue(Symbol("Skeleton File"), Handle<Skeleton>(ResourceAddress("knight.skl")), true);
        }), Vector3(), Quaternion(), false);
        mLens = mRoom->CreateAgent("lens", StoredSet("plain.prop"), Vector3(0, 3, 10), Quaternion(), false);
        mCamera = mLens->mpNode->GetObjData<Camera>(Symbol(), true);
        mCamera->SetAgent(mLens);
        mRoom->PushCameraLayer("base", 0);
        mRoom->PushCamera(mCamera);
        for (int i = 0; i < 3; ++i) mEyes.GetEyeValue(i).SetName(Symbol(i == 1 ? "spine" : "hip"));
        mController = new PC;
        mController->SetLength(1.0f);
        Play(mKnight);
    }
    void TearDown() override {
        mController = nullptr;
        AgentWorld::TearDown();
        PC::CollectReleased();
        animtest::RemoveSkeletonHooks();
        ShutdownModulePropertyHandles();
    }
    void Play(Agent* agent) {
        mInst = lookattest::RecordingAgentInst();
        mInst.agent = agent;
        AddToChoreContext context{&mInst, 0, nullptr, mController.get()};
        EXPECT_EQ(mEyes.AddToChore(context), 1);
    }
    void PlaceCamera(const Vector3& pos) {
        mLens->mpNode->mLocalXform.mTrans = pos;
        mLens->mpNode->InvalidateWorldTransform();
    }

    Scene* mRoom = nullptr;
    Agent* mKnight = nullptr;
    Agent* mLens = nullptr;
    Camera* mCamera = nullptr;
    ProceduralEyes mEyes;
    lookattest::RecordingAgentInst mInst;
    Ptr<PC> mController;
};

} // namespace

TEST_F(EyesWorld, ThreeValuesStoringNothingOfLengthOne) {
    MetaClassDescription* desc = GetMetaClassDescription<ProceduralEyes>();
    auto* eyes = static_cast<ProceduralEyes*>(desc->NewObject());
    ASSERT_NE(eyes, nullptr);
    EXPECT_FLOAT_EQ(eyes->mLength, 1.0f);
    ASSERT_EQ(eyes->GetNumValues(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(eyes->GetValue(i), &eyes->GetEyeValue(i));
        EXPECT_EQ(eyes->GetEyeValue(i).GetName(), Symbol()) << "no names: inert unless named";
        EXPECT_EQ(eyes->GetEyeValue(i).mbRampWeight, i < 2);
        EXPECT_EQ(eyes->GetEyeValue(i).GetValueType(), GetMetaClassDescription<Transform>());
    }
    EXPECT_EQ(StreamBytesOf(eyes, desc), StreamBytesOf(&*std::make_unique<ProceduralEyes>(), desc));
    EXPECT_TRUE(MainSectionOf(eyes, desc).empty());
    desc->DeleteObject(eyes);

    // A play hands the three over and fixes the third's weight.
    EXPECT_EQ(mInst.values.size(), 3u);
    EXPECT_FLOAT_EQ(mEyes.GetEyeValue(2).mFixedWeight, 0.1f);
}

TEST_F(EyesWorld, TheEyesTurnTowardTheCameraWithinTheirLimits) {
    struct Case {
        const char* what;
        Vector3 camera;
        float yaw, pitch;
    };
    const Case cases[] = {
        {"ahead", {0, 3, 10}, 0, 0},
        {"right", {10, 3, 1}, 40, 0},
        {"left", {-10, 3, 1}, -40, 0},
        {"behind", {1, 3, -10}, 40, 0},
        {"inside the limits", {1, 4, 10}, 5.710593f, 5.682438f},
        {"above", {0, 13, 0}, 0, 35},
        {"below", {0, -7, 0}, 0, -20},
        {"at the eye", {0, 3, 0}, 0, -20},
    };
    for (const Case& c : cases) {
        PlaceCamera(c.camera);
        const Quaternion q = mEyes.ComputeEyeRotation();
        EXPECT_FALSE(std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z) || std::isnan(q.w)) << c.what;
        float yaw = 0, pitch = 0;
        lookattest::AnglesOf(q, yaw, pitch);
        EXPECT_NEAR(yaw, c.yaw, 1e-3f) << c.what;
        EXPECT_NEAR(pitch, c.pitch, 1e-3f) << c.what;
    }
    PlaceCamera({0, 3, 10});
    EXPECT_EQ(mEyes.ComputeEyeRotation(), Quaternion()) << "straight ahead is the identity";
}

TEST_F(EyesWorld, TheRestFrameIsMeasuredAndTheNodesRotationRestored) {
    // The spine is turned 90° about Y: the rest frame ignores that turn.
    SklNodeData& spine = mKnight->mpNode->GetObjData<SkeletonInstance>(Symbol(), false)->mNodes[1];
    const Quaternion turned(0, std::sqrt(0.5f), 0, std::sqrt(0.5f));
    spine.mNode.mLocalXform.mRot = turned;
    spine.mNode.InvalidateWorldTransform();
    PlaceCamera({0, 3, 10});
    EXPECT_EQ(mEyes.ComputeEyeRotation(), Quaternion());
    EXPECT_EQ(spine.mNode.mLocalXform.mRot, turned);
    EXPECT_NEAR(QuaternionRotateVector(Vector3(0, 0, 1), spine.mNode.GetWorldTransform().mRot).x, 1.0f, 1e-5f)
        << "the world transform follows the restored rotation";
}

TEST_F(EyesWorld, WithoutACameraTheEyesTurnToTheOrigin) {
    mRoom->PopCamera(mCamera);
    ASSERT_EQ(mRoom->GetActiveCamera(), nullptr);
    mKnight->mpNode->mLocalXform.mTrans = Vector3(0, 0, -10); // the spine at (0, 3, -10)
    mKnight->mpNode->InvalidateWorldTransform();
    float yaw = 0, pitch = 0;
    lookattest::AnglesOf(mEyes.ComputeEyeRotation(), yaw, pitch);
    EXPECT_NEAR(yaw, 0, 1e-3f);
    EXPECT_NEAR(pitch, -16.69924f, 1e-3f);
}

TEST_F(EyesWorld, NoAgentSkeletonOrReferenceNodeGivesTheIdentity) {
    PlaceCamera({10, 13, 1});
    ASSERT_NE(mEyes.ComputeEyeRotation(), Quaternion());
    Play(mRoom->CreateAgent("bare", StoredSet("plain.prop"), Vector3(), Quaternion(), false));
    EXPECT_EQ(mEyes.ComputeEyeRotation(), Quaternion()) << "no skeleton";
    Play(nullptr);
    EXPECT_EQ(mEyes.ComputeEyeRotation(), Quaternion()) << "no agent";
    Play(mKnight);
    mEyes.GetEyeValue(1).SetName(Symbol("eyeball"));
    EXPECT_EQ(mEyes.ComputeEyeRotation(), Quaternion()) << "no reference node";
}

TEST_F(EyesWorld, RampedValuesFollowTenTimesTheContributionAndTheThirdATenth) {
    PlaceCamera({10, 3, 1});
    struct Case {
        float contribution;
        float ramped, fixed;
    };
    for (const Case& c : {Case{0.05f, 0.025f, 0.005f}, Case{0.1f, 0.1f, 0.01f}, Case{0.6f, 0.6f, 0.06f}}) {
        for (int i = 0; i < 3; ++i) {
            ComputedValue<Transform> r;
            r.mValue.mTrans = Vector3(7, 7, 7);
            r.mTranslationContribution = 1.0f;
            mEyes.GetEyeValue(i).ComputeValue(&r, mController.get(), 0.0f, &c.contribution);
            EXPECT_FLOAT_EQ(r.mRotationContribution, i < 2 ? c.ramped : c.fixed) << i << " at " << c.contribution;
            EXPECT_FLOAT_EQ(r.mTranslationContribution, 0.0f);
            EXPECT_EQ(r.mValue.mTrans, Vector3(7, 7, 7)) << "the translation is not written";
            EXPECT_EQ(r.mValue.mRot, mEyes.ComputeEyeRotation());
        }
    }
}

// The eyes are an Animation but no file of their own: "anm" must keep naming animations, or
// every stored reference to an animation would read back as the eyes' and be refused.
TEST(ProceduralEyesExtension, TheAnimationExtensionStillNamesAnimations) {
    MetaClassDescription* eyes = GetMetaClassDescription<ProceduralEyes>();
    MetaClassDescription* animation = GetMetaClassDescription<Animation>();
    EXPECT_EQ(eyes->GetExtension(), nullptr);
    EXPECT_EQ(MetaClassDescription::FindByExtension("anm"), animation);
    EXPECT_EQ(MetaClassDescription::FindByExtension("ANM"), animation);
}
