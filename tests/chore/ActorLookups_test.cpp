// Translating between actors, agents and models: the agent map's look-ups, the project's
// choice between agent map and actor-agent mapper, actors' style guides, and the actor
// script functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chore/ActorAgentMapper.h"
#include "chore/AgentMap.h"
#include "chore/ChoreMetaClasses.h"
#include "chore/LuaActors.h"
#include "chore/StyleGuide.h"
#include "chore/support/ChoreScriptFamilies.h"
#include "resource/ResourcePreferences.h"
#include "scene/support/HostileArguments.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneScriptWorldOf.h"
#include "scene/support/SceneStreams.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"

namespace {

AgentMap::AgentMapEntry ActorLookupEntry(const char* name, const char* actor, std::initializer_list<const char*> models) {
    AgentMap::AgentMapEntry e;
    e.mzName = name;
    e.mzActor = actor;
    for (const char* m : models) e.mazModels.insert(m);
    return e;
}

// Agents "Bob" (actor BOB, two models), "bob2" (actor bob too), "guard" (Guard, no model),
// "Zed" (actor zed, sharing obj_shared with Bob).
AgentMap ActorLookupMap() {
    AgentMap map;
    map.maAgents["bob2"] = ActorLookupEntry("bob2", "bob", {"obj_bobBody"});
    map.maAgents["Bob"] = ActorLookupEntry("Bob", "BOB", {"obj_bobHead", "obj_bobBody", "OBJ_SHARED"});
    map.maAgents["guard"] = ActorLookupEntry("guard", "Guard", {});
    map.maAgents["Zed"] = ActorLookupEntry("Zed", "zed", {"obj_shared"});
    return map;
}

TEST(ActorLookups, TheAgentMapAnswersByKeyOrderExactAgentsAndAnyCaseActorsAndModels) {
    const AgentMap map = ActorLookupMap();
    EXPECT_TRUE(map.HasAgents());
    EXPECT_FALSE(AgentMap().HasAgents());
    // Two agents play bob: the first in byte order ("Bob" < "bob2").
    EXPECT_EQ(map.ActorToAgent("bob"), "Bob");
    EXPECT_EQ(map.ActorToAgent("GUARD"), "guard");
    EXPECT_EQ(map.ActorToAgent("nobody"), "");
    EXPECT_EQ(map.AgentToActor("Bob"), "BOB");
    EXPECT_EQ(map.AgentToActor("bob"), "") << "agent names are exact";
    ASSERT_NE(map.FindEntry("guard"), nullptr);
    EXPECT_EQ(map.FindEntry("Guard"), nullptr);

    struct Row {
        const char* agent;
        const char* previous;
        const char* want;
    };
    const Row models[] = {
        {"Bob", "", "OBJ_SHARED"},           // byte order: upper case first
        {"Bob", "obj_shared", "obj_bobBody"}, // the previous found ignoring case
        {"Bob", "obj_bobBody", "obj_bobHead"},
        {"Bob", "obj_bobHead", ""}, // after the last
        {"Bob", "obj_other", ""},   // not a model of the agent
        {"guard", "", ""},          // no models
        {"nobody", "", ""},
        {"bob", "", ""}, // the agent is exact
    };
    for (const Row& r : models) EXPECT_EQ(map.GetNextModel(r.agent, r.previous), r.want) << r.agent << " " << r.previous;
    const Row agents[] = {
        {"obj_shared", "", "Bob"}, {"obj_shared", "BOB", "Zed"}, {"obj_shared", "Zed", ""},
        {"OBJ_BOBBODY", "", "Bob"}, {"obj_bobBody", "bob", "bob2"}, {"obj_bobBody", "nobody", ""},
    };
    for (const Row& r : agents)
        EXPECT_EQ(map.GetNextAgentWithModel(r.agent, r.previous), r.want) << r.agent << " " << r.previous;

    Set<String> names;
    names.insert("already");
    map.GetAgents(names);
    EXPECT_EQ(std::vector<String>(names.begin(), names.end()),
              (std::vector<String>{"Bob", "Zed", "already", "bob2", "guard"}));
}

// ---- the project's maps

PropertySet* sActorLookupPrefs = nullptr;
PropertySet* ActorLookupPrefsGetter() { return sActorLookupPrefs; }

class ActorLookupWorld : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        RegisterChoreMetaClasses();
        sActorLookupPrefs = &mPrefs;
        ResourcePreferences::SetGetter(&ActorLookupPrefsGetter);
    }
    void TearDown() override {
        ResourcePreferences::SetGetter(nullptr);
        sActorLookupPrefs = nullptr;
        PropertySet::ProcessPendingChanges();
        HandleObjectInfo::DestroyUnreferenced();
        SceneFixture::TearDown();
    }
    // The agent map of ActorLookupMap (or an empty one) named by the preferences.
    void UseAgentMap(bool withAgents) {
        AgentMap map = withAgents ? ActorLookupMap() : AgentMap();
        const char* name = withAgents ? "project.amap" : "empty.amap";
        mGame->Put(name, scenetest::StreamBytesOf(&map, GetMetaClassDescription<AgentMap>()));
        mPrefs.SetKeyValue(Symbol("Agent Map"), String(name), true);
    }
    // A mapper knowing Hero -> hero_agent and Villain -> villain_agent; Villain acts.
    void UseMapper() {
        ActorAgentMapper mapper;
        mapper.mActorAgentMap.SetKeyValue(Symbol("Hero"), String("hero_agent"), true);
        mapper.mActorAgentMap.SetKeyValue(Symbol("Villain"), String("villain_agent"), true);
        mapper.mActionActors.insert("Villain");
        mGame->Put("project.aam", scenetest::StreamBytesOf(&mapper, GetMetaClassDescription<ActorAgentMapper>()));
        mPrefs.SetKeyValue(Symbol("Actor to Agent Map"), String("project.aam"), true);
    }
    PropertySet mPrefs;
};

