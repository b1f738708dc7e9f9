// The navigation camera's per-frame pass and step: what each mode aims at, dampening,
// the trigger zone, settling, activation and the camera node's reference.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/support/NavCamWorld.h"
#include "scene/Camera.h"

namespace {

using animtest::NavCamWorld;
constexpr float kPi = 3.14159265f;

class NavCamUpdate : public NavCamWorld {
protected:
    void SetUp() override {
        NavCamWorld::SetUp();
        if (HasFatalFailure()) return;
        Activate();
        SetKey(mCam, "NavCam - Target Offset", Vector3());
    }
    void SetMode(int32_t mode) { SetKey(mCam, "NavCam - Mode", NavCam::EnumMode(mode)); }
    void Target(const char* name) {
        SetKey(mCam, "NavCam - Target Agent", String(name));
    }
    // A step that dampens: nothing pending, the camera still moving.
    void DampenedStep() {
        mNav->mbResetPending = false;
        mNav->mbMoving = true;
        NavCam::UpdateAll();
    }
    static void Place(Agent* agent, const Vector3& at, const Quaternion& rot = Quaternion()) {
        agent->mpNode->mLocalXform = Transform(rot, at);
        agent->mpNode->InvalidateWorldTransform();
    }
    static Quaternion TurnY(float degrees) {
        Quaternion q;
        q.SetAxisAngle(Vector3(0, 1, 0), degrees * kPi / 180.0f);
        return q;
    }
};

TEST_F(NavCamUpdate, LockedNoneInactiveAndStoppedTime) {
    // Locked: nothing changes, the controller keeps its state.
    SetKey(mCam, "NavCam - Home Position", Vector3(10, 0, 0));
    SetMode(NavCam::eAnimation_Track);
    SetKey(mCam, "NavCam - Locked", true);
    NavCam::UpdateAll();
    EXPECT_EQ(Goal().mTrans, Vector3(0, 0, -5));
    EXPECT_FALSE(mNav->mpController->HasFlags(PlaybackController::eActive));
    SetKey(mCam, "NavCam - Locked", false);

    // eNone: the controller is stopped every frame, the values stay.
    SetMode(NavCam::eNone);
    for (int frame = 0; frame < 2; ++frame) {
        mNav->mpController->Play();
        NavCam::UpdateAll();
        EXPECT_FALSE(mNav->mpController->HasFlags(PlaybackController::eActive));
        EXPECT_EQ(Goal().mTrans, Vector3(0, 0, -5));
    }

    // Scene time scale 0: no step runs.
    SetMode(NavCam::eAnimation_Track);
    mRoom->mTimeScale = 0.0f;
    NavCam::UpdateAll();
    EXPECT_EQ(Goal().mTrans, Vector3(0, 0, -5));
    mRoom->mTimeScale = 1.0f;

    // An inactive camera: stopped and marked; its first active step jumps and brings the
    // agent up to date at once.
    mRoom->SetCamera(nullptr);
    mNav->mpController->Play();
    mNav->mbResetPending = false;
    NavCam::UpdateAll();
    EXPECT_FALSE(mNav->mpController->HasFlags(PlaybackController::eActive));
    EXPECT_TRUE(mNav->mbResetPending);
    GetNavCamServiceLog().clear();
    mMovers.lines.clear();
    Activate();
    NavCam::UpdateAll();
    EXPECT_EQ(Goal().mTrans, Vector3(10, 0, 0));
    EXPECT_TRUE(Logged("AnimationManager::ApplyNow -1 cam"));
    EXPECT_TRUE(mMovers.Logged("Update cam 0"));
    EXPECT_FALSE(mNav->mbResetPending);
}

TEST_F(NavCamUpdate, TriggerZoneAndDampening) {
    // Track mode without an animation aims at the home position with the identity turn.
    SetMode(NavCam::eAnimation_Track);
    Target("hero");
    SetKey(mCam, "NavCam - Trigger Horizontal Percentage", 0.25f);
    SetKey(mCam, "NavCam - Trigger Vertical Percentage", 0.25f);
    NavCam::UpdateAll(); // resolves the target and jumps
    SetKey(mCam, "NavCam - Home Position", Vector3(0, 0, 5));

    // Settled with the target at the centre: the step ends at the zone test.
    mNav->mbResetPending = false;
    mNav->mbMoving = false;
    NavCam::UpdateAll();
    EXPECT_EQ(Goal().mTrans, Vector3(0, 0, -5));
    // At screen x 0.2 it moves.
    Place(mHero, CameraOf(mCam)->ScreenPosToWorldPos(0.2f, 0.5f, 5.0f));
    mNav->mbMoving = false;
    NavCam::UpdateAll();
    EXPECT_NE(Goal().mTrans, Vector3(0, 0, -5));

    struct Case {
        float frameTime;
        Vector3 home;
        float z;     // of the stepped position
        bool moving; // afterwards
    } cases[] = {
        {1.0f / 60, Vector3(0, 0, 5), -5 + 10 * (5.0f / 60), true}, // t = 0.0833
        {1.0f / 60, Vector3(0, 0, -4.95f), -5 + 0.05f * (5.0f / 60), false},
        {0.5f, Vector3(0, 0, 5), 5, false}, // t clamped to 1
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.home.z + k.frameTime);
        mServices.frameTime = k.frameTime;
        SetKey(mCam, "NavCam - Home Position", k.home);
        DampenedStep();
        EXPECT_NEAR(Goal().mTrans.z, k.z, 1e-4f);
        EXPECT_EQ(mNav->mbMoving, k.moving);
    }
}

