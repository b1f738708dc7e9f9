// The Agents family's property-set functions on agents of a scene: the sets handed to
// scripts, keys read and written through the chain, groups of keys copied and removed,
// parenthood and the lighting groups of textures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

#include "meta/FunctionImpl.h"
#include "meta/Map.h"
#include "scene/support/SceneScriptWorld.h"
#include "script/ScriptHandleValues.h"

namespace {

using scenetest::SceneScriptWorld;

const Symbol kClassKey("Class Key");
const Symbol kLighting("Render Lighting Groups");
using Groups = Map<Symbol, Symbol>;

int gCallbacks = 0;
void CountCallback(int32_t) {
    ++gCallbacks;
}

class AgentPropertyScriptsTest : public SceneScriptWorld {
protected:
    void SetUp() override {
        SceneScriptWorld::SetUp();
        StartScripts();
        mRoom = MakeScene("room.scene");
        mClassA = StoredSet("cls_a.prop", [](PropertySet& s) {
            s.SetKeyValue(kClassKey, int32_t(7), true);
            s.SetKeyValue(Symbol("Valueless"), int32_t(0), true);
        });
        mClassA->GetKeyInfo(Symbol("Valueless"), PropertySet::eKeyMode_Own)->mValue.Clear();
        mClassB = StoredSet("cls_b.prop");
        ASSERT_TRUE(mClassB.GetObject()); // only loaded parents count as class sets
        gCallbacks = 0;
    }
    void TearDown() override {
        mClassA.Clear();
        mClassB.Clear();
        SceneScriptWorld::TearDown();
    }
    Agent* Make(const char* name, const Handle<PropertySet>& cls) {
        return mRoom->CreateAgent(name, cls, Vector3(), Quaternion(), true);
    }
    // The set the first result of expr stands for (null for nil or an unloadable set).
    PropertySet* SetOf(const std::string& expr) {
        lua_State* L = ScriptManager::GetState();
        const int top = lua_gettop(L);
        PropertySet* set = nullptr;
        if (luaL_loadstring(L, ("return " + expr).c_str()) == 0 && lua_pcall(L, 0, 1, 0) == 0)
            set = ScriptArgToHandle<PropertySet>(L, -1).GetObject();
        lua_settop(L, top);
        return set;
    }
    std::vector<PropertySet*> SetsOf(const std::string& expr) {
        std::vector<PropertySet*> out;
        lua_State* L = ScriptManager::GetState();
        const int top = lua_gettop(L);
        if (luaL_loadstring(L, ("return " + expr).c_str()) == 0 &&
            lua_pcall(L, 0, LUA_MULTRET, 0) == 0)
            for (int i = top + 1; i <= lua_gettop(L); ++i)
                out.push_back(ScriptArgToHandle<PropertySet>(L, i).GetObject());
        lua_settop(L, top);
        return out;
    }
    template <class T> static bool Own(PropertySet* set, const char* key, T& out) {
        return set && set->GetKeyValue(Symbol(key), out, false);
    }

