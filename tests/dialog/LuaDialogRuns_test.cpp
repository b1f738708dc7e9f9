// The Dlg script functions that start, query, stop, pause and resume dialogs through the
// dialog manager, and what they give without one.
#include <gtest/gtest.h>

#include <string>

#include "dialog/Dlg20System.h"
#include "dialog/DlgCallbacks.h"
#include "dialog/DlgChoice.h"
#include "dialog/DlgCondition.h"
#include "dialog/DlgExecutor.h"
#include "dialog/DlgManager.h"
#include "dialog/DlgNodeKinds.h"
#include "dialog/LuaDialogGraphs.h"
#include "dialog/support/DlgRuntimeFixture.h"
#include "resource/PropertySet.h"
#include "scene/LuaAgents.h"
#include "scene/support/HostileArguments.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"

extern "C" {
#include <lua.h>
}

namespace {

void AddDlgRunScriptTestFamilies() {
    AddScriptManagerFamilies();
    AddAgentScriptFunctions();
    AddDialogGraphScriptFunctions();
}
const ScriptFamilyAdder kDlgRunScriptTestAdders[] = {&AddDlgRunScriptTestFamilies};

std::string DlgRunIdText(const char* name) { return "dlg_id: " + std::to_string(dlgtest::Id(name).Value()); }

// "runs.dlog": m (marker) -> hold (waits for input); Ask (choices) with choice A -> am
// (marker) -> hold2 (waits for input).
class DlgRunScripts : public dlgtest::DlgRuntimeWorld {
protected:
    void SetUp() override {
        SetScriptFamilyAdders(kDlgRunScriptTestAdders, 1);
        DlgRuntimeWorld::SetUp();
        using namespace dlgtest;
        Dlg* g = NewGraph();
        g->mName = "runs.dlog";
        auto* m = AddNode<DlgNodeMarker>(*g, "m");
        auto* hold = AddNode<DlgNodeWait>(*g, "hold");
        hold->AddCondition(new DlgConditionInput);
        Chain(Id("m.chain"), {m, hold});
        auto* ask = AddNode<DlgNodeChoices>(*g, "Ask");
        Chain(Id("Ask.chain"), {ask});
        auto* am = AddNode<DlgNodeMarker>(*g, "am");
        auto* hold2 = AddNode<DlgNodeWait>(*g, "hold2");
        hold2->AddCondition(new DlgConditionInput);
        auto* choice = MakeChild<DlgChoice>("A", "am");
        choice->mParent = DlgNodeLink(Id("Ask"), 1);
        ask->mChoices.AddChild(choice);
        Chain(Id("A"), {am, hold2});
        mGame->Put("runs.dlog", scenetest::StreamBytesOf(g, GraphClass()));
        DeleteGraph(g);
        mGame->Put("other.prop", scenetest::StreamBytesOf(&mOtherProps, GetMetaClassDescription<PropertySet>()));
        Run("began = {} ended = {} nodes = {} notes = 0 "
            "function onBegin(id) began[#began + 1] = id end "
            "function onEnd(id) ended[#ended + 1] = id end "
            "function onNode(dlg, node, id, count) nodes[#nodes + 1] = node end "
            "function onStopNote(id) notes = notes + 1 end");
    }
    void TearDown() override {
        DlgManager::Shutdown();
        DlgCallbacks::ClearAll();
        DlgConditionBits::ClearAll();
        ResetDlg20SystemState();
        DlgRuntimeWorld::TearDown();
    }
    void StartManager() {
        EnableDlg20System(true);
        DlgManager::Initialize();
        ASSERT_NE(DlgManager::GetInstance(), nullptr);
        Run("DlgAddCallbackDialogBegin('onBegin') DlgAddCallbackDialogEnd('onEnd') "
            "DlgSetCallbackNodeBegin('onNode', 'all')");
    }
    static DlgManager& Manager() { return *DlgManager::GetInstance(); }
    bool Paused(int32_t id) {
        Ptr<DlgInstance> instance = Manager().FindInstance(id);
        bool paused = false;
        if (PropertySet* run = instance ? instance->GetRunProps() : nullptr)
            run->GetKeyValue(Symbol(DlgExecutor::kPausedKey), paused, true);
        return paused;
    }

