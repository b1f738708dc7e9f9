// Triggers: entering and leaving, the callback names and arguments, hidden and removed
// agents, other scenes, the enabled switch, the module file, and callbacks that tear down
// or build up what the walks stand on.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "script/ScriptEngineHost.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "scene/support/SceneScriptWorld.h"
#include "scene/support/SelectionWorld.h"

namespace {

using TriggerWorld = scenetest::SceneScriptWorldOf<scenetest::SelectionWorld>;

class Triggers : public TriggerWorld {
protected:
    void SetUp() override {
        TriggerWorld::SetUp();
        // Callbacks run to their end inside the step.
        ScriptManager::SetThreadsEnabled(false);
        StartScripts();
        L = ScriptManager::GetState();
        ASSERT_TRUE(L);
        sWorld = this;
        Run("log = {}\n"
            "function Note(text) log[#log + 1] = text end\n"
            "function Log() local s = table.concat(log, ' '); log = {}; return s end");
        mRoom = ActiveScene("room.scene");
        mDoor = Make(mRoom, "door", Vector3(0, 0, 4), mTrigger);
        mHero = Box(mRoom, "hero", Vector3());
    }
    void TearDown() override {
        sWorld = nullptr;
        TriggerWorld::TearDown();
        ScriptManager::SetThreadsEnabled(true);
    }

    void Run(const std::string& source) {
        ASSERT_EQ(luaL_dostring(L, source.c_str()), 0) << lua_tostring(L, -1);
        lua_settop(L, 0);
    }
    // The notes written since the last call, space separated.
    std::string Log() {
        lua_getglobal(L, "Log");
        lua_call(L, 0, 1);
        std::string text = lua_tostring(L, -1);
        lua_settop(L, 0);
        return text;
    }
    // Whether the global holds the agent's script proxy.
    bool IsProxyOf(const char* global, Agent* agent) {
        Ptr<ScriptObject> proxy = ScriptObject::Find(agent);
        if (!proxy) return false;
        lua_getglobal(L, global);
        proxy->Push(L, false);
        const bool same = lua_rawequal(L, -1, -2);
        lua_settop(L, 0);
        return same;
    }
    static std::string Step(Agent* agent, const Vector3& at) {
        MoveTo(agent, at);
        Trigger::UpdateAll();
        return sWorld->Log();
    }
    Agent* Named(const char* name) {
        Scene::AgentInfo* info = mRoom->FindAgentEntry(Symbol(name));
        return info ? info->mpAgent.get() : nullptr;
    }

