// Opening, adding and removing scenes: the request queues and the frame's pending-scene
// step, activation and deactivation, removing every scene, preloading, and the walk scope
// that defers what scripts ask for inside engine walks.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "meta/Meta.h"
#include "resource/HandleObjectInfo.h"
#include "scene/CameraLayer.h"
#include "scene/LightInstance.h"
#include "scene/SceneAgentKeys.h"
#include "scene/SceneOpening.h"
#include "scene/support/SceneScriptWorld.h"

namespace {

using scenetest::SceneScriptWorld;

std::vector<std::string> gHookCalls;

class SceneOpeningTest : public SceneScriptWorld {
public:
    void TearDown() override {
        SceneScriptWorld::TearDown();
        SetSceneOpenHooks(nullptr);
        gHookCalls.clear();
        Scene::RequestOpen(ResourceAddress(), String());
        Scene::GetPendingAdds().ClearElements();
        Scene::ProcessPendingScenes(); // no state: only the removals, which empty
    }

    // A scene held by a cache record, not active, with records named in agents.
    Scene* Stored(const char* name, std::vector<const char*> agents = {}) {
        Scene* scene = MakeScene(name, false);
        for (const char* agent : agents) scene->AddAgent(agent, Handle<PropertySet>());
        return scene;
    }