using ActorLookupsTest = ActorLookupWorld;

TEST_F(ActorLookupsTest, AnAgentMapWithAgentsAnswersAloneElseTheMapperAnswers) {
    EXPECT_TRUE(AgentMap::GetAgentMapHandle().IsEmpty());
    EXPECT_TRUE(ActorAgentMapper::GetActorAgentMapperHandle().IsEmpty());
    EXPECT_EQ(ActorAgentMapper::ActorToAgent("Hero"), "");
    EXPECT_FALSE(ActorAgentMapper::IsActor("Hero"));

    UseMapper();
    struct Row {
        const char* name;
        const char* agent;
        bool actor;
        bool action;
    };
    // An empty agent map counts as none: the mapper answers in any case.
    for (bool emptyMap : {false, true}) {
        if (emptyMap) UseAgentMap(false);
        for (const Row& r : {Row{"hero", "hero_agent", true, false}, Row{"VILLAIN", "villain_agent", true, true},
                             Row{"Bob", "", false, false}}) {
            SCOPED_TRACE(std::string(r.name) + (emptyMap ? " empty map" : ""));
            EXPECT_EQ(ActorAgentMapper::ActorToAgent(r.name), r.agent);
            EXPECT_EQ(ActorAgentMapper::IsActor(r.name), r.actor);
            EXPECT_EQ(ActorAgentMapper::IsActionActor(r.name), r.action);
        }
    }
    // With agents the map alone answers: the mapper's actors are unknown, none acts.
    UseAgentMap(true);
    EXPECT_FALSE(AgentMap::GetAgentMapHandle().IsEmpty());
    for (const Row& r : {Row{"hero", "", false, false}, Row{"VILLAIN", "", false, false}, Row{"bob", "Bob", true, false},
                         Row{"zed", "Zed", true, false}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ActorAgentMapper::ActorToAgent(r.name), r.agent);
        EXPECT_EQ(ActorAgentMapper::IsActor(r.name), r.actor);
        EXPECT_EQ(ActorAgentMapper::IsActionActor(r.name), r.action);
    }
}

TEST_F(ActorLookupsTest, AnActorsStyleGuideIsNamedByActorAndSuffixWhenALocationHoldsIt) {
    mGame->Put("BOB-body.style", {});
    mGame->Put("BOB.style", {});
    EXPECT_EQ(GetActorStyleGuide("BOB", "body").GetObjectName(), Symbol("BOB-body.style"));
    EXPECT_EQ(GetActorStyleGuide("BOB", "").GetObjectName(), Symbol("BOB.style"));
    EXPECT_TRUE(GetActorStyleGuide("BOB", "head").IsEmpty());
    EXPECT_TRUE(GetActorStyleGuide("", "body").IsEmpty());
    EXPECT_TRUE(GetActorStyleGuide("", "").IsEmpty());
}

// ---- script functions

class ActorScriptsTest : public scenetest::SceneScriptWorldOf<ActorLookupWorld> {
protected:
    void SetUp() override {
        SceneScriptWorldOf::SetUp();
        choretest::InstallScriptFamilies();
        StartScripts();
    }
    // The table the expression gives, "k=v" joined, or what it gives otherwise.
    std::string Listed(const std::string& expression) {
        return Eval("(function(t) if type(t) ~= 'table' then return type(t) end local s = {} "
                    "for k, v in pairs(t) do s[#s + 1] = k .. '=' .. v end table.sort(s) "
                    "return table.concat(s, ' ') end)(" + expression + ")");
    }
};

