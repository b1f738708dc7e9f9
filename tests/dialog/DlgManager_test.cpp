// The dialog manager: start-up order, ids, the begin and end steps of played dialogs, stops
// asked for during its update, stopping everything, the runtime state and shutdown.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog/Dlg20System.h"
#include "dialog/DlgCallbacks.h"
#include "dialog/DlgManager.h"
#include "dialog/support/DlgRuntimeFixture.h"

namespace dlgmanagertest {

using namespace dlgtest;

std::vector<std::string> gDlgManagerSteps;

// Stops the dialog it sees, at once and with notification, from inside the update.
class DlgStoppingVisitor : public DlgContextVisitor {
public:
    void VisitNodeInstance(Ptr<DlgNodeInstance> node) override {
        DlgManager::GetInstance()->StopDlg(node->GetUniqueID(), true, true);
        mbRemovedMeanwhile = DlgManager::GetInstance()->FindInstance(node->GetUniqueID()) == nullptr;
    }
    bool mbRemovedMeanwhile = true;
};
class DlgStoppingFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> CreateVisitor() override { return Ptr<DlgContextVisitor>(new DlgStoppingVisitor); }
};

class DlgManagerRun : public DlgRuntimeWorld {
protected:
    void SetUp() override {
        DlgRuntimeWorld::SetUp();
        EnableDlg20System(true);
        DlgManager::Initialize();
        ASSERT_NE(DlgManager::GetInstance(), nullptr);
        Dlg* g = NewGraph();
        g->mName = "managed.dlog";
        AddNode<DlgNodeMarker>(*g, "m");
        auto* hold = AddNode<DlgNodeWait>(*g, "hold");
        hold->AddCondition(new DlgConditionInput);
        mGame->Put("managed.dlog", scenetest::StreamBytesOf(g, GraphClass()));
        DeleteGraph(g);
        mGraph = Handle<Dlg>(ResourceAddress("managed.dlog"));
        ASSERT_NE(mGraph.GetObject(), nullptr);
        Run("began = {} ended = {} order = {} "
            "function onBegin(id) began[#began + 1] = id end "
            "function onEnd(id) ended[#ended + 1] = id end");
        DlgCallbacks::DialogBegin().AddScriptFunction("onBegin");
        DlgCallbacks::DialogEnd().AddScriptFunction("onEnd");
    }
    void TearDown() override {
        DlgManager::Shutdown();
        DlgCallbacks::ClearAll();
        DlgConditionBits::ClearAll();
        DlgManager::SetChainContextStep(nullptr);
        DlgManager::SetKindRegistrationStep(nullptr);
        ResetDlg20SystemState();
        mGraph.Clear();
        DlgRuntimeWorld::TearDown();
    }
    // A dialog of the manager's, on the shared state set, with its own id.
    Ptr<DlgContext> Dialog(int32_t mode) {
        return Ptr<DlgContext>(new DlgContext(mGraph, mode, nullptr, Handle<PropertySet>()));
    }
    static DlgManager& Manager() { return *DlgManager::GetInstance(); }
    Handle<Dlg> mGraph;
};

TEST_F(DlgManagerRun, StartsUpInOrderOnlyWithTheSystemOnAndHandsOutIdsFromOne) {
    DlgManager::Shutdown();
    EXPECT_EQ(DlgManager::GetInstance(), nullptr);
    DlgConditionBits::ClearAll();
    gDlgManagerSteps.clear();
    DlgManager::SetChainContextStep([] {
        gDlgManagerSteps.push_back(DlgConditionBits::Get(17) ? "chain after bits" : "chain");
    });
    DlgManager::SetKindRegistrationStep([] {
        gDlgManagerSteps.push_back(DlgConditionBits::Get(17) == 65536 ? "kinds" : "kinds before bits");
    });
    ResetDlg20SystemState();
    EnableDlg20System(false);
    DlgManager::Initialize(); // the system is off: nothing
    if (!IsDlg20SystemEnabled()) {
        EXPECT_EQ(DlgManager::GetInstance(), nullptr);
        EXPECT_TRUE(gDlgManagerSteps.empty());
    }
    EnableDlg20System(true);
    DlgManager::Initialize();
    ASSERT_NE(DlgManager::GetInstance(), nullptr);
    EXPECT_TRUE(Manager().IsInitialized());
    EXPECT_EQ(gDlgManagerSteps, (std::vector<std::string>{"chain", "kinds"}));
    EXPECT_EQ(Manager().GetCommandMask(), 0x3);
    EXPECT_EQ(Dialog(DlgContext::eRunPlay)->GetUniqueID(), 1);
    EXPECT_EQ(Dialog(DlgContext::eRunPlay)->GetUniqueID(), 2);
}