    static std::vector<std::string> ActiveNames() {
        std::vector<std::string> out;
        for (Scene* s = Scene::GetSceneList().GetHead(); s; s = Scene::SceneList::Next(s)) out.push_back(s->mName);
        return out;
    }
};

struct PendingCase {
    const char* what;
    bool scripts;
    std::function<void(SceneOpeningTest&)> act;
    std::function<void(SceneOpeningTest&)> check;
};

class PendingStepTest : public SceneOpeningTest, public ::testing::WithParamInterface<PendingCase> {};

// One frame's step after the case's requests.
TEST_P(PendingStepTest, OneFrame) {
    const PendingCase& c = GetParam();
    if (c.scripts) StartScripts();
    c.act(*this);
    Scene::ProcessPendingScenes();
    c.check(*this);
}

const PendingCase kPendingCases[] = {
        {"two opens in a frame open the second", true,
         [](SceneOpeningTest& t) {
             t.Stored("a.scene");
             t.Stored("b.scene");
             Scene::RequestOpen(ResourceAddress("a.scene"), "opened = 'a'");
             Scene::RequestOpen(ResourceAddress("b.scene"), "opened = 'b'");
         },
         [](SceneOpeningTest& t) {
             EXPECT_EQ(SceneOpeningTest::ActiveNames(), std::vector<std::string>{"b.scene"});
             EXPECT_EQ(t.Global("opened"), "b");
         }},
        {"a duplicate add ignores its text", true,
         [](SceneOpeningTest& t) {
             t.Stored("a.scene");
             EXPECT_TRUE(Scene::RequestAdd(ResourceAddress("a.scene"), "added = 1"));
             EXPECT_FALSE(Scene::RequestAdd(ResourceAddress("a.scene"), "added = 2"));
         },
         [](SceneOpeningTest& t) { EXPECT_EQ(t.Global("added"), "1"); }},
        {"an open and an add leave both active, the opened first", true,
         [](SceneOpeningTest& t) {
             t.Stored("a.scene");
             t.Stored("b.scene");
             Scene::RequestAdd(ResourceAddress("b.scene"), "order = (order or '') .. 'b'");
             Scene::RequestOpen(ResourceAddress("a.scene"), "order = (order or '') .. 'a'");
         },
         [](SceneOpeningTest& t) {
             EXPECT_EQ(SceneOpeningTest::ActiveNames(), (std::vector<std::string>{"a.scene", "b.scene"}));
             EXPECT_EQ(t.Global("order"), "ab");
         }},
        {"without a script state removals run, opens and adds wait", false,
         [](SceneOpeningTest& t) {
             t.Stored("old.scene")->Activate();
             t.Stored("a.scene");
             t.Stored("b.scene");
             Scene::RequestOpen(ResourceAddress("a.scene"), "");
             Scene::RequestAdd(ResourceAddress("b.scene"), "");
             Scene::RequestRemove(Symbol("old.scene"));
         },
         [](SceneOpeningTest&) {
             EXPECT_TRUE(SceneOpeningTest::ActiveNames().empty());
             EXPECT_EQ(Scene::GetPendingOpen(), ResourceAddress("a.scene"));
             EXPECT_EQ(Scene::GetPendingAdds().GetSize(), 1);
             EXPECT_EQ(Scene::GetPendingRemovals().GetSize(), 0);
         }},
        {"adding an active scene runs its text and the callback, makes no agents", true,
         [](SceneOpeningTest& t) {
             t.Stored("a.scene")->Activate();
             Scene::FindByName(Symbol("a.scene"))->AddAgent("late", Handle<PropertySet>());
             t.Exec("function EngineOnSceneAddFinished(s) addedScene = SceneGetActiveSceneNames(true)[1] end");
             Scene::RequestAdd(ResourceAddress("a.scene"), "ran = true");
         },
         [](SceneOpeningTest& t) {
             EXPECT_EQ(t.Global("ran"), "true");
             EXPECT_EQ(t.Global("addedScene"), "a.scene");
             EXPECT_EQ(Scene::FindByName(Symbol("a.scene"))->FindAgentEntry(Symbol("late"))->mpAgent.get(), nullptr);
         }},
        {"activating twice makes the agents once", true,
         [](SceneOpeningTest& t) {
             Scene* a = t.Stored("a.scene", {"chair"});
             a->Activate();
             a->Activate();
         },
         [](SceneOpeningTest&) {
             int chairs = 0;
             for (Agent* x = Agent::GetAllAgents().GetHead(); x; x = Agent::AllList::Next(x)) chairs += x->mName == "chair";
             EXPECT_EQ(chairs, 1);
         }},
        {"reopening brings no transient record back", true,
         [](SceneOpeningTest& t) {
             Scene* a = t.Stored("a.scene", {"chair"});
             a->Activate();
             ASSERT_TRUE(a->CreateAgent("ghost", Handle<PropertySet>(), Vector3(), Quaternion(), true));
             Scene::RequestOpen(ResourceAddress("a.scene"), "");
         },
         [](SceneOpeningTest&) {
             Scene* a = Scene::FindByName(Symbol("a.scene"));
             ASSERT_NE(a, nullptr);
             EXPECT_EQ(a->FindAgentEntry(Symbol("ghost")), nullptr);
             EXPECT_EQ(Agent::FindByName(Symbol("ghost")), nullptr);
             EXPECT_NE(Agent::FindByName(Symbol("chair")), nullptr);
         }},
        {"an inherited record gets its agent in the referenced-scene step", true,
         [](SceneOpeningTest& t) {
             Scene* base = t.Stored("base.scene", {"lamp"});
             Scene* top = t.Stored("top.scene");
             Handle<Scene> h;
             top->AddReferencedScene(base->GetHandle(h));
             ASSERT_NE(top->FindAgentEntry(Symbol("lamp")), nullptr);
             EXPECT_EQ(Agent::FindByName(Symbol("lamp")), nullptr); // not active yet
             Scene::RequestOpen(ResourceAddress("top.scene"), "");
         },
         [](SceneOpeningTest&) {
             Agent* lamp = Agent::FindByName(Symbol("lamp"));
             ASSERT_NE(lamp, nullptr);
             EXPECT_EQ(lamp->mpScene, Scene::FindByName(Symbol("top.scene")));
             EXPECT_TRUE(lamp->mbReferenced);
         }},
        {"a scene that does not load is skipped, the open cleared", true,
         [](SceneOpeningTest& t) {
             t.Stored("old.scene")->Activate();
             Scene::RequestOpen(ResourceAddress("missing.scene"), "ran = true");
         },
         [](SceneOpeningTest& t) {
             EXPECT_TRUE(SceneOpeningTest::ActiveNames().empty()); // the open removed every scene first
             EXPECT_TRUE(Scene::GetPendingOpen().IsEmpty());
             EXPECT_EQ(t.Global("ran"), "nil");
         }},
};

INSTANTIATE_TEST_SUITE_P(Cases, PendingStepTest, ::testing::ValuesIn(kPendingCases),
                         [](const ::testing::TestParamInfo<PendingCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

class RecordingLog {
public:
    static void Log(const char*, int line, int64_t seconds, Symbol name) {
        gHookCalls.push_back("log " + std::to_string(line) + " " + std::to_string(seconds) + " " +
                             std::to_string(name == Symbol("street.scene")));
    }
};

TEST_F(SceneOpeningTest, SceneOpenCallsBackAndLogsInOrder) {
    SceneOpenHooks hooks;
    hooks.logSceneOpen = &RecordingLog::Log;
    hooks.runningSeconds = [] { return int64_t(42); };
    hooks.advanceProgramCacheFrame = [] { gHookCalls.push_back("program frame"); };
    hooks.clearSubtitles = [] { gHookCalls.push_back("subtitles"); };
    hooks.resetFrameStatistics = [] { gHookCalls.push_back("statistics"); };
    SetSceneOpenHooks(&hooks);
    StartScripts();
    Stored("Street.scene", {"Street.scene", "door"});
    Exec(R"(
        calls = ''
        function EngineOnScenePreOpen(name) calls = calls .. 'pre ' .. name .. ';' end
        function Street() calls = calls .. 'start ' .. AgentGetName(SceneGetSceneAgent('Street')) .. ';' end
        function EngineOnSceneOpenFinished(s) calls = calls .. 'finished ' .. tostring(SceneIsActive(s)) .. ';' end
    )");
    Exec("SceneOpen('Street')");
    EXPECT_EQ(Global("calls"), "pre Street.scene;");
    EXPECT_TRUE(gHookCalls.empty()); // only a request so far

    const int32_t frame = HandleObjectInfo::GetCacheFrame();
    Scene::ProcessPendingScenes();
    EXPECT_EQ(Global("calls"), "pre Street.scene;start Street.scene;finished true;");
    EXPECT_EQ(gHookCalls, (std::vector<std::string>{"statistics", "log 543 42 1", "program frame", "subtitles"}));
    EXPECT_EQ(HandleObjectInfo::GetCacheFrame(), frame + 1);
    EXPECT_EQ(Reports("ScriptError"), 0);

    // Missing callbacks are skipped without a word.
    Exec("EngineOnScenePreOpen = nil EngineOnSceneOpenFinished = nil Street = nil");
    ClearReports();
    Exec("SceneOpen('Street', 'print')");
    Scene::ProcessPendingScenes();
    EXPECT_EQ(Reports("ScriptError"), 0);
    EXPECT_EQ(SceneOpeningTest::ActiveNames(), std::vector<std::string>{"Street.scene"});

    // A start function that is not defined is reported once, by its name; the scene opens.
    ClearReports();
    Exec("SceneOpen('Street', 'NoSuchStart', 'night')");
    Scene::ProcessPendingScenes();
    const std::vector<std::string> errors = Lines("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "SceneOpen: the start function 'NoSuchStart' of Street.scene is not defined");
    EXPECT_EQ(SceneOpeningTest::ActiveNames(), std::vector<std::string>{"Street.scene"});
}

TEST_F(SceneOpeningTest, ActivationBuildsAndDeactivationTearsDown) {
    SceneOpenHooks hooks;
    hooks.collectReleasedControllers = [] { gHookCalls.push_back("collect"); };
    SetSceneOpenHooks(&hooks);
    StartScripts();
    // The scene's own record last: it is still made first.
    Scene* room = Stored("room.scene", {"chair", "table", "room.scene"});
    HandleObjectInfo* record = room->mpResourceRecord;
    const int32_t locks = record->GetLockCount();
    room->Activate();
    EXPECT_TRUE(room->mbActive);
    EXPECT_EQ(record->GetLockCount(), locks + 1);
    ASSERT_NE(room->GetCameraLayer(), nullptr);
    EXPECT_EQ(room->GetCameraLayer()->GetName(), "room.scene");
    EXPECT_EQ(Agent::GetAllAgents().GetTail(), room->GetSceneAgent()); // made first
    EXPECT_NE(room->GetLightGroup(Symbol("default"), false), nullptr);

    ASSERT_TRUE(room->CreateAgent("ghost", Handle<PropertySet>(), Vector3(), Quaternion(), true));
    room->AddCameraChangeCallback("OnCamera");
    // A light that names a group: dying with its agent, it makes the group again.
    Agent* table = Agent::FindByName(Symbol("table"));
    auto* light = new LightInstance(table);
    ASSERT_TRUE(light);
    table->mpNode->AddObjData<LightInstance>(light, Symbol());
    light->SetGroups(Set<Symbol>{Symbol("lamps")});
    ASSERT_NE(room->GetLightGroup(Symbol("lamps"), false), nullptr);
    Exec(R"(
        destroyed = ''
        for _, name in ipairs({'chair', 'table', 'ghost'}) do
            AgentAddOnDestroyCallback(name, function() destroyed = destroyed .. name .. ';' end)
        end
    )");
    room->Deactivate();
    EXPECT_FALSE(room->mbActive);
    EXPECT_EQ(gHookCalls, std::vector<std::string>{"collect"});
    EXPECT_EQ(Global("destroyed"), "chair;table;ghost;");
    EXPECT_TRUE(room->GetCameraChangeCallbacks().IsEmpty());
    EXPECT_EQ(room->GetCameraLayer(), nullptr);
    EXPECT_TRUE(room->GetLightGroups().IsEmpty());
    EXPECT_EQ(room->FindAgentEntry(Symbol("ghost")), nullptr);
    EXPECT_NE(room->FindAgentEntry(Symbol("chair")), nullptr);
    EXPECT_EQ(record->GetLockCount(), locks);
    EXPECT_TRUE(Scene::GetSceneList().IsEmpty());
}

// An attachment type whose preload operation counts its calls and keeps the parameter.
struct PreloadProbe {
    static int sCalls;
    static float sParameter;
    static int Preload(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
        ++sCalls;
        sParameter = arg ? *static_cast<float*>(arg) : -1.0f;
        return eMetaOp_Succeed;
    }
    GE_META_CLASS("PreloadProbe", 0);
};
int PreloadProbe::sCalls = 0;
float PreloadProbe::sParameter = 0.0f;
void PreloadProbe::BuildMetaClass(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_PreloadDependantResources, &PreloadProbe::Preload);
}

TEST_F(SceneOpeningTest, PreloadingFollowsTheScenesSwitchAndAgentPreLoadPassesZero) {
    StartScripts();
    Scene* room = Stored("room.scene", {"chair"});
    room->Activate();
    Agent* chair = Agent::FindByName(Symbol("chair"));
    ASSERT_TRUE(chair);
    chair->mpNode->GetObjData<PreloadProbe>(Symbol("a"), true);
    chair->mpNode->GetObjData<PreloadProbe>(Symbol("b"), true);
    PreloadProbe::sCalls = 0;
    room->mbPreloadable = false;
    room->PreloadAgents();
    EXPECT_EQ(PreloadProbe::sCalls, 0);
    room->mbPreloadable = true;
    room->PreloadAgents();
    EXPECT_EQ(PreloadProbe::sCalls, 2);
    EXPECT_EQ(PreloadProbe::sParameter, 1.0f);
    Exec("AgentPreLoad('chair')");
    EXPECT_EQ(PreloadProbe::sCalls, 4);
    EXPECT_EQ(PreloadProbe::sParameter, 0.0f);
}

// Scripts called back from inside engine walks delete records and remove every scene; the
// walks never reach what was freed (ASan watches), and the requests take effect after.
TEST_F(SceneOpeningTest, DeletionsFromCallbacksInsideWalksWaitForTheWalksEnd) {
    StartScripts();
    Scene* room = Stored("room.scene", {"room.scene", "a", "b", "c"});
    room->Activate();
    Exec("AgentAddOnDestroyCallback('a', function() SceneDeleteAgent('room.scene', 'b') SceneDeleteAgent('room.scene', 'c') end)");
    Exec("SceneDeleteAgent('room.scene', 'a')"); // outside a walk: at once
    EXPECT_EQ(room->FindAgentEntry(Symbol("a")), nullptr);
    // Asked from the destroy callback: done when the deletion's own walk ended.
    EXPECT_EQ(room->FindAgentEntry(Symbol("b")), nullptr);
    EXPECT_EQ(room->FindAgentEntry(Symbol("c")), nullptr);

    // From a destroy callback during a deactivation: after it.
    Exec("AgentAddOnDestroyCallback('room.scene', function() SceneRemoveAll() SceneDeleteAgent('room.scene', 'room.scene') end)");
    Scene::RequestRemove(Symbol("room.scene"));
    Scene::ProcessPendingScenes();
    EXPECT_FALSE(room->mbActive);
    EXPECT_EQ(room->FindAgentEntry(Symbol("room.scene")), nullptr);

    // From a set-up callback while a scene activates: every scene goes once the pass ends.
    lua_State* L = ScriptManager::GetState();
    Exec("removed = 0 function OnSetup(agent) removed = removed + 1 SceneRemoveAll() end");
    lua_getglobal(L, "OnSetup");
    AppendAgentSetupCallbackRef(luaL_ref(L, LUA_GLOBALSINDEX));
    Scene* hall = Stored("hall.scene", {"lamp", "rug"});
    hall->Activate();
    EXPECT_EQ(Global("removed"), "2");
    EXPECT_FALSE(hall->mbActive);
    EXPECT_TRUE(Scene::GetSceneList().IsEmpty());
    EXPECT_EQ(Agent::FindByName(Symbol("lamp")), nullptr);
}

} // namespace