TEST_F(NavCamUpdate, GoalsByMode) {
    Target("hero");
    Agent* ref = mRoom->CreateAgent("ref", StoredSet("ref.prop"), Vector3(6, 0, 0), Quaternion(), false);
    ASSERT_TRUE(ref);
    SetKey(mCam, "NavCam - Dynamic Conversation Reference Agent", String("ref"));
    auto jump = [&] {
        mNav->mbResetPending = true;
        NavCam::UpdateAll();
    };

    // The conversation goal: 2 from the target toward the reference; at the target, the target.
    mNav->mMode = NavCam::eDynamicConversationCamera;
    jump();
    EXPECT_EQ(Goal().mTrans, Vector3(2, 0, 0));
    Place(ref, Vector3());
    jump();
    EXPECT_EQ(Goal().mTrans, Vector3(0, 0, 0));

    // The orbit: 3 along +z whatever the target's turn; relative, it turns and adds the offset.
    SetMode(NavCam::eOrbit);
    SetKey(mCam, "NavCam - Orbit Offset", Polar(3, 0, 0));
    Place(mHero, Vector3(1, 0, 0), TurnY(90));
    SetKey(mCam, "NavCam - Target Offset", Vector3(0, 0, 0.5f));
    jump();
    EXPECT_NEAR(Goal().mTrans.x, 1, 1e-5f);
    EXPECT_NEAR(Goal().mTrans.z, 3, 1e-5f);
    SetKey(mCam, "NavCam - Orbit Relative", true);
    jump();
    EXPECT_NEAR(Goal().mTrans.x, 1 + 3.5f, 1e-5f);
    EXPECT_NEAR(Goal().mTrans.z, 0, 1e-5f);
    // Dampened, the orbit still places the camera on the orbit at once.
    DampenedStep();
    EXPECT_NEAR(Goal().mTrans.x, 4.5f, 1e-5f);

    // Look-at without a target looks at the origin.
    Target("");
    SetMode(NavCam::eLookAt);
    Place(mCam, Vector3(5, 0, 0));
    jump();
    EXPECT_EQ(Goal().mTrans, Vector3(5, 0, 0));
    const Vector3 facing = QuaternionRotateVector(Vector3(0, 0, 1), Goal().mRot);
    EXPECT_NEAR(facing.x, -1, 1e-5f);
    EXPECT_NEAR(facing.z, 0, 1e-5f);
    EXPECT_EQ(mCam->mpNode->mLocalXform.mTrans, Vector3(5, 0, 0)) << "the node is left as it was";
    EXPECT_EQ(mCam->mpNode->mLocalXform.mRot, Quaternion());

    // The scene's start placement.
    mNav->mMode = NavCam::eScenePosition;
    PropertySet* scene = SceneSet(mCam);
    ASSERT_TRUE(scene);
    scene->SetKeyValue(Symbol("Scene: Start Position"), Vector3(7, 8, 9), true);
    scene->SetKeyValue(Symbol("Scene: Start Quaterion"), TurnY(30), true);
    jump();
    EXPECT_EQ(Goal().mTrans, Vector3(7, 8, 9));
    EXPECT_EQ(Goal().mRot, TurnY(30));

    // The time mode without an animation stops before writing anything.
    mNav->mbMoving = true;
    SetMode(NavCam::eAnimation_Time);
    jump();
    EXPECT_EQ(Goal().mTrans, Vector3(7, 8, 9));
    EXPECT_TRUE(mNav->mbMoving);
}

