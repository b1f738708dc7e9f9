// The PathAgent script functions over the test floor in a scene seen by a camera agent, with
// agents that have the PathTo module and agents without modules.
#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <string>

#include "anim/ControllerScriptWait.h"
#include "movement/support/MovementScriptFamilies.h"
#include "movement/support/PathWorld.h"
#include "scene/support/HostileArguments.h"
#include "scene/support/SceneScriptWorldOf.h"
#include "scene/support/SelectionWorld.h"
#include "support/MathExpect.h"

namespace {

using walkfloor::At;

// "room" walks on "floor.wbox" and is seen by "room.scene_cam" at the origin; "a" and "b"
// have PathTo modules, "plain" none.
class PathAgentScriptsTest : public scenetest::SceneScriptWorldOf<scenetest::SelectionWorld> {
protected:
    void SetUp() override {
        InstallMovementModules();
        movementtest::InstallMovementScriptFamilies();
        SceneScriptWorldOf::SetUp();
        StartAnimationSystem();
        SetAgentMovers(&mMovers);
        ControllerScriptWait::Install();
        WalkBoxes floor = walkfloor::StoredFloor();
        mGame->Put("floor.wbox", scenetest::StreamBytesOf(&floor, GetMetaClassDescription<WalkBoxes>()));
        mRoom = ViewedScene("room.scene");
        mRoom->OnWalkBoxes(Handle<WalkBoxes>(ResourceAddress("floor.wbox")));
        mPather = ModuleClass("cls_pather.prop", eModuleFile_PathTo);
        mA = Make(mRoom, "a", At(0.5f, 0.5f), mPather);
        mB = Make(mRoom, "b", At(3.0f, 1.0f), mPather);
        mPlain = Make(mRoom, "plain", At(1.0f, 1.0f), StoredSet("plain.prop"));
        StartScripts();
        Run("function V(v) if v == nil then return 'nil' end "
            "return string.format('%.2f %.2f %.2f', v.x, v.y, v.z) end");
    }
    void TearDown() override {
        mPather.Clear();
        SceneScriptWorldOf::TearDown();
        SetAgentMovers(nullptr);
        WalkBoxes::SetUpdateHook(nullptr);
    }

    // One frame of step seconds: controllers, scripts, movers, then path movers.
    void Frame(float step = 0.125f) {
        mHost.mFrameTime = step;
        PlaybackController::UpdateAll(step, step);
        ScriptManager::Update();
        Mover::UpdateAll();
        Periodic::UpdateAll();
    }
    static Vector3 WorldPos(Agent* agent) { return agent->mpNode->GetWorldTransform().mTrans; }
    static Quaternion WorldRot(Agent* agent) { return agent->mpNode->GetWorldTransform().mRot; }