    static inline Triggers* sWorld = nullptr;
    lua_State* L = nullptr;
    Scene* mRoom = nullptr;
    Agent* mDoor = nullptr;
    Agent* mHero = nullptr;
};

const Vector3 kInside(0, 0, 4);
const Vector3 kOutside(0, 0, 0);

TEST_F(Triggers, DefaultNamesJoinTheTwoAgentNames) {
    Run("function heroEntereddoor() Note('in') end\n"
        "function heroExiteddoor() Note('out') end");
    Box(mRoom, "cat", Vector3(0, 0, 4)); // inside from the start: no function, no report
    EXPECT_EQ(Step(mHero, kOutside), "");
    EXPECT_EQ(Step(mHero, kInside), "in");
    EXPECT_EQ(Step(mHero, kInside), "");
    EXPECT_EQ(Step(mHero, kOutside), "out");
    EXPECT_EQ(Trigger::Get(mDoor)->mInside.size(), 1u) << "the cat";
    Run("heroExiteddoor = nil");
    EXPECT_EQ(Step(mHero, kInside), "in");
    EXPECT_EQ(Step(mHero, kOutside), "") << "a missing function is skipped";
    EXPECT_FALSE(Trigger::Get(mDoor)->IsInside(Selectable::Get(mHero)));
}

TEST_F(Triggers, NamedCallbacksGetBothAgentsOrOnlyTheTrigger) {
    Run("function OnEnter(...) n = select('#', ...); a, b = ...; Note('enter') end\n"
        "function OnLeave(...) Note('leave') end");
    SetKey(mDoor, "Trigger Entered Callback", String("OnEnter"));
    SetKey(mDoor, "Trigger Exited Callback", String("OnLeave"));
    EXPECT_EQ(Step(mHero, kInside), "enter");
    lua_getglobal(L, "n");
    EXPECT_EQ(lua_tointeger(L, -1), 2);
    lua_settop(L, 0);
    EXPECT_TRUE(IsProxyOf("a", mHero));
    EXPECT_TRUE(IsProxyOf("b", mDoor));
    EXPECT_EQ(Step(mHero, kOutside), "leave");

    // With a target name only that agent is tested, and the trigger alone is passed.
    SetKey(mDoor, "Trigger Target Name", String("hero"));
    Agent* cat = Box(mRoom, "cat", Vector3());
    EXPECT_EQ(Step(cat, kInside), "");
    EXPECT_EQ(Step(mHero, kInside), "enter");
    lua_getglobal(L, "n");
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    lua_settop(L, 0);
    EXPECT_TRUE(IsProxyOf("a", mDoor));
    SetKey(mDoor, "Trigger Target Name", String("nobody")); // no such agent: no test at all
    EXPECT_EQ(Step(mHero, kOutside), "");
}

TEST_F(Triggers, HiddenOtherScenesDisabledAndRemovedAgents) {
    Run("function heroEntereddoor() Note('in') end\n"
        "function heroExiteddoor() Note('out') end\n"
        "function ghostEntereddoor() Note('ghost') end");
    // Hidden inside: the exit fires at the next update; hidden outside: never enters.
    EXPECT_EQ(Step(mHero, kInside), "in");
    mHero->SetHidden(true);
    Trigger::UpdateAll();
    EXPECT_EQ(Log(), "out");
    EXPECT_EQ(Step(mHero, kOutside), "");
    EXPECT_EQ(Step(mHero, kInside), "");
    mHero->SetHidden(false);
    Trigger::UpdateAll();
    EXPECT_EQ(Log(), "in");

    // A selectable of another scene is never tested, wherever it stands.
    Scene* other = ActiveScene("other.scene");
    Box(other, "ghost", kInside);
    Trigger::UpdateAll();
    EXPECT_EQ(Log(), "");

    // Disabled, the trigger keeps its inside list and makes no transitions.
    SetKey(mDoor, "Trigger Enabled", false);
    EXPECT_EQ(Step(mHero, kOutside), "");
    SetKey(mDoor, "Trigger Enabled", true);
    Trigger::UpdateAll();
    EXPECT_EQ(Log(), "out");

    // A hidden trigger agent still tests and fires.
    mDoor->SetHidden(true);
    EXPECT_EQ(Step(mHero, kInside), "in");
    mDoor->SetHidden(false);

    // Removing an agent that is inside fires nothing and leaves no trace.
    Trigger* door = Trigger::Get(mDoor);
    Agent::Destroy(mRoom->FindAgentEntry(Symbol("hero"))->mpAgent);
    Trigger::UpdateAll();
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(door->mInside.empty());
}

TEST_F(Triggers, ForgettingAndClearingAreSilent) {
    Run("function heroExiteddoor() Note('out') end");
    Agent* booth = Make(mRoom, "booth", kInside, mTrigger);
    EXPECT_EQ(Step(mHero, kInside), "");
    Trigger* door = Trigger::Get(mDoor);
    Trigger* other = Trigger::Get(booth);
    ASSERT_TRUE(door->IsInside(Selectable::Get(mHero)));
    ASSERT_TRUE(other->IsInside(Selectable::Get(mDoor))) << "the door's own box is a selectable too";
    // The agent's own trigger keeps what it holds; every other trigger forgets it.
    Trigger::ForgetAgent(mDoor);
    EXPECT_FALSE(other->IsInside(Selectable::Get(mDoor)));
    EXPECT_TRUE(door->IsInside(Selectable::Get(mHero)));
    Trigger::ClearAllInside();
    EXPECT_TRUE(door->mInside.empty());
    EXPECT_TRUE(other->mInside.empty());
    EXPECT_EQ(Log(), "");
    // Forgotten, the hero counts as newly inside.
    Run("function heroEntereddoor() Note('in') end");
    Trigger::UpdateAll();
    EXPECT_EQ(Log(), "in");
}

TEST_F(Triggers, AResetSelectableLeavesNoStaleEntryBehind) {
    Run("function heroEntereddoor() Note('in') end");
    EXPECT_EQ(Step(mHero, kInside), "in");
    Selectable* old = Selectable::Get(mHero);
    mHero->ResetModules(); // deletes the Selectable without the trigger's removal step
    EXPECT_FALSE(Trigger::Get(mDoor)->IsInside(old));
    EXPECT_TRUE(Trigger::Get(mDoor)->mInside.empty());
    Trigger::UpdateAll();
    EXPECT_EQ(Log(), "in") << "the new Selectable is new to the trigger";
}

TEST_F(Triggers, TheModuleFileHasTheSelectableParentAndEightKeys) {
    Handle<PropertySet> file(ResourceAddress("module_trigger.prop"));
    PropertySet* set = file.GetObject();
    ASSERT_TRUE(set);
    ASSERT_EQ(set->GetParentList().size(), 1u);
    EXPECT_TRUE(set->GetParentList()[0].IsSameObject(GetModulePropertyHandle(eModuleFile_Selectable)));
    EXPECT_EQ(set->GetNumKeys(false), 8);
    bool selectable = true;
    EXPECT_TRUE(set->GetKeyValue(Symbol("Game Selectable"), selectable, false));
    EXPECT_FALSE(selectable);
    Vector3 mn, mx;
    EXPECT_TRUE(set->GetKeyValue(Symbol("Extents Min"), mn, false));
    EXPECT_TRUE(set->GetKeyValue(Symbol("Extents Max"), mx, false));
    EXPECT_EQ(mn, Vector3(-0.5f, 0.0f, -0.5f));
    EXPECT_EQ(mx, Vector3(0.5f, 0.25f, 0.5f));
    bool enabled = false;
    EXPECT_TRUE(set->GetKeyValue(Symbol("Trigger Enabled"), enabled, false) && enabled);
    for (const char* key : {"Selection Color", "Trigger Entered Callback", "Trigger Exited Callback",
                            "Trigger Target Name"})
        EXPECT_TRUE(set->GetKeyValuePtr(Symbol(key), false)) << key;
    // The trigger agent's own Selectable is not game-selectable and takes the volume.
    Selectable* own = Selectable::Get(mDoor);
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->mbGameSelectable);
    EXPECT_EQ(own->mBoundingBox, BoundingBox(mn, mx));
    EXPECT_EQ(Selectable::GetList().GetTail(), own);
}

