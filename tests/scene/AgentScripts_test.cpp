// The Agents family's creation and lookup functions and its calling pattern: wrong-typed
// arguments, optional arguments counted by position, duplication, restoring, hiding,
// ordering and destroy callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "scene/Node.h"
#include "scene/SceneAgentKeys.h"
#include "scene/support/SceneScriptWorld.h"
#include "script/ScriptObject.h"

namespace {

using scenetest::SceneScriptWorld;
using namespace SceneAgentKeys;

class AgentScriptsTest : public SceneScriptWorld {
protected:
    void SetUp() override {
        SceneScriptWorld::SetUp();
        StartScripts();
        mClass = StoredSet("chair.prop");
    }
    Scene* Open(const char* name, std::vector<const char*> agents = {}) {
        Scene* scene = MakeScene(name, false);
        for (const char* agent : agents) scene->AddAgent(agent, mClass);
        scene->Activate();
        return scene;
    }
    Agent* Find(const char* name) { return Agent::FindByName(Symbol(name)); }

    Handle<PropertySet> mClass;
};

TEST_F(AgentScriptsTest, WrongTypedArgumentsGiveTheStatedResultWithoutLuaErrors) {
    Open("room.scene", {"chair", "42"});
    const struct {
        const char* call;
        const char* result; // tostring of the first result, "none" for no result
        int scriptErrors;
        int plainReports; // reports without channel
    } cases[] = {
        {"AgentGetName('nobody')", "", 1, 0},
        {"AgentIsValid('nobody')", "nil", 0, 0},
        {"AgentIsValid('chair')", "true", 0, 0},
        {"AgentGetName(AgentFind(42))", "42", 0, 0},
        {"AgentGetName(AgentFind('42'))", "42", 0, 0},
        {"AgentFind('nobody')", "nil", 1, 0},
        {"AgentFind({})", "nil", 0, 1},
        {"AgentExists({})", "false", 1, 0},
        {"AgentExists('nobody')", "false", 0, 0},
        {"AgentExists('chair')", "true", 0, 0},
        {"AgentIsHidden(nil)", "nil", 0, 0},
        {"AgentIsReferenced(true)", "nil", 1, 0},
        {"AgentGetName(true)", "", 1, 0},
        {"AgentSetName(nil, 'x')", "none", 1, 0},
        {"AgentSetName('chair', '42')", "none", 1, 0},
        {"AgentGetName(AgentFind('chair'))", "chair", 0, 0},
        {"AgentSetName('chair', 'chair')", "none", 0, 0},
        {"AgentGetScene('nobody')", "nil", 1, 0},
        {"AgentHide({}, true)", "none", 1, 0},
        {"AgentRestore('nobody')", "none", 1, 0},
        {"AgentDestroy(function() end)", "none", 1, 0},
        {"AgentCreate('x', 'missing.prop')", "nil", 1, 0},
        {"AgentCreate('x', nil)", "nil", 1, 0},
        {"AgentDuplicate('x', 'nobody')", "nil", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        ClearReports();
        const std::vector<std::string> r = Exec(std::string("return ") + c.call);
        ASSERT_TRUE(r.empty() || r[0] != "FAILED");
        const std::string first = r.empty() ? "none" : r[0];
        EXPECT_EQ(first, c.result);
        EXPECT_EQ(Reports("ScriptError"), c.scriptErrors);
        EXPECT_EQ(Reports(""), c.plainReports);
    }
}

TEST_F(AgentScriptsTest, AgentCreateReadsItsOptionalArgumentsByCount) {
    // No visible scene: nil and one report.
    ClearReports();
    EXPECT_EQ(Eval("tostring(AgentCreate('lost', 'chair.prop'))"), "nil");
    EXPECT_EQ(Reports("ScriptError"), 1);

    Scene* room = Open("room.scene");
    Scene* hall = Open("hall.scene");
    Exec("AgentCreate('a', 'chair.prop', 'far away')");
    ASSERT_TRUE(Find("a"));
    EXPECT_EQ(Find("a")->GetWorldPos(), Vector3());

    Exec("AgentCreate('b', 'chair.prop', {x = 1, y = 2, z = 3}, {x = 0, y = 90, z = 0}, 'hall', true, false)");
    Agent* b = Find("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->mpScene, hall);
    EXPECT_EQ(b->GetWorldPos(), Vector3(1, 2, 3));
    EXPECT_NE(b->GetWorldQuat().w, 1.0f);
    EXPECT_TRUE(b->mbHidden);
    bool visible = true;
    hall->FindAgentEntry(Symbol("b"))->mAgentSceneProps.GetKeyValue(kStartVisibility, visible, true);
    EXPECT_FALSE(visible);
    bool transient = true;
    hall->FindAgentEntry(Symbol("b"))->mAgentSceneProps.GetKeyValue(kTransient, transient, true);
    EXPECT_FALSE(transient);

    // Eight arguments: none of 3 to 7 is read.
    Exec("AgentCreate('c', 'chair.prop', {x = 1, y = 2, z = 3}, {x = 0, y = 90, z = 0}, 'hall', true, false, 8)");
    Agent* c = Find("c");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->mpScene, room);
    EXPECT_EQ(c->GetWorldPos(), Vector3());
    EXPECT_EQ(c->GetWorldQuat().w, 1.0f);
    EXPECT_FALSE(c->mbHidden);
    room->FindAgentEntry(Symbol("c"))->mAgentSceneProps.GetKeyValue(kTransient, transient, true);
    EXPECT_TRUE(transient);
    // A name whose record has an agent gives that agent.
    EXPECT_EQ(Eval("tostring(AgentCreate('c', 'chair.prop') == AgentFind('c'))"), "true");
}

TEST_F(AgentScriptsTest, DuplicatesPlainAndDeep) {
    Scene* room = Open("room.scene", {"a", "c", "a1"});
    Agent* a = Find("a");
    Agent* c = Find("c");
    ASSERT_TRUE(a && c);
    a->mpNode->mLocalXform.mTrans = Vector3(5, 0, 0);
    a->mpNode->InvalidateWorldTransform();
    ASSERT_TRUE(c->mpNode->AttachToParent(*a->mpNode, false));

    // Plain without a name: a free name as the deep path takes (a1 is taken, so a2), each
    // call a new agent, at the source's world place.
    EXPECT_EQ(Eval("AgentGetName(AgentDuplicate(nil, 'a'))"), "a2");
    Agent* plain = Find("a2");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetWorldPos(), Vector3(5, 0, 0));
    EXPECT_EQ(Eval("AgentGetName(AgentDuplicate(nil, 'a', false))"), "a3");
    EXPECT_EQ(Find(""), nullptr);

    // Deep: the next free name, a4; the child c comes as c1, hung under a4.
    EXPECT_EQ(Eval("AgentGetName(AgentDuplicate(nil, 'a', true))"), "a4");
    Agent* a4 = Find("a4");
    Agent* c1 = Find("c1");
    ASSERT_TRUE(a4 && c1);
    EXPECT_EQ(c1->mpNode->GetParent(), a4->mpNode);
    EXPECT_EQ(c->mpNode->GetParent(), a->mpNode);
    EXPECT_EQ(a4->mpScene, room);
    bool transient = true;
    room->FindAgentEntry(Symbol("a4"))->mAgentSceneProps.GetKeyValue(kTransient, transient, true);
    EXPECT_FALSE(transient);
    room->FindAgentEntry(Symbol("a2"))->mAgentSceneProps.GetKeyValue(kTransient, transient, true);
    EXPECT_TRUE(transient) << "the plain path still makes a transient agent";
    EXPECT_EQ(Eval("AgentGetName(AgentDuplicate('copy', 'c', true))"), "copy");
}

TEST_F(AgentScriptsTest, RestoreHideInsertAndDestroy) {
    Scene* room = Open("room.scene", {"a", "b", "c"});
    Agent* a = Find("a");
    const struct {
        const char* call;
        bool transform;
        bool visibility;
    } restores[] = {{"AgentRestore('a', 0)", true, false},  {"AgentRestore('a', 1)", true, false},
                    {"AgentRestore('a', 2)", false, true},  {"AgentRestore('a', 7)", false, true},
                    {"AgentRestore('a')", true, true}};
    // Restoring the visibility brings the recorded one back, shown as well as hidden.
    for (const auto& r : restores) {
        for (const bool recorded : {false, true}) {
            SCOPED_TRACE(std::string(r.call) + (recorded ? ", recorded shown" : ", recorded hidden"));
            PropertySet* runtime = a->mhRuntimeProps.GetObject();
            runtime->SetKeyValue(kStartPosition, Vector3(9, 9, 9), true);
            runtime->SetKeyValue(kStartVisibility, recorded, true);
            a->SetHidden(recorded);
            a->mpNode->mLocalXform.mTrans = Vector3();
            Exec(r.call);
            EXPECT_EQ(a->mpNode->mLocalXform.mTrans == Vector3(9, 9, 9), r.transform);
            EXPECT_EQ(a->mbHidden, r.visibility ? !recorded : recorded);
        }
    }
    a->mhRuntimeProps.GetObject()->SetKeyValue(kStartVisibility, true, true);
    a->SetHidden(false);

    // The third argument counts by position: nil is false, the attached agent stays shown.
    Agent* b = Find("b");
    ASSERT_TRUE(b->mpNode->AttachToParent(*a->mpNode, false));
    Exec("AgentHide('a', true, nil)");
    EXPECT_TRUE(a->mbHidden);
    EXPECT_FALSE(b->mbHidden);
    bool visible = true;
    a->mhRuntimeProps.GetObject()->GetKeyValue(kRuntimeVisible, visible, true);
    EXPECT_FALSE(visible);
    Exec("AgentHide('a', true, true)");
    EXPECT_TRUE(b->mbHidden);

    // Insert across scenes: only a record of the same name in b's scene moves.
    Scene* hall = Open("hall.scene", {"x", "y"});
    Exec("AgentInsert('c', 'y')");
    EXPECT_EQ(hall->mAgentList.GetHead()->mAgentName, "x");
    hall->AddAgent("c", Handle<PropertySet>());
    Exec("AgentInsert('c', 'y')");
    EXPECT_EQ(Scene::AgentList::Next(hall->mAgentList.GetHead())->mAgentName, "c");
    Exec("AgentInsert('c', 'a')"); // in its own scene
    EXPECT_EQ(room->mAgentList.GetHead()->mAgentName, "c");

    // Destroy: queued, findable until the scene's next step; the proxy then gives none.
    Exec("victim = AgentFind('c') AgentDestroy(victim)");
    EXPECT_EQ(Eval("tostring(AgentIsValid('c'))"), "true");
    Scene::ProcessPendingScenes();
    EXPECT_EQ(Find("c"), nullptr);
    EXPECT_EQ(Eval("tostring(AgentIsValid(victim))"), "nil");
    EXPECT_EQ(Eval("AgentGetName(victim)"), "");
}

TEST_F(AgentScriptsTest, DestroyCallbacksOutliveTheirThreadAndNonFunctionsAreRefused) {
    Scene* room = Open("room.scene", {"a", "b"});
    (void)room;
    // A value that is no function is reported once and not stored: it could only fail again
    // when the agent dies.
    for (const char* value : {"42", "'OnGone'", "{}"}) {
        SCOPED_TRACE(value);
        ClearReports();
        Exec(std::string("AgentAddOnDestroyCallback('a', ") + value + ")");
        const std::vector<std::string> lines = Lines("ScriptError");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("AgentAddOnDestroyCallback: argument 2: expected a function", 0), 0u) << lines[0];
        EXPECT_EQ(Find("a")->mOnDestroyCallbacks.Count(), 0);
    }
    Exec("function OnGone() end");

    // Registered from a coroutine that has ended by the time the agent dies.
    Exec(R"(
        local co = coroutine.create(function()
            AgentAddOnDestroyCallback('b', function(x) ranAfterItsThread = true end)
        end)
        coroutine.resume(co)
    )");
    ClearReports();
    Exec("AgentDestroy('a') AgentDestroy('b')");
    Scene::ProcessPendingScenes();
    EXPECT_EQ(Find("b"), nullptr);
    EXPECT_EQ(Global("ranAfterItsThread"), "true");
    EXPECT_EQ(Reports("ScriptError"), 0) << "nothing stored fails at destroy";
}

} // namespace
