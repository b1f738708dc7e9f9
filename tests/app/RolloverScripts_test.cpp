// The Rollovers family and the window's picking over real selectables: the cursors'
// callback names, the rollover text, colours and mesh, and rolling on again after a reset.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Cursor.h"
#include "app/GameWindow.h"
#include "app/InputMapper.h"
#include "app/ModuleHooks.h"
#include "app/ScriptFamilyTable.h"
#include "app/SelectionPicking.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceDirectory.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "renderdevice/D3DMesh.h"
#include "scene/Rollover.h"
#include "scene/Scene.h"
#include "scene/Selectable.h"
#include "scene/SelectionModules.h"
#include "script/support/ScriptCacheFixture.h"
#include "scene/support/SceneRecord.h"

namespace {

const bool kFamilyTableInstalled = (InstallScriptFamilyTable(), true);

std::vector<std::string> gCalls;

void RecordCall(const String& function, Agent* agent) {
    gCalls.push_back(std::string(function) + "(" + (agent ? agent->mName : String("nil")) + ")");
}

// A camera at the origin looking along +z over a 640 x 360 render area, a scene it sees,
// the selection modules and their files, cursor 0 and a window without a system window.
class RolloverScriptsTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(kFamilyTableInstalled);
        ScriptCacheFixture::SetUp();
        GameWindow::ResetForTest();
        mWindow = std::make_unique<GameWindow>();
        GameWindow::SetClientSize(640, 360);
        Cursor::Initialise();
        Cursor::SetScriptCall(&RecordCall);
        gCalls.clear();
        InstallCameraHost();
        InstallSelectionPicking();
        InitModulePropertyHandles(nullptr);
        InstallSelectionModules();
        Ptr<ResourceConcreteLocation> folder =
            ResourceConcreteLocation_Directory::FindOrCreate(Symbol("Scripts"), String(mScripts), false);
        ASSERT_TRUE(RegisterSelectableModuleDefaults(folder));
        ASSERT_TRUE(RegisterRolloverModuleDefaults(folder));
        ResourceDirectory::RefreshAll();

        mRoomHandle = scenetest::SceneOfNewRecord(mCache, "room.scene");
        mRoom = mRoomHandle.GetObject();
        mRoom->EnterSceneList();
        mLens.mHFOV = 60.0f;
        mLens.mNearClip = 0.01f;
        mLens.mFarClip = 200.0f;
        mRoom->SetActiveCamera(&mLens);
    }
    void TearDown() override {
        mRoom->DestroyAgents();
        mRoom->SetActiveCamera(nullptr);
        mRoom->LeaveSceneList();
        mRoomHandle.Clear();
        UninstallSelectionModules();
        ShutdownModulePropertyHandles();
        GameWindow::SetAgentPicker(nullptr);
        GameWindow::SetLogicalPicking(GameWindow::LogicalPicking());
        SetCameraHost(nullptr);
        InputMapper::ClearEventQueue();
        InputMapper::SetInputEnabled(false);
        InputMapper::DeactivateAll();
        Cursor::SetScriptCall(nullptr);
        Cursor::DestroyAll();
        mWindow.reset();
        GameWindow::ResetForTest();
        ScriptCacheFixture::TearDown();
    }

    // A class set kept in the cache, with module files as parents and keys set by fill.
    template <class Fill> Handle<PropertySet> Class(const char* name, std::initializer_list<int> modules, Fill fill) {
        HandleObjectInfo* record = nullptr;
        PropertySet* set = MakeSet(name, &record);
        for (int m : modules) set->AddParent(GetModulePropertyHandle(m), false);
        fill(*set);
        return Handle<PropertySet>(record);
    }
    Agent* Make(const char* name, const Handle<PropertySet>& cls, const Vector3& at) {
        return mRoom->CreateAgent(name, cls, at, Quaternion(), false);
    }
    static PropertySet* Props(Agent* agent) { return agent->mhAgentProps.GetObject(); }
    Cursor& First() { return *Cursor::GetFirst(); }

    std::unique_ptr<GameWindow> mWindow;
    Scene* mRoom = nullptr;
    Handle<Scene> mRoomHandle;
    Camera mLens;
};