    MovementAgentMovers mMovers;
    Handle<PropertySet> mPather;
    Scene* mRoom = nullptr;
    Agent* mA = nullptr;
    Agent* mB = nullptr;
    Agent* mPlain = nullptr;
};

TEST_F(PathAgentScriptsTest, ToAndWaitResumesWhenTheMoveEnds) {
    const float traveled = PathTo::Get(mA)->mDistanceTraveled;
    Run("ThreadStart(function() PathAgentToAndWait('a', {x=1, y=0, z=0.5}); done = true end)");
    int frames = 0;
    for (; frames < 10 && Global("done") == "nil"; ++frames) Frame();
    EXPECT_EQ(Global("done"), "true");
    EXPECT_EQ(frames, 5) << "four steps of 0.125, then the update that ends the move";
    ExpectNear(WorldPos(mA), At(1.0f, 0.5f));
    PropertySet::ProcessPendingChanges();
    EXPECT_FLOAT_EQ(PathTo::Get(mA)->mDistanceTraveled, traveled + 0.5f);

    // A move that cannot start returns at once; so does a wait with no move under way.
    Run("ThreadStart(function() PathAgentToAndWait('a', {x=1, y=0, z=0.5}); same = true end)");
    Run("ThreadStart(function() PathAgentToAndWait('nobody', {x=1, y=0, z=0.5}); nobody = true end)");
    Run("ThreadStart(function() PathAgentWait('b'); idle = true end)");
    EXPECT_EQ(Global("same") + Global("nobody") + Global("idle"), "truetruetrue");

    // PathAgentWait binds the mover and waits for the move under way.
    EXPECT_EQ(Eval("PathAgentTo('a', {x=2.5, y=0, z=0.5}) ~= nil"), "true");
    Run("ThreadStart(function() PathAgentWait('a'); waited = true end)");
    Frame();
    EXPECT_EQ(Global("waited"), "nil");
    Run("PathAgentStop('a')");
    Frame();
    EXPECT_EQ(Global("waited"), "true");
    EXPECT_EQ(Reports("ScriptError"), 1) << "only the unknown agent";
}

TEST_F(PathAgentScriptsTest, QueriesDuringAndAfterAMove) {
    struct Row {
        const char* before; // run first ("" for nothing)
        const char* expression;
        const char* want;
    };
    const Row rows[] = {
        {"PathAgentTo('a', {x=3.5, y=0, z=0.5})", "PathAgentIsPathing('a')", "true"},
        {"", "V(PathAgentSamplePath('a', 1))", "1.50 0.00 0.50"},
        {"", "PathAgentGetPathDistanceRemaining('a')", "3"},
        {"", "PathAgentDoesPathReachDestination('a')", "true"},
        {"", "PathAgentIsBlocked('a')", "false"},
        {"WalkBoxesDisableTri('floor.wbox', 5)", "PathAgentIsBlocked('a')", "true"},
        {"WalkBoxesDisableTri('floor.wbox', 5, false); PathAgentStop('a')", "PathAgentIsPathing('a')", "false"},
        {"", "V(PathAgentSamplePath('a', 1))", "0.00 0.00 0.00"},
        {"", "PathAgentGetPathDistanceRemaining('a')", "0"},
        {"", "PathAgentDoesPathReachDestination('a')", "false"},
        {"", "PathAgentIsBlocked('a')", "false"},
        {"PathAgentTo('a', {x=6.2, y=0, z=0.2})", "PathAgentIsPathing('a')", "true"},
        {"", "PathAgentDoesPathReachDestination('a')", "false"},
        {"PathAgentSetSpeedScale('a', 2)", "PathAgentGetSpeedScale('a')", "2"},
        {"PathAgentSetSpeedScale('a', 0)", "PathAgentGetSpeedScale('a')", "2"},
        {"PathAgentSetSpeedScale('a', -1)", "PathAgentGetSpeedScale('a')", "-1"},
        {"", "PathAgentGetSpeedScale('nobody')", "0"},
        {"", "PathAgentIsPathing('nobody')", "false"},
        {"", "PathAgentGetPathDistanceRemaining('nobody')", "0"},
        {"", "V(PathAgentSamplePath('nobody', 1))", "0.00 0.00 0.00"},
        {"", "PathAgentTo('nobody', {x=1, y=0, z=1})", "nil"},
        {"", "PathAgentTo('a', {x=0.5, y=0, z=0.5})", "nil"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.before) + " / " + r.expression);
        if (*r.before) Run(r.before);
        EXPECT_EQ(Eval(r.expression), r.want);
    }
    EXPECT_EQ(Reports("ScriptError"), 5) << "each unknown agent once";
}

// A goal that is no position walks nowhere (not to the origin) and says why.
TEST_F(PathAgentScriptsTest, AGoalThatIsNoPositionIsReportedAndWalksNowhere) {
    for (const char* goal : {"'door'", "{x = 0/0, y = 0, z = 0}", "nil"}) {
        SCOPED_TRACE(goal);
        ClearReports();
        EXPECT_EQ(Eval(std::string("PathAgentTo('a', ") + goal + ")"), "nil");
        EXPECT_EQ(Eval("PathAgentIsPathing('a')"), "false");
        EXPECT_EQ(Reports("ScriptError"), 1);
    }
}

// math.huge (or any number past the float range) asks for no limit: the agent walks the whole
// path. A length that is no number is reported naming the function and changes nothing.
TEST_F(PathAgentScriptsTest, AHugeMaxPathLengthIsNoLimitAndNoNumberIsReported) {
    for (const char* huge : {"math.huge", "1e40"}) {
        SCOPED_TRACE(huge);
        Run("PathAgentSetMaxPathLength('a', 1)");
        PropertySet::ProcessPendingChanges();
        Run(std::string("PathAgentSetMaxPathLength('a', ") + huge + ")");
        PropertySet::ProcessPendingChanges();
        EXPECT_EQ(PathTo::Get(mA)->mMaxPathLength, std::numeric_limits<float>::max());
    }
    Run("PathAgentTo('a', {x=3.5, y=0, z=0.5})");
    for (int i = 0; i < 40; ++i) Frame();
    ExpectNear(WorldPos(mA), At(3.5f, 0.5f));
    EXPECT_EQ(Reports("ScriptError"), 0);
    for (const char* bad : {"0/0", "-math.huge", "'far'"}) {
        SCOPED_TRACE(bad);
        ClearReports();
        Run(std::string("PathAgentSetMaxPathLength('a', ") + bad + ")");
        PropertySet::ProcessPendingChanges();
        EXPECT_EQ(Reports("ScriptError"), 1);
        EXPECT_EQ(PathTo::Get(mA)->mMaxPathLength, std::numeric_limits<float>::max());
    }
}