TEST_F(ActorScriptsTest, AgentToActorIgnoresTheMapperWhileActorToAgentUsesIt) {
    UseMapper();
    EXPECT_EQ(Eval("ActorToAgent('HERO')"), "hero_agent");
    EXPECT_EQ(Eval("AgentToActor('hero_agent')"), "");
    EXPECT_EQ(Eval("select('#', AgentToModels('Bob'))"), "0") << "no agent map, no value";
    EXPECT_EQ(Eval("select('#', ModelToAgents('obj_shared'))"), "0");
    EXPECT_EQ(Eval("select('#', GetAgents())"), "0");
    UseAgentMap(true);
    EXPECT_EQ(Eval("AgentToActor('Bob')"), "BOB");
    EXPECT_EQ(Eval("AgentToActor('bob')"), "");
    EXPECT_EQ(Eval("ActorToAgent('bob')"), "Bob");
    EXPECT_EQ(Eval("ActorToAgent('HERO')"), "") << "the map with agents answers alone";
    EXPECT_EQ(Reports("ScriptError"), 0);
}

TEST_F(ActorScriptsTest, TheListsHoldNamesInOrderFromKeyOne) {
    UseAgentMap(true);
    EXPECT_EQ(Listed("AgentToModels('Bob')"), "1=OBJ_SHARED 2=obj_bobBody 3=obj_bobHead");
    EXPECT_EQ(Listed("AgentToModels('nobody')"), "") << "an empty table";
    EXPECT_EQ(Listed("AgentToModels('guard')"), "");
    EXPECT_EQ(Listed("ModelToAgents('OBJ_BOBBODY')"), "1=Bob 2=bob2");
    EXPECT_EQ(Listed("ModelToAgents('none')"), "");
    EXPECT_EQ(Listed("GetAgents()"), "1=Bob 2=Zed 3=bob2 4=guard");
    // An empty agent map is still a map: empty tables.
    UseAgentMap(false);
    EXPECT_EQ(Listed("AgentToModels('Bob')"), "");
    EXPECT_EQ(Listed("GetAgents()"), "");
}

TEST_F(ActorScriptsTest, WalksOverNamesDifferingOnlyByCaseEnd) {
    AgentMap map;
    map.maAgents["Twin"] = ActorLookupEntry("Twin", "t", {"Head", "head", "HEAD"});
    map.maAgents["twin"] = ActorLookupEntry("twin", "t", {"head"});
    mGame->Put("twins.amap", scenetest::StreamBytesOf(&map, GetMetaClassDescription<AgentMap>()));
    mPrefs.SetKeyValue(Symbol("Agent Map"), String("twins.amap"), true);
    EXPECT_EQ(Listed("AgentToModels('Twin')"), "1=HEAD 2=Head");
    EXPECT_EQ(Listed("ModelToAgents('head')"), "1=Twin 2=twin");
}

TEST_F(ActorScriptsTest, HostileArgumentsRaiseNothingAndWrongTypesAreReportedOnce) {
    UseAgentMap(true);
    EXPECT_EQ(Eval(scenetest::HostileCallFailures(
                  "'ActorToAgent', 'AgentToActor', 'AgentToModels', 'ModelToAgents', 'GetAgents'")),
              "");
    struct Row {
        const char* function;
        const char* call;
        const char* want;
    };
    for (const Row& r : {Row{"ActorToAgent", "ActorToAgent({})", ""}, Row{"AgentToActor", "AgentToActor(true)", ""},
                         Row{"AgentToModels", "type(AgentToModels(function() end))", "table"},
                         Row{"ModelToAgents", "type(ModelToAgents({x = 1}))", "table"}}) {
        SCOPED_TRACE(r.call);
        ClearReports();
        EXPECT_EQ(Eval(r.call), r.want);
        ASSERT_EQ(Reports("ScriptError"), 1);
        const std::string line = GetEngineConsole()->GetLine(0).mText;
        EXPECT_NE(line.find(r.function), std::string::npos) << line;
    }
    ClearReports();
    EXPECT_EQ(Eval("AgentToActor(nil)"), "");
    EXPECT_EQ(Eval("ActorToAgent(7)"), "");
    EXPECT_EQ(Reports("ScriptError"), 0) << "nil and numbers are names";
}

} // namespace