TEST_F(RolloverScriptsTest, CallbackNamesReachTheCursorOfTheIndex) {
    struct Case {
        const char* call;
        const char* on;
        const char* off;
        size_t errors;
    } cases[] = {
        {"RolloverSetRolledOffCallback('Off')", "", "Off", 0},
        {"RolloverSetRolledOffCallback('Other', 1)", "", "Off", 1},
        {"RolloverSetRolledOnCallback('On', 0)", "On", "Off", 0},
        {"RolloverSetRolledOnCallback(7)", "7", "Off", 0},
        {"RolloverSetRolledOnCallback(nil)", "", "Off", 0},
        {"RolloverSetRolledOffCallback({})", "", "", 0},
        {"RolloverSetRolledOnCallback('On', -1)", "", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const size_t before = Errors();
        EXPECT_EQ(Call(c.call), "none");
        EXPECT_EQ(First().GetRolledOnCallback(), c.on);
        EXPECT_EQ(First().GetRolledOffCallback(), c.off);
        EXPECT_EQ(Errors() - before, c.errors);
    }
}

TEST_F(RolloverScriptsTest, ACursorIndexOutOfRangeIsReportedWithTheFunctionTheIndexAndTheCount) {
    const struct {
        const char* call;
        const char* report;
    } cases[] = {
        {"RolloverSetRolledOnCallback('On', 5)", "RolloverSetRolledOnCallback: no cursor 5 (there are 1)"},
        {"RolloverSetRolledOffCallback('Off', -1)", "RolloverSetRolledOffCallback: no cursor -1 (there are 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        GetEngineConsole()->ClearLines();
        EXPECT_EQ(Call(c.call), "none");
        EXPECT_EQ(Lines("ScriptError"), std::vector<std::string>{c.report});
    }
}

TEST_F(RolloverScriptsTest, TextColoursAndMeshComeFromTheRolloverKeysOrTheScene) {
    const Color green(0, 1, 0, 1), red(1, 0, 0, 1);
    Handle<D3DMesh> sceneMesh(ResourceAddress("door.d3dmesh"));
    Agent* door = Make("door", Class("cls_door.prop", {}, [&](PropertySet& set) {
                           set.SetKeyValue(Symbol("Rollover Text"), String(), true);
                           set.SetKeyValue(Symbol("Rollover Text Color"), green, true);
                           set.SetKeyValue(Symbol("Rollover Text Background Color"), String("not a colour"), true);
                       }),
                       Vector3());
    Make("wall", Class("cls_wall.prop", {}, [](PropertySet&) {}), Vector3());
    PropertySet* scene = door->GetSceneProperties().GetObject();
    ASSERT_TRUE(scene);
    scene->SetKeyValue(Symbol("Text Color"), red, true);
    scene->SetKeyValue(Symbol("D3D Mesh"), sceneMesh, true);
    PropertySet::ProcessPendingChanges();

    EXPECT_EQ(Call("RolloverGetText('door')"), "");
    EXPECT_EQ(Call("RolloverGetText('wall')"), "nil");
    EXPECT_EQ(Call("RolloverGetText('nobody')"), "nil");

    Color color;
    EXPECT_EQ(Call("RolloverEnableTextColor('door', true)"), "none");
    ASSERT_TRUE(Props(door)->GetKeyValue(Symbol("Text Color"), color, true));
    EXPECT_EQ(color, green);
    EXPECT_EQ(Call("RolloverEnableTextColor('door', false)"), "none");
    ASSERT_TRUE(Props(door)->GetKeyValue(Symbol("Text Color"), color, true));
    EXPECT_EQ(color, red) << "what the scene gave the agent";

    // A missing or mistyped value changes nothing.
    EXPECT_EQ(Call("RolloverEnableRolloverMesh('door', true)"), "none");
    Handle<D3DMesh> mesh;
    ASSERT_TRUE(Props(door)->GetKeyValue(Symbol("D3D Mesh"), mesh, true));
    EXPECT_TRUE(mesh.IsSameObject(sceneMesh));
    EXPECT_EQ(Props(door)->GetKeyValuePtr(Symbol("D3D Mesh"), false), nullptr);
    EXPECT_EQ(Call("RolloverEnableTextBackgroundColor('door', true)"), "none");
    EXPECT_EQ(Call("RolloverEnableTextBackgroundColor('door', false)"), "none");
    EXPECT_EQ(Props(door)->GetKeyValuePtr(Symbol("Text Background Color"), true), nullptr);
    EXPECT_EQ(Call("RolloverEnableTextColor('nobody', true)"), "none");
}

TEST_F(RolloverScriptsTest, CursorsAndTheInputMapperRollOntoRealAgentsAgainAfterAReset) {
    Agent* door = Make("door", Class("cls_door.prop", {eModuleFile_Selectable, eModuleFile_Rollover}, [](PropertySet&) {}),
                       Vector3(0, 0, 10));
    ASSERT_TRUE(Selectable::Get(door));
    ASSERT_TRUE(Rollover::Get(door, false));
    // The window's picking answers through the selectables.
    EXPECT_EQ(GameWindow::PickAgentAt({320, 180}), door);
    EXPECT_EQ(GameWindow::PickAgentAt({5, 5}), nullptr);
    EXPECT_EQ(GameWindow::PickAgentAtLogical(Vector2(0.5f, 0.5f), true), door);
    std::vector<Agent*> hits;
    GameWindow::PickAgentsAtLogical(Vector2(0.5f, 0.5f), true, hits);
    EXPECT_EQ(hits, std::vector<Agent*>{door});
    EXPECT_TRUE(GameWindow::IsAgentAt(door, {320, 180}));
    EXPECT_TRUE(GameWindow::IsAgentAtLogical(door, Vector2(0.5f, 0.5f)));

    First().SetVisible(true);
    First().SetPosition(320, 180);
    InputMapper::SetInputEnabled(true);
    EXPECT_EQ(Call("RolloverSetRolledOnCallback('OnOver')"), "none");
    Cursor::UpdateRollover();
    InputMapper::Update();
    EXPECT_EQ(First().GetRolloverAgent(), door);
    EXPECT_EQ(InputMapper::GetRolloverAgent(), door);
    Cursor::UpdateRollover(); // still over it: nothing new
    EXPECT_EQ(gCalls, std::vector<std::string>{"OnOver(door)"});

    EXPECT_EQ(Call("RolloverResetStatus()"), "none");
    EXPECT_EQ(First().GetRolloverAgent(), nullptr);
    EXPECT_EQ(InputMapper::GetRolloverAgent(), nullptr);
    EXPECT_EQ(First().GetRolledOnCallback(), "OnOver") << "names stay";
    Cursor::UpdateRollover();
    InputMapper::Update();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"OnOver(door)", "OnOver(door)"}));
    EXPECT_EQ(InputMapper::GetRolloverAgent(), door);

    // Hidden, the agent is no longer under the cursor.
    EXPECT_EQ(Call("RolloverSetRolledOffCallback('OnOff')"), "none");
    door->SetHidden(true);
    Cursor::UpdateRollover();
    InputMapper::Update();
    EXPECT_EQ(gCalls.back(), "OnOff(door)");
    EXPECT_EQ(First().GetRolloverAgent(), nullptr);
    EXPECT_EQ(InputMapper::GetRolloverAgent(), nullptr);
}

