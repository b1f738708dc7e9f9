// The Scenes family: start scripts of SceneOpen and SceneAdd, the scene functions and the
// functions on agent records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource/HandleObjectInfo.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/SceneAgentKeys.h"
#include "scene/support/SceneScriptWorld.h"

namespace {

using scenetest::SceneScriptWorld;
using namespace SceneAgentKeys;

class SceneScriptsTest : public SceneScriptWorld {
protected:
    void SetUp() override {
        SceneScriptWorld::SetUp();
        StartScripts();
    }
    void TearDown() override {
        SceneScriptWorld::TearDown();
        Scene::RequestOpen(ResourceAddress(), String());
        Scene::GetPendingAdds().ClearElements();
        Scene::ProcessPendingScenes();
    }
    Scene* Open(const char* name, std::vector<const char*> agents = {}) {
        Scene* scene = MakeScene(name, false);
        for (const char* agent : agents) scene->AddAgent(agent, Handle<PropertySet>());
        scene->Activate();
        return scene;
    }
};

TEST_F(SceneScriptsTest, StartScriptsOfOpenAndAdd) {
    const struct {
        const char* call;
        const char* address;
        const char* script;
    } cases[] = {
        {"SceneOpen('Street')", "Street.scene", "Street()"},
        {"SceneOpen('Street.bin')", "Street.scene", "Street()"},
        {"SceneOpen('x', 'Begin')", "x.scene", "Begin()"},
        {"SceneOpen('x', 'Begin', 'night')", "x.scene", "Begin(\"night\")"},
        {"SceneOpen('x', 'Begin(1)')", "x.scene", "Begin(1)"},
        {"SceneOpen('x', 'Begin(1)', 'night')", "x.scene", "Begin(1)(\"night\")"},
        {"SceneOpen('x', {})", "x.scene", ""},
        {"SceneOpen('x', nil, 'night')", "x.scene", ""},
        {"SceneOpen('x', 'Begin', 7)", "x.scene", "Begin(\"7\")"},
        {"SceneAdd('x')", "x.scene", ""},
        {"SceneAdd('x', 5)", "x.scene", "5()"},
        {"SceneAdd('x', 'Begin', 'night')", "x.scene", "Begin(\"night\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        Scene::RequestOpen(ResourceAddress(), String());
        Scene::GetPendingAdds().ClearElements();
        Exec(c.call);
        const bool open = std::string(c.call).rfind("SceneOpen", 0) == 0;
        if (open) {
            EXPECT_EQ(Scene::GetPendingOpen(), ResourceAddress(c.address));
            EXPECT_EQ(Scene::GetPendingOpenScript(), c.script);
        } else {
            ASSERT_EQ(Scene::GetPendingAdds().GetSize(), 1);
            EXPECT_EQ(Scene::GetPendingAdds()[0].mAddress, ResourceAddress(c.address));
            EXPECT_EQ(Scene::GetPendingAdds()[0].mScript, c.script);
        }
    }
}

// The script argument reaches the start function as one string, whatever it holds.
TEST_F(SceneScriptsTest, TheScriptArgumentIsPassedAsAStringLiteral) {
    Exec("function Begin(s) got = s end");
    const std::string hostile[] = {"say \"hi\"", "back\\slash", "two\nlines\r", "x\") got = 'injected' --",
                                   std::string("nul\0byte", 8), "\\0491"};
    for (const std::string& arg : hostile) {
        SCOPED_TRACE(arg);
        lua_State* L = ScriptManager::GetState();
        lua_pushlstring(L, arg.data(), arg.size());
        lua_setglobal(L, "arg3");
        Exec("SceneOpen('x', 'Begin', arg3)");
        Exec("got = nil");
        Exec(Scene::GetPendingOpenScript());
        lua_getglobal(L, "got");
        size_t size = 0;
        const char* got = lua_tolstring(L, -1, &size);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::string(got, size), arg);
        lua_pop(L, 1);
    }
}

TEST_F(SceneScriptsTest, SceneFunctions) {
    Scene* street = Open("street.scene", {"street.scene", "door"});
    Scene* yard = Open("yard.scene", {"gate"});

    // Requests and the active list.
    Exec("SceneRemove('yard') SceneRemove('yard')");
    EXPECT_EQ(Scene::GetPendingRemovals().GetSize(), 2);
    EXPECT_EQ(Eval("table.concat(SceneGetActiveSceneNames(true), ',')"), "street.scene,yard.scene");
    street->SetHidden(true); // the head still names the front while something is shown
    EXPECT_EQ(Eval("table.concat(SceneGetActiveSceneNames(), ',')"), "street.scene,street.scene");
    EXPECT_EQ(Eval("SceneGetActiveSceneNames(false)[2]"), "street.scene");
    EXPECT_EQ(Eval("tostring(SceneIsHidden('street'))"), "true");
    EXPECT_EQ(Eval("AgentGetName(SceneGetSceneAgent(SceneGetBottomScene()))"), "");
    Exec("SceneHide('street', false)");
    EXPECT_EQ(Eval("tostring(SceneIsHidden('nowhere'))"), "nil");
    EXPECT_EQ(Eval("tostring(SceneIsActive('yard'))"), "true");
    EXPECT_EQ(Eval("tostring(SceneIsActiveByName('YARD.scene'))"), "true");
    EXPECT_EQ(Eval("tostring(SceneIsActiveByName('yard'))"), "false"); // no extension added

    // The priority is truncated into the scene agent's key.
    Exec("SceneSetRenderPriority('street', 2.9)");
    int32_t priority = -1;
    Handle<PropertySet> props;
    ASSERT_TRUE(street->GetSceneAgent()->GetProperties(props).GetObject());
    EXPECT_TRUE(props.GetObject()->GetKeyValue(Symbol("Scene Render Priority"), priority, true));
    EXPECT_EQ(priority, 2);
    // Without a scene agent nothing is written (and nothing breaks).
    Exec("SceneSetRenderPriority('yard', 5) SceneSetWalkBoxes('yard', 'boxes.wbox')");
    EXPECT_EQ(yard->GetSceneAgent(), nullptr);

    // Referenced scenes: index = count is outside.
    Scene* base = MakeScene("base.scene", false);
    Exec("SceneAddReference('street', 'base')");
    ASSERT_EQ(street->mReferencedScenes.GetSize(), 1);
    EXPECT_EQ(Eval("tostring(SceneGetReferencedScene('street') ~= nil)"), "true");
    EXPECT_EQ(Eval("tostring(SceneGetReferencedScene('street', 1))"), "nil");
    EXPECT_EQ(Eval("tostring(SceneGetReferencedScene('street', -1))"), "nil");
    // A loop is refused with a report, onto itself as onto a scene that references it.
    Exec("SceneAddReference('base', 'street') SceneAddReference('street', 'street')");
    EXPECT_EQ(base->mReferencedScenes.GetSize(), 0);
    EXPECT_EQ(street->mReferencedScenes.GetSize(), 1);
    EXPECT_EQ(Reports("ScriptError"), 3) << "the unknown scene and the two loops";
    ClearReports();

    // Camera-change callbacks keep duplicates; the camera of a scene without one is nil.
    Exec("SceneAddOnCameraChangeCallback('yard', 'A') SceneAddOnCameraChangeCallback('yard', 'A')");
    EXPECT_EQ(yard->GetCameraChangeCallbacks().GetSize(), 2);
    EXPECT_EQ(Eval("tostring(SceneGetCamera('yard'))"), "nil");
    EXPECT_EQ(Reports("ScriptError"), 0);
}

TEST_F(SceneScriptsTest, AgentRecordFunctions) {
    Handle<PropertySet> chairClass = StoredSet("chair.prop");
    Handle<PropertySet> oak = StoredSet("oak.prop");
    Handle<PropertySet> red = StoredSet("red.prop");
    Scene* room = Open("room.scene", {"door"});
    Agent* door = Agent::FindByName(Symbol("door"));
    ASSERT_TRUE(door);

    // Capture: 2 the visibility only; 3 and 0 everything.
    const struct {
        const char* what;
        bool position;
        bool visibility;
    } captures[] = {{", 2", false, true}, {", 1", true, false}, {", 3", true, true}, {", 0", true, true}, {"", true, true}};
    for (const auto& c : captures) {
        SCOPED_TRACE(c.what);
        Scene::AgentInfo* info = room->FindAgentEntry(Symbol("door"));
        info->mAgentSceneProps.SetKeyValue(kStartPosition, Vector3(), true);
        info->mAgentSceneProps.SetKeyValue(kStartVisibility, true, true);
        door->mpNode->mLocalXform.mTrans = Vector3(1, 2, 3);
        door->SetHidden(true);
        Exec(std::string("SceneCaptureAgentInfo('room', 'door'") + c.what + ")");
        Vector3 position;
        bool visible = true;
        info->mAgentSceneProps.GetKeyValue(kStartPosition, position, false);
        info->mAgentSceneProps.GetKeyValue(kStartVisibility, visible, false);
        EXPECT_EQ(position == Vector3(1, 2, 3), c.position);
        EXPECT_EQ(!visible, c.visibility);
        door->SetHidden(false);
    }

    // An existing record keeps its keys and its parent; a new one gets the origin.
    Exec("SceneSetAgentStartPosition('room', 'door', 4, 5, 6)");
    Exec("SceneAddAgent('room', 'door', 'chair.prop')");
    Scene::AgentInfo* doorInfo = room->FindAgentEntry(Symbol("door"));
    Vector3 position;
    doorInfo->mAgentSceneProps.GetKeyValue(kStartPosition, position, false);
    EXPECT_EQ(position, Vector3(4, 5, 6));
    EXPECT_FALSE(doorInfo->mAgentSceneProps.IsParentOrSelf(chairClass, false));
    Exec("SceneAddAgent('room', 'chair', 'chair.prop') SceneSetAgentStartQuaternion('room', 'chair', 0, 0, 0, 2)");
    Scene::AgentInfo* chair = room->FindAgentEntry(Symbol("chair"));
    ASSERT_TRUE(chair);
    EXPECT_EQ(chair->mpAgent.get(), nullptr);
    Quaternion q;
    chair->mAgentSceneProps.GetKeyValue(kStartQuaternion, q, false);
    EXPECT_EQ(q.w, 2.0f);
    EXPECT_EQ(Eval("#SceneGetAgents('room')"), "1"); // the chair has no agent yet
    EXPECT_EQ(Eval("table.concat(SceneGetAgentNames('room'), ',')"), "chair,door");
    EXPECT_EQ(Eval("select('#', SceneGetAgentNames('nowhere'))"), "0");

    // Parent names: the decimal Symbols of the loaded direct parents.
    chair->mAgentSceneProps.ClearParents();
    ASSERT_TRUE(oak.GetObject() && red.GetObject());
    chair->mAgentSceneProps.AddParent(oak, false);
    chair->mAgentSceneProps.AddParent(red, false);
    const std::vector<std::string> names = Exec("return SceneGetAgentScenePropNames('room', 'chair')");
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& n : names) {
        const bool oakOrRed = n == std::to_string(oak.GetHandleObjectInfo()->GetObjectName().GetCRC()) ||
                              n == std::to_string(red.GetHandleObjectInfo()->GetObjectName().GetCRC());
        EXPECT_TRUE(oakOrRed) << n;
    }
    chair->mAgentSceneProps.ClearParents();
    EXPECT_TRUE(Exec("return SceneGetAgentScenePropNames('room', 'chair')").empty());
    EXPECT_EQ(Eval("tostring(SceneGetAgentScenePropNames('room', 'nobody'))"), "nil");
    EXPECT_EQ(Eval("tostring(SceneGetAgentSceneProps('room', 'door') ~= nil)"), "true");