TEST_F(PathAgentScriptsTest, MaxPathLengthAndWalkBoxes) {
    Run("PathAgentSetMaxPathLength('a', 1)");
    PropertySet::ProcessPendingChanges();
    Run("PathAgentTo('a', {x=3.5, y=0, z=0.5})");
    for (int i = 0; i < 20; ++i) Frame();
    ExpectNear(WorldPos(mA), At(1.5f, 0.5f));
    EXPECT_FLOAT_EQ(PathTo::Get(mA)->mMaxPathLength, 1.0f);
    EXPECT_FLOAT_EQ(PathTo::Get(mB)->mMaxPathLength, 1000.0f) << "the module file is not changed";
    // An agent without the module gets the key.
    Run("PathAgentSetMaxPathLength('plain', 2)");
    float length = 0.0f;
    EXPECT_TRUE(Props(mPlain)->GetKeyValue(Symbol("Max Path Length"), length, true));
    EXPECT_EQ(length, 2.0f);

    EXPECT_EQ(Eval("PathAgentGetWalkBoxes('nobody')"), "nil");
    Run("wb = PathAgentGetWalkBoxes('a')");
    EXPECT_EQ(Eval("wb ~= nil"), "true");
    Run("WalkBoxesDisableTri(wb, 4)");
    EXPECT_TRUE(Handle<WalkBoxes>(ResourceAddress("floor.wbox"))->mTris[4].mFlags.Test(WalkBoxes::Tri::eDisabled))
        << "the scene's walk boxes";
    // The agent's own walk boxes win once they load.
    WalkBoxes other = walkfloor::StoredFloor();
    mGame->Put("other.wbox", scenetest::StreamBytesOf(&other, GetMetaClassDescription<WalkBoxes>()));
    SetKey(mA, "Walk Animator - Walk Boxes", Handle<WalkBoxes>(ResourceAddress("other.wbox")));
    Run("WalkBoxesDisableTri(PathAgentGetWalkBoxes('a'), 3)");
    EXPECT_TRUE(Handle<WalkBoxes>(ResourceAddress("other.wbox"))->mTris[3].mFlags.Test(WalkBoxes::Tri::eDisabled));
    // A scene without walk boxes still answers its (empty) handle: nil.
    Scene* bare = ViewedScene("bare.scene");
    Make(bare, "lost", At(0, 0), mPather);
    EXPECT_EQ(Eval("PathAgentGetWalkBoxes('lost')"), "nil");
    EXPECT_EQ(Eval("PathAgentTo('lost', {x=1, y=0, z=1})"), "nil");
    EXPECT_EQ(Reports("ScriptError"), 1) << "only the unknown agent";
}

