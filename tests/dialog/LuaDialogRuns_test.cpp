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
#include "dialog/support/DialogScriptFamilies.h"
#include "resource/PropertySet.h"
#include "scene/LuaAgents.h"
#include "scene/support/HostileArguments.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptValues.h"

extern "C" {
#include <lua.h>
}

namespace {

std::string DlgRunIdText(const char* name) { return "dlg_id: " + std::to_string(dlgtest::Id(name).Value()); }

// "runs.dlog": m (marker) -> hold (waits for input); Ask (choices) with choice A -> am
// (marker) -> hold2 (waits for input); q (marker, ends in its first update).
class DlgRunScripts : public dlgtest::DlgRuntimeWorld {
protected:
    void SetUp() override {
        dlgtest::InstallScriptFamilies();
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
        Chain(Id("q.chain"), {AddNode<DlgNodeMarker>(*g, "q")});
        mGame->Put("runs.dlog", scenetest::StreamBytesOf(g, GraphClass()));
        DeleteGraph(g);
        mGame->Put("other.prop", scenetest::StreamBytesOf(&mOtherProps, GetMetaClassDescription<PropertySet>()));
        Run("began = {} ended = {} nodes = {} notes = 0 "
            "function onBegin(id) began[#began + 1] = id end "
            "function onEnd(id) ended[#ended + 1] = id end "
            "function onNode(dlg, node, id, count) nodes[#nodes + 1] = node end "
            "function onStopNote(id) notes = notes + 1 end "
            "function note(s) log = log .. s end");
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

    // The end callbacks of the running instance id (-1 when it does not run).
    static int EndCallbackCount(int32_t id) {
        Ptr<DlgInstance> instance = Manager().FindInstance(id);
        return instance ? instance->GetEndCallbacks().Count() : -1;
    }
    Ptr<ScriptObject> GlobalThread(const char* name) {
        lua_State* L = ScriptManager::GetState();
        lua_getglobal(L, name);
        Ptr<ScriptObject> thread = ScriptArgToObject(L, -1, true);
        lua_pop(L, 1);
        return thread;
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
    // The waiting ones neither wait nor yield.
    Run("log = '' ThreadStart(function() note('a') n = select('#', DlgRunAndWait('runs', 'm')) DlgWait(1) note('b') end)");
    EXPECT_EQ(Eval("log"), "ab");
    EXPECT_EQ(Eval("n"), "0");
}

// A thread waiting in DlgRunAndWait or DlgWait resumes, with no values, inside the end of
// the dialog: its natural end or a stop that notifies.
TEST_F(DlgRunScripts, RunAndWaitAndWaitResumeTheThreadWhenTheDialogEnds) {
    StartManager();
    struct Case {
        const char* body; // the thread's code between its two notes
        const char* end;  // script that ends the dialog: "" for an update
    } cases[] = {
        {"n = select('#', DlgRunAndWait('runs', 'q'))", ""},
        {"n = select('#', DlgRunAndWait('runs', 'hold'))", "DlgStop(DlgLast)"},
        {"DlgLast = DlgRun('runs', 'q') n = select('#', DlgWait(DlgLast))", ""},
        {"DlgLast = DlgRun('runs', 'A') n = select('#', DlgWait(DlgLast, 'extra'))", "DlgStop(DlgLast, true)"},
    };
    for (const Case& c : cases) {
        Run(std::string("log = '' n = nil ended = {} t = ThreadStart(function() note('a') ") + c.body +
            " note('b') end)");
        EXPECT_EQ(Eval("log"), "a") << c.body;
        ASSERT_EQ(Manager().GetInstanceCount(), 1) << c.body;
        const int32_t id = Manager().GetInstanceIDs()[0];
        Run("DlgLast = " + std::to_string(id));
        ScriptManager::Update();
        EXPECT_EQ(Eval("log"), "a") << c.body << ": a dialog wait is not resumed by the frame";
        if (*c.end) Run(c.end);
        else Manager().Update();
        EXPECT_EQ(Eval("log"), "ab") << c.body;
        EXPECT_EQ(Eval("n"), "0") << c.body;
        EXPECT_EQ(Eval("#ended"), "1") << c.body;
        Manager().Update();
        EXPECT_EQ(Manager().GetInstanceCount(), 0) << c.body;
    }
}

// Nothing to wait for: no wait is armed and the call returns at once, without yielding.
TEST_F(DlgRunScripts, WaitingFunctionsReturnAtOnceWhenNothingRunsOrOutsideAThread) {
    StartManager();
    const int32_t ended = std::stoi(Eval("DlgRun('runs', 'q')"));
    Manager().Update();
    ASSERT_EQ(Manager().FindInstance(ended), nullptr);
    const std::string endedId = std::to_string(ended);
    const std::string calls[] = {"DlgRunAndWait('runs', 'nothing')", "DlgRunAndWait('absent', 'm')",
                                 "DlgRunAndWait()", "DlgWait(" + endedId + ")", "DlgWait(999)", "DlgWait()"};
    for (const std::string& call : calls) {
        Run("log = '' ThreadStart(function() note('a') n = select('#', " + call + ") note('b') end)");
        EXPECT_EQ(Eval("log"), "ab") << call;
        EXPECT_EQ(Eval("n"), "0") << call;
    }
    EXPECT_EQ(Manager().GetInstanceCount(), 0);

    // Where no engine thread could be suspended (below pcall, in a coroutine of the
    // script's own) the dialog runs, nothing waits on it and the call returns.
    Run("log = '' ThreadStart(function() note('a') pcall(DlgRunAndWait, 'runs', 'hold') note('b') end)");
    EXPECT_EQ(Eval("log"), "ab");
    ASSERT_EQ(Manager().GetInstanceCount(), 1);
    const int32_t id = Manager().GetInstanceIDs()[0];
    EXPECT_EQ(EndCallbackCount(id), 0);
    Run("log = '' ThreadStart(function() note('a') coroutine.wrap(function() DlgWait(" + std::to_string(id) +
        ") end)() note('b') end)");
    EXPECT_EQ(Eval("log"), "ab");
    EXPECT_EQ(EndCallbackCount(id), 0);
}

// A killed waiter takes its wake back at once: the dialog's end resumes nothing and touches
// nothing of the collected thread. A stop that notifies nobody leaves a waiter asleep and
// gives its reference back with the instance.
TEST_F(DlgRunScripts, AKilledWaiterIsNotResumedAndAnUnnotifiedStopLeavesTheWaiterAsleep) {
    StartManager();
    for (const char* wait : {"DlgRunAndWait('runs', 'hold')", "DlgWait(DlgRun('runs', 'hold'))"}) {
        Run(std::string("log = '' k = ThreadStart(function() note('k') ") + wait + " note('K') end)");
        ASSERT_EQ(Manager().GetInstanceCount(), 1) << wait;
        const int32_t id = Manager().GetInstanceIDs()[0];
        Run("w = ThreadStart(function() note('w') DlgWait(" + std::to_string(id) + ") note('W') end)");
        EXPECT_EQ(EndCallbackCount(id), 2) << wait;
        Run("ThreadKill(k, true) k = nil collectgarbage('collect')");
        ScriptManager::Update();
        EXPECT_EQ(EndCallbackCount(id), 1) << wait;
        Run("DlgStop(" + std::to_string(id) + ")");
        EXPECT_EQ(Eval("log"), "kwW") << wait;
        Manager().Update();
    }

    Run("log = '' t = ThreadStart(function() note('a') DlgRunAndWait('runs', 'hold') note('b') end)");
    const int32_t id = Manager().GetInstanceIDs()[0];
    Ptr<ScriptObject> t = GlobalThread("t");
    ASSERT_NE(t, nullptr);
    const int32_t withWake = t->GetRefCount();
    Run("DlgStop(" + std::to_string(id) + ", false)");
    EXPECT_EQ(Manager().FindInstance(id), nullptr);
    EXPECT_EQ(t->GetRefCount(), withWake - 1);
    Manager().Update();
    ScriptManager::Update();
    EXPECT_EQ(Eval("log"), "a");
    EXPECT_EQ(t->GetThreadState(), uint32_t(ThreadData::kSleeping));
    Run("ThreadWake(t)");
    EXPECT_EQ(Eval("log"), "ab");
}

TEST_F(DlgRunScripts, HostileArgumentsAndAnotherResourcesProxyAsTheDialog) {
    StartManager();
    EXPECT_EQ(Eval(scenetest::HostileCallFailures(
                  "'DlgRun', 'DlgRunAndWait', 'DlgWait', 'DlgIsRunning', 'DlgStop', 'DlgStopAfterNodeCompletes', 'DlgPause', 'DlgResume', "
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