TEST_F(NavCamUpdate, SettleThresholds) {
    // Rotation: 1.5 degrees left after the step settles, more does not (t = 1/12).
    SetMode(NavCam::eLookAt);
    struct Turn {
        float degrees;
        bool moving;
    } turns[] = {{1.6f, false}, {1.7f, true}};
    for (const Turn& k : turns) {
        Place(mCam, Vector3(0, 0, -5), TurnY(k.degrees));
        DampenedStep();
        EXPECT_EQ(mNav->mbMoving, k.moving) << k.degrees;
    }

    // Field of view: 0.6 of difference after the step (t = 1).
    Place(mCam, Vector3(0, 0, -5));
    auto* fov = static_cast<SingleValue<float>*>(GetMetaClassDescription<SingleValue<float>>()->NewObject());
    fov->SetName(Symbol("Field of View"));
    auto* xform = static_cast<SingleValue<Transform>*>(GetMetaClassDescription<SingleValue<Transform>>()->NewObject());
    xform->SetName(Symbol("absoluteNode"));
    xform->mValue = Transform(Quaternion(), Vector3(0, 0, -5));
    MetaClassDescription* desc = GetMetaClassDescription<Animation>();
    auto* shot = static_cast<Animation*>(desc->NewObject());
    shot->mLength = 1.0f;
    shot->AddValue(xform);
    shot->AddValue(fov);
    Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress("shot.anm"), shot, desc);
    AnimOrChore source;
    source.SetAnimation(record.get());
    mNav->SetAnimation(source);
    SetMode(NavCam::eAnimation_Time);
    mServices.frameTime = 0.5f;
    struct Lens {
        float animated;
        bool moving;
    } lenses[] = {{60.6f, false}, {61.0f, true}};
    for (const Lens& k : lenses) {
        fov->mValue = k.animated;
        DampenedStep();
        EXPECT_EQ(mNav->mbMoving, k.moving) << k.animated;
        EXPECT_NEAR(mNav->mpFOVValue->mValue, 60 + (k.animated - 60) * 0.9f, 1e-4f);
    }
    mNav->SetAnimation(AnimOrChore());
}

TEST_F(NavCamUpdate, TheCameraNodeReferenceComesBackOnEveryExit) {
    Target("hero");
    const int32_t before = mCam->mpNode->mRefCount;
    const int32_t modes[] = {NavCam::eNone, NavCam::eLookAt, NavCam::eOrbit, NavCam::eAnimation_Track,
                             NavCam::eAnimation_Time, NavCam::eAnimation_Pos_ProceduralLookAt,
                             NavCam::eScenePosition, NavCam::eDynamicConversationCamera};
    for (int i = 0; i < 1000; ++i) {
        mNav->mMode = modes[i % 8];
        mNav->mbMoving = (i / 8) % 2 == 0;
        mNav->mbResetPending = (i / 16) % 2 == 0;
        mRoom->mTimeScale = i % 24 == 0 ? 0.0f : 1.0f;
        NavCam::UpdateAll();
        if (i % 50 == 0) mNav->Settle(true);
    }
    EXPECT_EQ(mCam->mpNode->mRefCount, before);
}

TEST_F(NavCamUpdate, WithoutItsOwnCamera) {
    // A NavCam on an agent without a Camera: GetCamera answers the target's scene camera,
    // which also gives the field-of-view base.
    Agent* bare = mRoom->CreateAgent("bare", StoredSet("bare.prop"), Vector3(0, 0, -3), Quaternion(), false);
    ASSERT_TRUE(bare);
    NavCam* nav = new NavCam();
    ASSERT_TRUE(bare->mpNode->AddObjData(nav, Symbol()));
    nav->SetAgent(bare);
    EXPECT_EQ(nav->GetCamera(), nullptr);
    // Settle without a camera only marks the reset.
    nav->mbResetPending = false;
    nav->Settle(true);
    EXPECT_TRUE(nav->mbResetPending);

    nav->mpTarget = mHero;
    EXPECT_EQ(nav->GetCamera(), CameraOf(mCam));
    nav->mbAlwaysActive = true;
    nav->mbTargetResolved = true;
    nav->Settle(true);
    EXPECT_EQ(nav->mpFOVValue->mValue, 60.0f);
}

} // namespace