    Scene* mRoom = nullptr;
    Handle<PropertySet> mClassA, mClassB;
};

TEST_F(AgentPropertyScriptsTest, TheSetGettersHandOutTheAgentsChain) {
    Agent* a = Make("a", mClassA);
    SceneSet(a)->AddParent(mClassB, false);
    Handle<PropertySet> transient;
    a->GetTransientProperties(transient);
    EXPECT_EQ(SetOf("AgentGetProperties('a')"), Props(a));
    EXPECT_EQ(SetOf("AgentGetTransientProperties('a')"), transient.GetObject());
    EXPECT_EQ(SetOf("AgentGetRuntimeProperties('a')"), Runtime(a));
    EXPECT_EQ(SetOf("AgentGetSceneProperties('a')"), SceneSet(a));
    EXPECT_EQ(transient.GetObject(), &a->mTransientProps);

    // Class sets come last first.
    std::vector<PropertySet*> want;
    for (const Handle<PropertySet>& h : a->GetClassProperties())
        want.insert(want.begin(), h.GetObject());
    ASSERT_EQ(want.size(), 2u);
    EXPECT_EQ(SetsOf("AgentGetClassProperties('a')"), want);
    Make("plain", Handle<PropertySet>());
    EXPECT_EQ(Eval("select('#', AgentGetClassProperties('plain'))"), "0");

    for (const char* getter :
         {"AgentGetProperties", "AgentGetTransientProperties", "AgentGetRuntimeProperties",
          "AgentGetSceneProperties", "AgentGetClassProperties"})
        EXPECT_EQ(Eval(std::string(getter) + "('nobody')"), "nil") << getter;
    EXPECT_EQ(Reports("ScriptError"), 5) << "each unknown agent is reported once";
}

TEST_F(AgentPropertyScriptsTest, KeysAreReadThroughTheChainWithTheirReports) {
    Make("a", mClassA);
    struct Case {
        const char* expr;
        const char* want;
        int errors;
        int outputs;
    } cases[] = {
        {"AgentGetProperty('a', 'Class Key')", "7", 0, 0},
        {"AgentHasProperty('a', 'Class Key')", "true", 0, 0},
        {"AgentGetProperty('a', 'Missing', false)", "nil", 0, 0},
        {"AgentGetProperty('a', 'Missing')", "nil", 0, 1},
        {"AgentGetProperty('a', 'Missing', nil)", "nil", 0, 0},
        {"AgentHasProperty('a', 'Missing')", "false", 0, 0},
        {"AgentGetProperty('a', 'Valueless', false)", "nil", 0, 0},
        {"AgentHasProperty('a', 'Valueless')", "true", 0, 0},
        {"AgentGetProperty('a', {}, false)", "nil", 1, 0},
        {"AgentHasProperty('a', true)", "false", 1, 0},
        {"AgentGetProperty('nobody', 'Class Key')", "nil", 1, 0},
        {"AgentHasProperty('nobody', 'Class Key')", "false", 1, 0},
    };
    for (const Case& c : cases) {
        ClearReports();
        EXPECT_EQ(Eval(c.expr), c.want) << c.expr;
        EXPECT_EQ(Reports("ScriptError"), c.errors) << c.expr;
        EXPECT_EQ(Reports("ScriptOutput"), c.outputs) << c.expr;
    }
}

TEST_F(AgentPropertyScriptsTest, WritesReachOnlyKeysTheChainHolds) {
    Agent* a = Make("a", mClassA);
    Props(a)->AddKeyCallback(kClassKey, MakeFunctionCallback(&CountCallback));
    const int runtimeKeys = Runtime(a)->GetNumKeys(false);

    Run("AgentSetProperty('a', 'Missing')");
    Run("AgentSetProperty('a', 'Class Key')");
    Run("AgentSetProperty('a', 'Missing', 3)");
    EXPECT_FALSE(Props(a)->HasKey(Symbol("Missing"), true)) << "a write makes no key";
    EXPECT_EQ(Runtime(a)->GetNumKeys(false), runtimeKeys);
    EXPECT_EQ(Reports(""), 1) << "the missing key's write is reported once";

    // A parent's key is written with its type into the runtime set; callbacks follow.
    Run("AgentSetProperty('a', 'Class Key', 9.7)");
    int32_t value = 0;
    EXPECT_TRUE(Own(Runtime(a), "Class Key", value));
    EXPECT_EQ(value, 9);
    EXPECT_EQ(Props(a)->GetNumKeys(false), 0);
    EXPECT_TRUE(Own(mClassA.GetObject(), "Class Key", value));
    EXPECT_EQ(value, 7);
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(gCallbacks, 1);

    Run("AgentSetSceneProperty('a', 'Class Key', 5)");
    EXPECT_TRUE(Own(SceneSet(a), "Class Key", value));
    EXPECT_EQ(value, 5);
    EXPECT_EQ(Eval("AgentGetProperty('a', 'Class Key')"), "9")
        << "the runtime set hides the scene set";

    // A key that is no text or Symbol is the empty Symbol, reported once.
    ClearReports();
    Run("AgentSetProperty('a', {}, 1)");
    EXPECT_EQ(Reports("ScriptError"), 1);
    Run("AgentSetProperty('nobody', 'Class Key', 1)");
    EXPECT_EQ(Reports("ScriptError"), 2) << "no agent: nothing, one report";
}

TEST_F(AgentPropertyScriptsTest, ImportAndRemoveCopyTheKeysOfTheKeySet) {
    // base: k1 = 1, k2 = "base"; src (parent base): k2 = "src", k3 = 3.5; other: k3 = 0 (int).
    Handle<PropertySet> base = StoredSet("base.prop", [](PropertySet& s) {
        s.SetKeyValue(Symbol("k1"), int32_t(1), true);
        s.SetKeyValue(Symbol("k2"), String("base"), true);
    });
    Handle<PropertySet> src = StoredSet("src.prop", [](PropertySet& s) {
        s.SetKeyValue(Symbol("k2"), String("src"), true);
        s.SetKeyValue(Symbol("k3"), 3.5f, true);
    });
    Handle<PropertySet> other = StoredSet(
        "other.prop", [](PropertySet& s) { s.SetKeyValue(Symbol("k3"), int32_t(0), true); });
    ASSERT_TRUE(base.GetObject()); // key sets list the keys of loaded parents
    ASSERT_TRUE(src->AddParent(base, false));

    struct Case {
        const char* what;
        const char* call; // %s is the agent's name
        const char* want; // the runtime set's keys k1..k5 as "k1=1 k2=src ..."
        int errors;
    } cases[] = {
        {"import the source and its parents", "AgentImportPropertyKeyValues('%s', 'src.prop')",
         "k1=1 k2=src k3=3.5 k5=5", 0},
        {"import a parent's keys valued from the source",
         "AgentImportPropertyKeyValues('%s', 'src.prop', 'base.prop')", "k1=1 k2=src k5=5", 0},
        {"an unrelated key set reports and still acts",
         "AgentImportPropertyKeyValues('%s', 'src.prop', 'other.prop')", "k3=3.5 k5=5", 1},
        {"a nil third argument is a key set that does not load",
         "AgentImportPropertyKeyValues('%s', 'src.prop', nil)", "k5=5", 0},
        {"a source that does not load", "AgentImportPropertyKeyValues('%s', 'missing.prop')",
         "k5=5", 0},
        {"the agent's own set is refused",
         "AgentImportPropertyKeyValues('%s', AgentGetProperties('%s'))", "k5=5", 1},
        {"remove the keys the source holds",
         "AgentImportPropertyKeyValues('%s', 'src.prop') "
         "AgentRemovePropertyKeyValues('%s', 'src.prop')",
         "k5=5", 0},
        {"remove a parent's keys",
         "AgentImportPropertyKeyValues('%s', 'src.prop') "
         "AgentRemovePropertyKeyValues('%s', 'src.prop', 'base.prop')",
         "k3=3.5 k5=5", 0},
        {"remove with the agent's own set is refused",
         "AgentImportPropertyKeyValues('%s', 'src.prop') "
         "AgentRemovePropertyKeyValues('%s', AgentGetProperties('%s'))",
         "k1=1 k2=src k3=3.5 k5=5", 1},
        {"no agent", "AgentImportPropertyKeyValues('nobody', 'src.prop')", "k5=5", 1},
        {"a scene's record is no property set: each function reports it",
         "AgentImportPropertyKeyValues('%s', AgentGetScene('%s')) "
         "AgentRemovePropertyKeyValues('%s', 'src.prop', AgentGetScene('%s'))",
         "k5=5", 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "a" + std::to_string(n++);
        Agent* a = Make(name.c_str(), Handle<PropertySet>());
        Runtime(a)->SetKeyValue(Symbol("k5"), int32_t(5), true);
        ClearReports();
        std::string call = c.call;
        for (size_t at; (at = call.find("%s")) != std::string::npos;)
            call.replace(at, 2, name);
        Run(call);
        EXPECT_EQ(Reports("ScriptError"), c.errors);
        std::string got;
        for (const char* k : {"k1", "k2", "k3", "k4", "k5"}) {
            int32_t i = 0;
            String s;
            float f = 0;
            if (Own(Runtime(a), k, i))
                got += std::string(" ") + k + "=" + std::to_string(i);
            else if (Own(Runtime(a), k, s))
                got += std::string(" ") + k + "=" + s.c_str();
            else if (Own(Runtime(a), k, f))
                got += std::string(" ") + k + "=" + (f == 3.5f ? "3.5" : "?");
            else if (Runtime(a)->HasKey(Symbol(k), false))
                got += std::string(" ") + k + "=(other)";
        }
        EXPECT_EQ(got.empty() ? got : got.substr(1), c.want);
        EXPECT_EQ(Props(a)->GetNumKeys(false), 0) << "keys land in the runtime set";
    }
}

TEST_F(AgentPropertyScriptsTest, ImportFromAnotherAgentTakesItsValuesAndTypes) {
    Handle<PropertySet> bClass = StoredSet("b_cls.prop", [](PropertySet& s) {
        s.SetKeyValue(Symbol("k1"), int32_t(11), true);
        s.SetKeyValue(Symbol("k6"), String("b6"), true);
    });
    Handle<PropertySet> keys = StoredSet("keys.prop", [](PropertySet& s) {
        s.SetKeyValue(Symbol("k1"), String("ignored"), true);
        s.SetKeyValue(Symbol("k9"), int32_t(0), true);
    });
    Agent* a = Make("a", Handle<PropertySet>());
    Agent* b = Make("b", bClass);
    Props(b)->SetKeyValue(Symbol("k7"), true, true);

    Run("AgentImportAgentPropertyKeyValues('a', 'b')");
    int32_t i = 0;
    String s;
    bool flag = false;
    EXPECT_TRUE(Own(Runtime(a), "k1", i) && i == 11);
    EXPECT_TRUE(Own(Runtime(a), "k6", s) && s == "b6");
    EXPECT_TRUE(Own(Runtime(a), "k7", flag) && flag);

    // A key set's key the source lacks is set without a value, also over a value held.
    Runtime(a)->SetKeyValue(Symbol("k9"), int32_t(5), true);
    Runtime(a)->SetKeyValue(Symbol("k1"), int32_t(0), true);
    Run("AgentImportAgentPropertyKeyValues('a', 'b', 'keys.prop')");
    EXPECT_TRUE(Own(Runtime(a), "k1", i) && i == 11);
    ASSERT_TRUE(Runtime(a)->HasKey(Symbol("k9"), false));
    EXPECT_EQ(Runtime(a)->GetKeyValuePtr(Symbol("k9"), false), nullptr);

    // Missing agents or key set: nothing (each unknown agent reported).
    const int keysBefore = Runtime(a)->GetNumKeys(false);
    for (const char* call : {"AgentImportAgentPropertyKeyValues('a', 'nobody')",
                             "AgentImportAgentPropertyKeyValues('a', 'nobody', 'b_cls.prop')",
                             "AgentImportAgentPropertyKeyValues('nobody', 'b')",
                             "AgentImportAgentPropertyKeyValues('a', 'b', 'missing.prop')"}) {
        Run(call);
        EXPECT_EQ(Runtime(a)->GetNumKeys(false), keysBefore) << call;
    }
    EXPECT_EQ(Reports("ScriptError"), 3);
}

TEST_F(AgentPropertyScriptsTest, ParenthoodCoversTheAgentSetAndItsAncestors) {
    Handle<PropertySet> grand = StoredSet("grand.prop");
    ASSERT_TRUE(mClassA->AddParent(grand, false));
    StoredSet("unrelated.prop");
    Make("a", mClassA);
    struct Case {
        const char* set;
        const char* want;
    } cases[] = {
        {"AgentGetProperties('a')", "true"},
        {"AgentGetRuntimeProperties('a')", "true"},
        {"AgentGetSceneProperties('a')", "true"},
        {"'cls_a.prop'", "true"},
        {"'grand'", "true"},
        {"'unrelated.prop'", "false"},
        {"'missing.prop'", "false"},
        {"nil", "false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval("AgentIsParentProperty('a', " + std::string(c.set) + ")"), c.want) << c.set;
    EXPECT_EQ(Eval("AgentIsParentProperty('nobody', 'cls_a.prop')"), "false");
}

TEST_F(AgentPropertyScriptsTest, LightingForAllTexturesRewritesEveryEntry) {
    Agent* plain = Make("plain", Handle<PropertySet>());
    Run("AgentSetLightingForAllTextures('plain', 'default')");
    EXPECT_FALSE(Props(plain)->HasKey(kLighting, true));

    Groups groups;
    groups[Symbol("wall.d3dtx")] = Symbol("sun");
    groups[Symbol("floor.d3dtx")] = Symbol("lamp");
    Handle<PropertySet> lit =
        StoredSet("lit.prop", [&](PropertySet& s) { s.SetKeyValue(kLighting, groups, true); });
    Agent* a = Make("a", lit);
    Run("AgentSetLightingForAllTextures('a', 'default')");
    Groups got;
    ASSERT_TRUE(Own(Runtime(a), "Render Lighting Groups", got));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[Symbol("wall.d3dtx")], Symbol("default"));
    EXPECT_EQ(got[Symbol("floor.d3dtx")], Symbol("default"));
    ASSERT_TRUE(Own(lit.GetObject(), "Render Lighting Groups", got));
    EXPECT_EQ(got[Symbol("wall.d3dtx")], Symbol("sun")) << "the class set keeps its map";
}

TEST_F(AgentPropertyScriptsTest, NoFunctionRaisesAnErrorOnAnyArgument) {
    Make("a", mClassA);
    Run(R"(
        failures = ''
        local names = {'AgentGetProperties', 'AgentGetTransientProperties', 'AgentGetRuntimeProperties',
            'AgentGetSceneProperties', 'AgentGetClassProperties', 'AgentGetProperty', 'AgentHasProperty',
            'AgentSetProperty', 'AgentSetSceneProperty', 'AgentRemovePropertyKeyValues',
            'AgentImportPropertyKeyValues', 'AgentImportAgentPropertyKeyValues', 'AgentIsParentProperty',
            'AgentSetLightingForAllTextures', 'AgentGetWorldRot', 'AgentGetWorldRotQuat', 'AgentSetWorldRot',
            'AgentSetWorldRotFromQuat', 'AgentSetWorldPos'}
        local f = function() end
        local argLists = {{n = 0}, {n = 1}, {n = 1, {}}, {n = 3, true, {}, {}}, {n = 4, 'a', f, 1, 2},
            {n = 4, 'a', 'Class Key', {}, f}, {n = 3, 'a', {x = 'q'}, coroutine.create(f)},
            {n = 5, 'a', 'Class Key'}, {n = 3, 12, 3, {w = {}}}, {n = 3, 'a', 'a', 'cls_a.prop'}}
        for _, name in ipairs(names) do
            if type(_G[name]) ~= 'function' then failures = failures .. name .. ' missing; ' end
            for i, args in ipairs(argLists) do
                local ok, e = pcall(_G[name], unpack(args, 1, args.n))
                if not ok then failures = failures .. name .. '#' .. i .. ': ' .. tostring(e) .. '; ' end
            end
        end
    )");
    EXPECT_EQ(Eval("failures"), "");
}

} // namespace