TEST_F(PathAgentScriptsTest, FacingAndPlacing) {
    const Quaternion identity;
    // Straight above: a zero direction gives the identity rotation; the node stays.
    mA->mpNode->FaceWorldPos(At(3, 3));
    Run("PathAgentFacePos('a', {x=0.5, y=5, z=0.5})");
    ExpectRotation(WorldRot(mA), identity);
    ExpectNear(WorldPos(mA), At(0.5f, 0.5f));

    // Another agent high above and to the +x side: a turn about y only.
    MoveTo(mB, Vector3(3.5f, 4.0f, 0.5f));
    Run("PathAgentFaceAgent('a', 'b')");
    const Quaternion facingX(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    ExpectRotation(WorldRot(mA), facingX, 1e-5f);
    ExpectNear(WorldPos(mA), At(0.5f, 0.5f));

    // The camera agent stands at the origin: "a" at (0.5, 0, 0.5) turns toward -x -z.
    Run("PathAgentFaceCamera('a')");
    ExpectNear(QuaternionRotateVector(Vector3(0, 0, 1), WorldRot(mA)),
               Vector3(-std::sqrt(0.5f), 0.0f, -std::sqrt(0.5f)), 1e-5f);
    // A scene without a camera: nothing turns.
    Scene* dark = MakeScene("dark.scene");
    Agent* lonely = Make(dark, "lonely", At(1, 1), mPather);
    lonely->mpNode->FaceWorldPos(At(2, 1));
    const Quaternion before = WorldRot(lonely);
    Run("PathAgentFaceCamera('lonely')");
    ExpectRotation(WorldRot(lonely), before);

    // Matching under a turned, moved parent gives the other agent's world transform.
    Agent* parent = Make(mRoom, "parent", Vector3(2, 1, 3), StoredSet("parent.prop"));
    parent->mpNode->mLocalXform.mRot.SetAxisAngle(Vector3(0, 1, 0), 1.0f);
    parent->mpNode->InvalidateWorldTransform();
    Agent* child = Make(mRoom, "child", At(0, 0), StoredSet("child.prop"));
    ASSERT_TRUE(child->mpNode->AttachToParent(*parent->mpNode, false));
    mB->mpNode->mLocalXform.mRot.SetAxisAngle(Vector3(1, 1, 0), 0.7f);
    mB->mpNode->InvalidateWorldTransform();
    Run("PathAgentMatchAgent('child', 'b')");
    ExpectNear(WorldPos(child), WorldPos(mB), 1e-5f);
    ExpectRotation(WorldRot(child), WorldRot(mB), 1e-5f);
    Run("PathAgentMatchAgent('plain', 'b')");
    ExpectNear(WorldPos(mPlain), WorldPos(mB), 1e-5f);
    EXPECT_EQ(Reports("ScriptError"), 0);
}

TEST_F(PathAgentScriptsTest, UsePosition) {
    MoveTo(mB, At(3.0f, 1.0f));
    mB->mpNode->FaceWorldPos(At(4.0f, 1.0f)); // facing +x
    Agent* plain2 = Make(mRoom, "plain2", At(2.0f, 2.0f), StoredSet("plain2.prop"));
    struct Row {
        const char* setup;
        const char* expression;
        const char* want;
    };
    const Row rows[] = {
        {"", "V(PathAgentGetUsePosition('plain', 'plain2'))", "2.00 0.00 2.00"},
        {"", "V(PathAgentGetUsePosition('a', 'b'))", "4.00 0.00 1.00"}, // radii 0.5 + 0.5 along +x
        {"", "V(PathAgentGetUsePosition('plain', 'b'))", "3.50 0.00 1.00"},
        {"zero", "V(PathAgentGetUsePosition('a', 'b'))", "4.00 0.00 1.00"},
        {"", "V(PathAgentGetUsePosition('a', 'nobody'))", "0.00 0.00 0.00"},
        {"", "V(PathAgentGetUsePosition('nobody', 'b'))", "0.00 0.00 0.00"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.setup) + " " + r.expression);
        if (std::string(r.setup) == "zero") SetKey(mB, "Use Direction", Vector3());
        EXPECT_EQ(Eval(r.expression), r.want);
    }
    (void)plain2;
    EXPECT_EQ(Reports("ScriptError"), 2) << "each unknown agent once";
}

TEST_F(PathAgentScriptsTest, HostileArgumentsRaiseNothingAndWrongTypesAreReported) {
    EXPECT_EQ(Eval(scenetest::HostileCallFailures(
                  "'PathAgentTo', 'PathAgentToAndWait', 'PathAgentWait', 'PathAgentFacePos', 'PathAgentFaceAgent', "
                  "'PathAgentFaceCamera', 'PathAgentMatchAgent', 'PathAgentIsPathing', 'PathAgentStop', "
                  "'PathAgentGetSpeedScale', 'PathAgentSetSpeedScale', 'PathAgentGetUsePosition', "
                  "'PathAgentSetMaxPathLength', 'PathAgentGetWalkBoxes', 'PathAgentDoesPathReachDestination', "
                  "'PathAgentIsBlocked', 'PathAgentGetPathDistanceRemaining', 'PathAgentSamplePath'")),
              "");
    ClearReports();
    Run("PathAgentFacePos('a', 7)");
    EXPECT_EQ(Reports("ScriptError"), 1) << "a position of the wrong type";
    ClearReports();
    Run("PathAgentFacePos('nobody', {x=1, y=0, z=1})");
    EXPECT_EQ(Reports("ScriptError"), 1) << "the unknown agent, once";
}

} // namespace