    // Deleting a record takes its agent at once.
    Exec("SceneDeleteAgent('room', 'door')");
    EXPECT_EQ(room->FindAgentEntry(Symbol("door")), nullptr);
    EXPECT_EQ(Agent::FindByName(Symbol("door")), nullptr);
    Exec("SceneDeleteAgent('room', 'door')"); // gone: nothing
    EXPECT_EQ(Reports("ScriptError"), 1) << "only the unknown scene";
}

// A script may keep a record's scene set past the record: it then reads and writes no set.
TEST_F(SceneScriptsTest, AKeptSceneSetOutlivesItsRecordAsNoSet) {
    const struct {
        const char* how;
        const char* scene;
        const char* script; // ends the record of 'gone'
        bool transientClose; // or: the record is transient and its scene closes
    } cases[] = {
        {"deleted", "hall", "SceneDeleteAgent('hall', 'gone')", false},
        {"destroyed", "attic", "AgentDestroy('gone')", false},
        {"transient at close", "porch", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Scene* room = Open((std::string(c.scene) + ".scene").c_str(), {"gone", "stays"});
        if (c.transientClose)
            room->FindAgentEntry(Symbol("gone"))->mAgentSceneProps.SetKeyValue(kTransient, true, true);
        Run(std::string("kept = SceneGetAgentSceneProps('") + c.scene +
            "', 'gone') PropertySet(kept, 'Scene: Start Visibility', false)");
        EXPECT_EQ(Eval("tostring(PropertyGet(kept, 'Scene: Start Visibility'))"), "false");
        if (*c.script) Run(c.script);
        Scene::ProcessPendingScenes();
        if (c.transientClose) room->Deactivate();
        ASSERT_EQ(room->FindAgentEntry(Symbol("gone")), nullptr);
        Run("PropertySet(kept, 'Scene: Start Visibility', true)");
        EXPECT_EQ(Eval("tostring(PropertyGet(kept, 'Scene: Start Visibility'))"), "nil");
        EXPECT_EQ(Eval("tostring(PropertyExists(kept, 'Scene: Start Visibility'))"), "false");
        Run("kept = nil collectgarbage()");
        room->DeleteAgentInfo(Symbol("stays"));
        room->Deactivate();
    }
}

} // namespace