    PropertySet mOtherProps;
};

TEST_F(DlgRunScripts, RunStartsANodeOrTheChainUnderAChildAndTheBeginCallbacksHaveRun) {
    StartManager();
    // Named without the extension, by node name and by id text.
    EXPECT_EQ(Eval("DlgRun('runs', 'm')"), "1");
    EXPECT_EQ(Eval("#began"), "1"); // inside the call
    EXPECT_EQ(Eval("DlgRun('runs.dlog', '" + DlgRunIdText("m") + "')"), "2");
    EXPECT_EQ(Eval("DlgIsRunning(1) and DlgIsRunning(2)"), "true");
    Manager().Update();
    EXPECT_EQ(Eval("table.concat(nodes, ',')"),
              DlgRunIdText("m") + "," + DlgRunIdText("hold") + "," + DlgRunIdText("m") + "," + DlgRunIdText("hold"));

    // A choice: the chain under it.
    Run("nodes = {}");
    EXPECT_EQ(Eval("DlgRun('runs', 'A')"), "3");
    Manager().Update();
    EXPECT_EQ(Eval("table.concat(nodes, ',')"), DlgRunIdText("am") + "," + DlgRunIdText("hold2"));

    // Found nowhere: -1 and no callback.
    struct Case {
        const char* call;
    } nowhere[] = {{"DlgRun('runs', 'nothing')"}, {"DlgRun('absent', 'm')"}, {"DlgRun('runs')"},
                   {"DlgRun('runs', 'dlg_id: 12345')"}, {"DlgRun()"}};
    for (const Case& c : nowhere) {
        EXPECT_EQ(Eval(c.call), "-1") << c.call;
        EXPECT_EQ(Eval("#began"), "3") << c.call;
    }
    EXPECT_EQ(Manager().GetInstanceCount(), 3);
}

TEST_F(DlgRunScripts, StopNotifiesUnlessExactlyTwoArgumentsAndTheSecondIsFalse) {
    StartManager();
    struct Case {
        const char* args;
        int notes;
    } cases[] = {{"", 1}, {", true", 1}, {", false", 0}, {", nil", 0}, {", false, nil", 1}, {", false, false", 1}};
    for (const Case& c : cases) {
        Run("notes = 0 ended = {}");
        const int32_t id = std::stoi(Eval("DlgRun('runs', 'hold')"));
        ASSERT_GT(id, 0) << c.args;
        Manager().FindInstance(id)->GetEndCallbacks().AddScriptFunction("onStopNote");
        Run("DlgStop(" + std::to_string(id) + c.args + ")");
        EXPECT_EQ(Eval("DlgIsRunning(" + std::to_string(id) + ")"), "false") << c.args;
        EXPECT_EQ(Eval("notes"), std::to_string(c.notes)) << c.args;
        EXPECT_EQ(Eval("#ended"), "1") << c.args;
    }
    // Stopping an id that does not run, or none, changes nothing.
    const int32_t id = std::stoi(Eval("DlgRun('runs', 'hold')"));
    Run("DlgStop(999) DlgStop() DlgStopAfterNodeCompletes(999) DlgPause(999) DlgResume(999)");
    EXPECT_NE(Manager().FindInstance(id), nullptr);
}

TEST_F(DlgRunScripts, PauseResumeStopAfterTheNodeAndTheManagerSettings) {
    StartManager();
    const std::string id = Eval("DlgRun('runs', 'm')");
    Run("DlgPause(" + id + ")");
    EXPECT_TRUE(Paused(std::stoi(id)));
    Run("DlgResume(" + id + ")");
    EXPECT_FALSE(Paused(std::stoi(id)));

    // The wait holds; asked to stop after its node, the dialog ends once that node finishes.
    Manager().Update();
    Run("DlgStopAfterNodeCompletes(" + id + ", false)");
    EXPECT_EQ(Eval("DlgIsRunning(" + id + ")"), "true");

    EXPECT_EQ(Manager().mBehaviorFlags & DlgManager::kAllowEndlessLangAliasChain, 0u);
    Run("DlgSetBehaviorAllowEndlessLangAliasChain()");
    EXPECT_EQ(Manager().mBehaviorFlags, DlgManager::kAllowEndlessLangAliasChain);
    Run("DlgSetBehaviorAllowEndlessLangAliasChain()");
    EXPECT_EQ(Manager().mBehaviorFlags, DlgManager::kAllowEndlessLangAliasChain);

    DlgManager::GetRuntimeStateProps().GetObject()->SetKeyValue(Symbol("seen"), true, true);
    Run("DlgClearRuntimeState()");
    EXPECT_FALSE(DlgManager::GetRuntimeStateProps().GetObject()->HasKey(Symbol("seen"), true));
}

TEST_F(DlgRunScripts, WithoutAManagerTheRunningFunctionsGiveTheirEmptyResults) {
    ASSERT_EQ(DlgManager::GetInstance(), nullptr);
    Run("DlgAddCallbackDialogBegin('onBegin')");
    EXPECT_EQ(Eval("DlgRun('runs', 'm')"), "-1");
    EXPECT_EQ(Eval("DlgIsRunning(1)"), "false");
    Run("DlgStop(1) DlgStopAfterNodeCompletes(1) DlgPause(1) DlgResume(1) DlgClearRuntimeState() "
        "DlgSetBehaviorAllowEndlessLangAliasChain()");
    EXPECT_EQ(Eval("#began"), "0");
}

TEST_F(DlgRunScripts, HostileArgumentsAndAnotherResourcesProxyAsTheDialog) {
    StartManager();
    EXPECT_EQ(Eval(scenetest::HostileCallFailures(
                  "'DlgRun', 'DlgIsRunning', 'DlgStop', 'DlgStopAfterNodeCompletes', 'DlgPause', 'DlgResume', "
                  "'DlgClearRuntimeState', 'DlgSetBehaviorAllowEndlessLangAliasChain'")),
              "");
    // A handle on another class's record has no graph: nothing runs.
    Handle<PropertySet> other(ResourceAddress("other.prop"));
    ASSERT_NE(other.GetObject(), nullptr);
    lua_State* L = ScriptManager::GetState();
    ScriptPushHandle(L, other);
    lua_setglobal(L, "otherProxy");
    EXPECT_EQ(Eval("DlgRun(otherProxy, 'm')"), "-1");
    Run("otherProxy = nil");
    EXPECT_EQ(Manager().GetInstanceCount(), 0);
}

} // namespace
