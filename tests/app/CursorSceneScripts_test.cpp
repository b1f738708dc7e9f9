// The cursor, ray and input functions over a real scene: selectable agents, a camera bound
// to an agent, the window's picking and cursor 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "app/Cursor.h"
#include "app/GameWindow.h"
#include "app/InputMapper.h"
#include "app/InputMapperScriptHooks.h"
#include "app/ModuleHooks.h"
#include "app/ScriptFamilyTable.h"
#include "app/SelectionPicking.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceDirectory.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/Selectable.h"
#include "scene/SelectionModules.h"
#include "script/support/ScriptCacheFixture.h"
#include "scene/support/SceneRecord.h"

namespace {

const bool kFamilyTableInstalled = (InstallScriptFamilyTable(), true);

const float kHalf = std::sqrt(0.5f);

// A 640 x 360 render area seen by a camera bound to the agent "eye" at the origin looking
// along +z (vertical field of view 45 degrees), the selection modules, cursor 0 and a
// window without a system window.
class CursorSceneScriptsTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(kFamilyTableInstalled);
        ScriptCacheFixture::SetUp();
        GameWindow::ResetForTest();
        mWindow = std::make_unique<GameWindow>();
        GameWindow::SetClientSize(640, 360);
        Cursor::Initialise();
        InstallCameraHost();
        InstallSelectionPicking();
        InitModulePropertyHandles(nullptr);
        InstallSelectionModules();
        Ptr<ResourceConcreteLocation> folder =
            ResourceConcreteLocation_Directory::FindOrCreate(Symbol("Scripts"), String(mScripts), false);
        ASSERT_TRUE(RegisterSelectableModuleDefaults(folder));
        ResourceDirectory::RefreshAll();

        mRoomHandle = scenetest::SceneOfNewRecord(mCache, "room.scene");
        mRoom = mRoomHandle.GetObject();
        mRoom->EnterSceneList();

        HandleObjectInfo* boxRecord = nullptr;
        MakeSet("cls_box.prop", &boxRecord)->AddParent(GetModulePropertyHandle(eModuleFile_Selectable), false);
        mBoxClass = Handle<PropertySet>(boxRecord);

        mEye = Make("eye", Handle<PropertySet>(), Vector3());
        mLens.SetAgent(mEye);
        mLens.mHFOV = 60.0f; // 45 degrees vertically
        mLens.mNearClip = 0.01f;
        mLens.mFarClip = 200.0f;
        mRoom->SetActiveCamera(&mLens);
    }
    void TearDown() override {
        mRoom->SetActiveCamera(nullptr);
        mLens.SetAgent(nullptr);
        mRoom->DestroyAgents();
        mRoom->LeaveSceneList();
        mRoomHandle.Clear();
        mBoxClass.Clear();
        UninstallSelectionModules();
        ShutdownModulePropertyHandles();
        GameWindow::SetAgentPicker(nullptr);
        GameWindow::SetLogicalPicking(GameWindow::LogicalPicking());
        SetCameraHost(nullptr);
        InputMapper::DeactivateAll();
        InputMapper::ClearEventQueue();
        InputMapper::SetInputEnabled(false);
        Cursor::DestroyAll();
        mWindow.reset();
        GameWindow::ResetForTest();
        ScriptCacheFixture::TearDown();
    }

    Agent* Make(const char* name, const Handle<PropertySet>& cls, const Vector3& at) {
        return mRoom->CreateAgent(name, cls, at, Quaternion(), false);
    }
    // A game-selectable agent whose box spans -1..1 about its origin.
    Agent* Box(const char* name, const Vector3& at) {
        Agent* agent = Make(name, mBoxClass, at);
        Selectable* s = Selectable::Get(agent);
        EXPECT_TRUE(s);
        if (s) s->mBoundingBox = BoundingBox(Vector3(-1, -1, -1), Vector3(1, 1, 1));
        return agent;
    }
    // Through the agent's key, so the selectable list puts it behind the game-selectable ones.
    static void NotGameSelectable(Agent* agent) {
        agent->mhAgentProps.GetObject()->SetKeyValue(Symbol("Game Selectable"), false, true);
        PropertySet::ProcessPendingChanges();
        EXPECT_FALSE(Selectable::Get(agent)->mbGameSelectable);
    }
    static void Place(Agent* agent, const Vector3& at, const Quaternion& rot = Quaternion()) {
        agent->mpNode->mLocalXform.mTrans = at;
        agent->mpNode->mLocalXform.mRot = rot;
        agent->mpNode->InvalidateWorldTransform();
    }
    static void CursorAt(int32_t renderX, int32_t renderY) { Cursor::GetFirst()->SetPosition(renderX, renderY); }
    // A vector result's fields, or NaNs when the call gives no table.
    Vector3 VectorOf(const std::string& call) {
        Vector3 v(NAN, NAN, NAN);
        const std::string text =
            Eval("(function(v) return type(v) == 'table' and v.x .. ' ' .. v.y .. ' ' .. v.z or 'none' end)(" + call + ")");
        std::sscanf(text.c_str(), "%f %f %f", &v.x, &v.y, &v.z);
        return v;
    }
    static void ExpectNear(const Vector3& got, const Vector3& want, float tolerance = 1e-4f) {
        EXPECT_NEAR(got.x, want.x, tolerance);
        EXPECT_NEAR(got.y, want.y, tolerance);
        EXPECT_NEAR(got.z, want.z, tolerance);
    }

    std::unique_ptr<GameWindow> mWindow;
    Scene* mRoom = nullptr;
    Handle<Scene> mRoomHandle;
    Handle<PropertySet> mBoxClass;
    Agent* mEye = nullptr;
    Camera mLens;
};