namespace {

std::vector<SceneSelectableEntry> gSelectables;

class SelectableScriptsTest : public SceneScriptsTest {
protected:
    void TearDown() override {
        SetCollectGameSelectables(nullptr);
        gSelectables.clear();
        SceneScriptsTest::TearDown();
    }
};

TEST_F(SelectableScriptsTest, SelectablesOfTheSceneHiddenOnesOutOfTheCamerasList) {
    Open("room.scene", {"a", "b", "eye"});
    Open("hall.scene", {"c"});
    Agent* a = Agent::FindByName(Symbol("a"));
    a->SetHidden(true);
    for (const char* name : {"a", "b", "c"})
        gSelectables.push_back({Agent::FindByName(Symbol(name)), BoundingBox(Vector3(-1, -1, -1), Vector3(1, 1, 1))});
    EXPECT_EQ(Eval("#SceneGetSelectableAgents('room')"), "0"); // nobody fills the list yet
    SetCollectGameSelectables([](std::vector<SceneSelectableEntry>& out) { out = gSelectables; });

    Exec("local t = SceneGetSelectableAgents('room') names = AgentGetName(t[1]) .. ',' .. AgentGetName(t[2]) .. ',' .. #t");
    EXPECT_EQ(Global("names"), "a,b,2");
    EXPECT_EQ(Eval("#SceneGetSelectableAgentsInCamera('room', 'eye')"), "0"); // no camera on it
    Agent::FindByName(Symbol("eye"))->mpNode->GetObjData<Camera>(Symbol(), true);
    Exec("local t = SceneGetSelectableAgentsInCamera('room', 'eye') seen = AgentGetName(t[1]) .. ',' .. #t");
    EXPECT_EQ(Global("seen"), "b,1");
    EXPECT_EQ(Eval("#SceneGetSelectableAgents('nowhere')"), "0");
}

} // namespace