TEST_F(DlgManagerRun, APlayedDialogsEndCallsTheEndListOnceAndRunsItsPostExitCalls) {
    struct Case {
        const char* what;
        int32_t mode;
        const char* began;
        const char* ended;
        const char* order;
    };
    const Case cases[] = {
        {"play", DlgContext::eRunPlay, "1", "1", "a,c"},
        {"silent", DlgContext::eRunSilent, "0", "0", ""},
        {"counting", DlgContext::eRunCounting, "0", "0", ""},
    };
    for (const Case& c : cases) {
        Run("began = {} ended = {} order = {}");
        Ptr<DlgContext> dialog = Dialog(c.mode);
        dialog->AddPostExitScriptCall("order[#order + 1] = 'a'");
        dialog->AddPostExitScriptCall("this is not lua");
        dialog->AddPostExitScriptCall("");
        dialog->AddPostExitScriptCall("order[#order + 1] = 'c'");
        ClearReports();
        ASSERT_NE(Manager().Run(dialog, Id("m"), false), -1) << c.what;
        EXPECT_EQ(Eval("#began"), c.began) << c.what;
        Manager().Update();
        EXPECT_EQ(Manager().GetInstanceCount(), 0) << c.what;
        EXPECT_EQ(Eval("#ended"), c.ended) << c.what;
        EXPECT_EQ(Eval("table.concat(order, ',')"), c.order) << c.what;
        EXPECT_EQ(Reports("ScriptOutput"), c.mode == DlgContext::eRunPlay ? 1 : 0) << c.what; // the failing call
    }
}

TEST_F(DlgManagerRun, AStopAskedForDuringTheUpdateIsCarriedOutRightAfterIt) {
    Ptr<DlgContext> dialog = Dialog(DlgContext::eRunPlay);
    DlgStoppingFactory factory;
    Ptr<DlgContextVisitor> visitor = dialog->AddVisitor(factory);
    const int32_t id = Manager().Run(dialog, Id("hold"), false);
    Manager().Update();
    EXPECT_FALSE(static_cast<DlgStoppingVisitor*>(visitor.get())->mbRemovedMeanwhile);
    EXPECT_EQ(Manager().FindInstance(id), nullptr); // removed in the same frame
    EXPECT_TRUE(Manager().GetStopCommands().empty());
    EXPECT_EQ(Eval("#ended"), "1"); // the end step once; the notification goes to the dialog's own list
}

// Stopping everything is what a quit or a load does: no dialog ended, so neither the dialog's
// own end callbacks nor the dialog-end list run (a game that saves there would save on a
// quit), while each dialog's post-exit calls still run. A dialog ended afterwards notifies.
TEST_F(DlgManagerRun, StopAllDialogsNotifiesNobodyAndClearingTheStateLeavesDialogsRunning) {
    Manager().mExchangeChoreAgentRemap["Bob"] = "Robert";
    Ptr<DlgContext> dialog = Dialog(DlgContext::eRunPlay);
    dialog->CountNodeVisit(Id("m"));
    dialog->AddPostExitScriptCall("order[#order + 1] = 'after'");
    Manager().Run(dialog, Id("hold"), true);
    Manager().Run(Dialog(DlgContext::eRunPlay), Id("hold"), true);
    DlgManager::ClearRuntimeState();
    EXPECT_EQ(dialog->GetNodeVisitCount(Id("m")), 0);
    EXPECT_EQ(Manager().GetInstanceCount(), 2);
    Manager().Update();
    EXPECT_EQ(Manager().GetInstanceCount(), 2);
    Run("ended = {}");
    Manager().StopAllDialogs();
    EXPECT_EQ(Manager().GetInstanceCount(), 0);
    EXPECT_TRUE(Manager().mExchangeChoreAgentRemap.empty());
    EXPECT_EQ(Eval("#ended"), "0");
    EXPECT_EQ(Eval("table.concat(order, ',')"), "after");

    const int32_t later = Manager().Run(Dialog(DlgContext::eRunPlay), Id("hold"), true);
    Manager().StopDlg(later, true, false);
    EXPECT_EQ(Eval("#ended"), "1");
}

TEST_F(DlgManagerRun, ShutdownEmptiesTheCallbacksBeforeTheDialogsGo) {
    Ptr<DlgContext> dialog = Dialog(DlgContext::eRunPlay);
    dialog->AddPostExitScriptCall("order[#order + 1] = 'after'");
    Manager().Run(dialog, Id("hold"), true);
    dialog = nullptr;
    DlgManager::Shutdown();
    EXPECT_EQ(DlgManager::GetInstance(), nullptr);
    EXPECT_EQ(Eval("#ended"), "0");
    EXPECT_EQ(Eval("table.concat(order, ',')"), "after");
    DlgManager::Shutdown(); // nothing left to shut down
}

} // namespace dlgmanagertest