// Without a test hook the cursors call the game's script functions: the rolled-on
// function gets the agent (the look stays), the rolled-off one too; a name that is no
// function is reported and the cursor still rolls.
TEST_F(RolloverScriptsTest, TheEnginesOwnScriptCallRunsTheRolloverFunctions) {
    Cursor::SetScriptCall(nullptr);
    Agent* door = Make("door", Class("cls_door2.prop", {eModuleFile_Selectable, eModuleFile_Rollover}, [](PropertySet&) {}),
                       Vector3(0, 0, 10));
    ASSERT_TRUE(Rollover::Get(door, false));
    ASSERT_TRUE(Run("rolled = {} "
                    "function OnOver(a) table.insert(rolled, 'on ' .. tostring(a == AgentFind('door'))) end "
                    "function OnOff(a) table.insert(rolled, 'off ' .. tostring(a == AgentFind('door'))) end "
                    "RolloverSetRolledOnCallback('OnOver') RolloverSetRolledOffCallback('OnOff')"));
    First().RollOn(door);
    First().RollOff();
    EXPECT_EQ(Eval("table.concat(rolled, ', ')"), "on true, off true");

    const size_t before = Errors();
    ASSERT_TRUE(Run("RolloverSetRolledOnCallback('NoSuchFunction')"));
    First().RollOn(door);
    EXPECT_EQ(Errors(), before + 1);
    EXPECT_EQ(First().GetRolloverAgent(), door);
}

} // namespace