TEST_F(CursorSceneScriptsTest, CursorGetAgentAnswersTheGameSelectableAgentUnderCursorZero) {
    Box("door", Vector3(0, 0, 10));
    NotGameSelectable(Box("sign", Vector3(0, 0, 5))); // in front of the door
    CursorAt(320, 180);
    ASSERT_EQ(GameWindow::PickAgentAtLogical(Vector2(0.5f, 0.5f), true), Agent::FindByName(Symbol("door")));
    // No script has seen the door yet: its script object is made for the answer.
    EXPECT_EQ(Eval("AgentGetName(CursorGetAgent())"), "door");
    EXPECT_EQ(Eval("CursorGetAgent() == AgentFind('door')"), "true");
    EXPECT_EQ(Eval("CursorGetAgent(0) == AgentFind('door')"), "true");
    EXPECT_EQ(Eval("CursorGetAgent(1)"), "nil") << "no such cursor";
    CursorAt(5, 5);
    EXPECT_EQ(Eval("CursorGetAgent()"), "nil");
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(CursorSceneScriptsTest, CursorGetPointOnAgentFollowsTheRayIntoTheGameSelectableBox) {
    Box("door", Vector3(0, 0, 10));
    NotGameSelectable(Box("sign", Vector3(0, 0, 20)));
    Make("plain", Handle<PropertySet>(), Vector3(0, 0, 30));
    CursorAt(320, 180);
    ExpectNear(VectorOf("CursorGetPointOnAgent('door')"), Vector3(0, 0, 9));
    ExpectNear(VectorOf("CursorGetPointOnAgent(AgentFind('door'))"), Vector3(0, 0, 9));
    for (const char* call : {"CursorGetPointOnAgent('sign')", "CursorGetPointOnAgent('plain')"}) {
        SCOPED_TRACE(call);
        ExpectNear(VectorOf(call), Vector3(), 0.0f);
    }
    // The camera inside the box answers its own position.
    Place(mEye, Vector3(0.5f, 0, 10));
    ExpectNear(VectorOf("CursorGetPointOnAgent('door')"), Vector3(0.5f, 0, 10));
    // Beside the box the ray misses.
    Place(mEye, Vector3(5, 0, 0));
    ExpectNear(VectorOf("CursorGetPointOnAgent('door')"), Vector3(), 0.0f);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(CursorSceneScriptsTest, ALetterboxedCursorMeetsTheBoxOnTheRayOfCursorGet3DDirection) {
    Box("door", Vector3(0, 0, 10));
    GameWindow::SetFixedAspect(true);
    GameWindow::SetClientSize(1000, 500); // render 888 x 500 at (56, 0)
    ASSERT_EQ(GameWindow::GetRenderOffset().x, 56);
    // 20 pixels right of the render centre (window pixel 520): inside the box at depth 9.
    // Read as a window pixel (76 right of centre) it would pass beside.
    CursorAt(464, 260);
    ASSERT_EQ(Cursor::GetFirst()->GetX(), 520);
    const Vector3 dir = VectorOf("CursorGet3DDirection()");
    const Vector3 origin = VectorOf("CursorGet3DOrigin()");
    ExpectNear(origin, Vector3());
    EXPECT_LT(dir.x, 0.0f) << "right of centre is the camera's -x";
    const Vector3 hit = VectorOf("CursorGetPointOnAgent('door')");
    EXPECT_NEAR(hit.z, 9.0f, 1e-4f);
    EXPECT_NEAR(hit.x, dir.x / dir.z * 9.0f, 1e-4f);
    EXPECT_NEAR(hit.y, dir.y / dir.z * 9.0f, 1e-4f);
    EXPECT_LT(hit.x, 0.0f);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(CursorSceneScriptsTest, OriginAndDirectionsComeFromTheActiveCameraOfTheScene) {
    const Quaternion quarterY(0, kHalf, 0, kHalf); // +z turns to +x
    Place(mEye, Vector3(1, 2, 3), quarterY);
    for (const char* call : {"CursorGet3DOrigin()", "CursorGet3DOrigin('room')", "CursorGet3DOrigin(AgentFind('eye'))"}) {
        SCOPED_TRACE(call);
        ExpectNear(VectorOf(call), Vector3(1, 2, 3));
    }
    ExpectNear(VectorOf("ScreenPosToWorldDir({x = 0.5, y = 0.5})"), Vector3(1, 0, 0));
    ExpectNear(VectorOf("ScreenPosToWorldDir({x = 0.5, y = 0.5}, 'room')"), Vector3(1, 0, 0));
    // The top edge, 22.5 degrees up; past the edge is clamped to it.
    const float up = std::sin(22.5f * float(M_PI) / 180.0f), ahead = std::cos(22.5f * float(M_PI) / 180.0f);
    ExpectNear(VectorOf("ScreenPosToWorldDir({x = 0.5, y = 0})"), Vector3(ahead, up, 0));
    ExpectNear(VectorOf("ScreenPosToWorldDir({x = 0.5, y = -3})"), Vector3(ahead, up, 0));
    CursorAt(320, 0);
    ExpectNear(VectorOf("CursorGet3DDirection()"), Vector3(ahead, up, 0));
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(CursorSceneScriptsTest, AQueuedEventCarriesItsAgentAndTheAgentsName) {
    InstallInputMapperScriptHooks();
    MakeRecord("m.imap", GetMetaClassDescription<InputMapper>());
    Box("door", Vector3(0, 0, 10));
    InputMapper::SetInputEnabled(true);
    ASSERT_TRUE(Run(R"(
        function OnScripted(e) got = e end
        InputMapperAddEvent('qmcache:m.imap', 1026, 1, 'OnScripted')
        InputMapperActivate('qmcache:m.imap'))"));
    InputMapper::Update();

    // By name, before any script has the door's object: it is made for the event.
    ASSERT_TRUE(Run("InputMapperQueueEvent(1026, 1, 'door')"));
    InputMapper::Update();
    EXPECT_EQ(Eval("got.agentName"), "door");
    EXPECT_EQ(Eval("AgentGetName(got.agent)"), "door");
    EXPECT_EQ(Eval("got.agent == AgentFind('door')"), "true");

    ASSERT_TRUE(Run("got = nil InputMapperQueueEvent(1026, 1, AgentFind('door'), 3)"));
    InputMapper::Update();
    EXPECT_EQ(Eval("got.agent == AgentFind('door') and got.agentName"), "door");
    EXPECT_EQ(Eval("got.controller"), "4");
    EXPECT_EQ(Errors(), 0u);
}

} // namespace