// ---- callbacks that change the world under the walks

Symbol Sym(const std::string& name) { return Symbol(name.c_str()); }

std::function<void()> gAct;
int gActCalls = 0;

// The script callback's action runs once per case, so that what it creates cannot keep
// the walk going for ever.
int luaAct(lua_State*) {
    if (gActCalls++ == 0 && gAct) gAct();
    return 0;
}

TEST_F(Triggers, CallbacksMayDeleteCreateOrRebuildWhatTheWalksStandOn) {
    lua_register(L, "Act", &luaAct);
    Run("function Chaos(a, b) Act() end");
    Handle<PropertySet> chaos = ModuleClass("cls_chaos.prop", eModuleFile_Trigger, [](PropertySet& set) {
        set.SetKeyValue(Symbol("Trigger Entered Callback"), String("Chaos"), true);
        set.SetKeyValue(Symbol("Trigger Exited Callback"), String("Chaos"), true);
    });
    struct Case {
        const char* what;
        std::function<void(Scene*, const std::string&)> act;
    } cases[] = {
        {"the current trigger's agent goes",
         [](Scene* s, const std::string& p) { Agent::Destroy(s->FindAgentEntry(Sym(p + "t1"))->mpAgent); }},
        {"the next selectable and the next trigger go",
         [](Scene* s, const std::string& p) {
             Agent::Destroy(s->FindAgentEntry(Sym(p + "s2"))->mpAgent);
             Agent::Destroy(s->FindAgentEntry(Sym(p + "t2"))->mpAgent);
         }},
        {"every agent of every scene goes",
         [this](Scene*, const std::string&) {
             for (Handle<Scene>& h : mScenes)
                 if (Scene* scene = h.GetObject()) scene->DestroyAgents();
             Trigger::ClearAllInside();
         }},
        {"agents are made",
         [this, &chaos](Scene* s, const std::string& p) {
             for (const char* n : {"t3", "t4"}) Make(s, (p + n).c_str(), Vector3(), chaos);
             for (const char* n : {"s4", "s5"}) Make(s, (p + n).c_str(), Vector3(), mProp);
         }},
        {"modules are reset",
         [](Scene* s, const std::string& p) {
             for (const char* n : {"t1", "s1", "s2", "t2"}) s->FindAgentEntry(Sym(p + n))->mpAgent->ResetModules();
         }},
        {"a selectable stops being game-selectable and moves",
         [](Scene* s, const std::string& p) {
             SetKey(s->FindAgentEntry(Sym(p + "s2"))->mpAgent.get(), "Game Selectable", false);
         }},
    };
    int index = 0;
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string prefix = "c" + std::to_string(index++) + "_";
        Scene* scene = ActiveScene((prefix + "room.scene").c_str());
        for (const char* n : {"s1", "s2", "s3"}) Make(scene, (prefix + n).c_str(), Vector3(0, 0, 10), mProp);
        for (const char* n : {"t1", "t2"}) Make(scene, (prefix + n).c_str(), Vector3(), chaos);
        gActCalls = 0;
        gAct = [&] { c.act(scene, prefix); };
        for (const char* n : {"s1", "s2", "s3"}) MoveTo(scene->FindAgentEntry(Sym(prefix + n))->mpAgent.get(), Vector3());
        for (int frame = 0; frame < 3; ++frame) Trigger::UpdateAll();
        EXPECT_EQ(gActCalls > 0, true);
        // Whatever is left is consistent: each listed trigger and selectable is its live
        // agent's, and no inside list holds an entry that is not listed.
        for (Trigger* t = Trigger::GetList().GetHead(); t; t = Trigger::TriggerList::Next(t)) {
            ASSERT_TRUE(t->mpAgent);
            EXPECT_EQ(Trigger::Get(t->mpAgent.get()), t);
            for (const Ptr<Selectable>& in : t->mInside) EXPECT_TRUE(Selectable::GetList().IsLinked(in.get()));
        }
        for (Selectable* e = Selectable::GetList().GetHead(); e; e = Selectable::SelectableList::Next(e))
            EXPECT_EQ(Selectable::Get(e->mpAgent.get()), e);
        gAct = nullptr;
        scene->DestroyAgents();
    }
}

} // namespace
