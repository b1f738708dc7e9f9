// Dialog instances: the walk along next links, the skipping of invisible nodes, the node
// budget, the commands of the run's queue, pending nodes after a jump and the node events.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/EventFrame.h"
#include "core/EventLog.h"
#include "core/support/RecordingEventLog.h"
#include "dialog/DlgCallbacks.h"
#include "dialog/DlgInstance.h"
#include "dialog/support/DlgRuntimeFixture.h"

namespace dlginstancetest {

using namespace dlgtest;

class DlgInstanceRun : public DlgRuntimeWorld {
protected:
    void SetUp() override {
        DlgRuntimeWorld::SetUp();
        EventFrame::Initialize();
    }
    void TearDown() override {
        EventFrame::Shutdown();
        DlgCallbacks::ClearAll();
        DlgRuntimeWorld::TearDown();
    }
    // Stores a graph built by build and answers its loaded handle.
    static DlgNode* Node(const Handle<Dlg>& graph, const char* id) { return graph.GetObject()->FindNode(Id(id)); }
    Ptr<DlgInstance> Started(const Ptr<DlgContext>& root, const char* start) {
        Ptr<DlgInstance> instance(new DlgInstance(root, Handle<Dlg>(), Id(start)));
        instance->Start();
        return instance;
    }
    // The node ids of the "Executing Dialog Node" events, in order.
    static std::vector<uint64_t> Entered(const eventtest::RecordingEventLog& log) {
        std::vector<uint64_t> out;
        for (const eventtest::RecordedEvent& e : log.events) {
            if (const eventtest::RecordedGroup* g = e.Find(Symbol("Executing Dialog Node"))) {
                for (const eventtest::RecordedValue& v : g->values) {
                    EXPECT_EQ(v.severity, 10);
                    out.push_back(v.bits);
                }
            }
        }
        return out;
    }
    static std::vector<uint64_t> Ids(std::initializer_list<const char*> ids) {
        std::vector<uint64_t> out;
        for (const char* id : ids) out.push_back(Id(id).mID.GetCRC());
        return out;
    }
};

// Start, Marker, Notes, Exit in one chain.
void DlgWalkChain(Dlg& g) {
    Chain(Id("head"), {AddNode<DlgNodeStart>(g, "s"), AddNode<DlgNodeMarker>(g, "m"), AddNode<DlgNodeNotes>(g, "n"),
                       AddNode<DlgNodeExit>(g, "x")});
}

TEST_F(DlgInstanceRun, APlayedWalkWritesOneEventPerNodeEnteredAndNoneInEvaluations) {
    Handle<Dlg> graph = StoreGraph("walk.dlog", DlgWalkChain);
    Run("ended = {} function onEnd(id) ended[#ended + 1] = id end");
    struct Case {
        const char* what;
        int32_t mode;
        int32_t firstUpdate;
        bool events;
        int32_t visits;
        int32_t stops; // commands left by the exit node
    };
    const Case cases[] = {
        {"play", DlgContext::eRunPlay, 2, true, 1, 1},
        {"silent", DlgContext::eRunSilent, 2, false, 0, 0},
        {"counting", DlgContext::eRunCounting, 1, false, 1, 0},
    };
    for (const Case& c : cases) {
        State().ClearKeys(false);
        Run("ended = {}");
        eventtest::RecordingEventLog log;
        Ptr<DlgContext> root = Root(c.mode, graph);
        Ptr<DlgInstance> instance = Started(root, "s");
        instance->GetEndCallbacks().AddScriptFunction("onEnd");
        EXPECT_EQ(instance->Update(), c.firstUpdate) << c.what;
        EXPECT_EQ(Entered(log), c.events ? Ids({"s", "m", "n", "x"}) : std::vector<uint64_t>()) << c.what;
        for (const char* id : {"s", "m", "n", "x"}) EXPECT_EQ(root->GetNodeVisitCount(Id(id)), c.visits) << c.what;
        EXPECT_EQ(root->GetCommandQueue()->GetCount(), c.stops) << c.what;
        if (c.stops) {
            EXPECT_EQ(root->GetCommandQueue()->Front()->miPriority, 1000) << c.what;
            EXPECT_EQ(instance->Update(), 2) << c.what; // the exit node keeps running
            EXPECT_FALSE(instance->ProcessCommand(0)) << c.what;
            EXPECT_TRUE(instance->ProcessCommand(DlgInstance::eMaskStop)) << c.what;
            EXPECT_EQ(root->GetCommandQueue()->GetCount(), 0) << c.what;
            EXPECT_EQ(instance->Update(), 1) << c.what;
        }
        EXPECT_EQ(Eval("#ended"), c.firstUpdate == 1 || c.stops ? "1" : "0") << c.what;
        EXPECT_EQ(Entered(log).size(), c.events ? 4u : 0u) << c.what; // no node entered twice
    }
}

TEST_F(DlgInstanceRun, EdgeCases) {
    // Every remaining node invisible: the walk ends in the same update at one unit of budget
    // per skipped node, then goes on with the pending node. The start node, skipped on its
    // first update, is recorded as died off; nodes skipped along next links are not.
    Handle<Dlg> graph = StoreGraph("hidden.dlog", [](Dlg& g) {
        DlgNode* s = AddNode<DlgNodeMarker>(g, "s");
        DlgNode* a = AddNode<DlgNodeMarker>(g, "a");
        DlgNode* b = AddNode<DlgNodeMarker>(g, "b");
        for (DlgNode* n : {s, a, b}) {
            n->mVisCond.mScriptVisCond = "false";
            n->mVisCond.mbDiesOff = true;
        }
        Chain(Id("head"), {s, a, b});
        AddNode<DlgNodeMarker>(g, "p");
    });
    {
        eventtest::RecordingEventLog log;
        Ptr<DlgContext> root = Root(DlgContext::eRunPlay, graph);
        root->SetNodeBudget(10);
        Ptr<DlgInstance> instance(new DlgInstance(root, Handle<Dlg>(), Id("s")));
        DCArray<DlgObjIDAndDlg> pending;
        pending.PushBack(DlgObjIDAndDlg(Id("p"), graph));
        instance->JumpTo(graph, Id("s"), &pending);
        EXPECT_EQ(instance->Update(), 1);
        EXPECT_EQ(root->GetNodeBudget(), 10 - 1 - 2 - 1);
        EXPECT_EQ(Entered(log), Ids({"p"}));
        bool diedOff = false;
        EXPECT_TRUE(State().GetKeyValue(Node(graph, "s")->GetStateKey(256), diedOff, true) && diedOff);
        EXPECT_FALSE(State().HasKey(Node(graph, "a")->GetStateKey(256), true));
    }

    // A budget of 0 runs not even the start node; 1 runs exactly one.
    Handle<Dlg> walk = StoreGraph("walk.dlog", DlgWalkChain);
    for (int32_t budget : {0, 1}) {
        eventtest::RecordingEventLog log;
        Ptr<DlgContext> root = Root(DlgContext::eRunPlay, walk);
        root->SetNodeBudget(budget);
        Ptr<DlgInstance> instance = Started(root, "s");
        EXPECT_EQ(instance->Update(), 1) << budget;
        EXPECT_EQ(Entered(log).size(), size_t(budget)) << budget;
    }

    // A halt at the head of the queue stops the advance.
    {
        eventtest::RecordingEventLog log;
        Ptr<DlgContext> root = Root(DlgContext::eRunPlay, walk);
        Ptr<DlgInstance> instance = Started(root, "s");
        root->GetCommandQueue()->Post(DlgContext::Command::eHalt, 2000);
        EXPECT_EQ(instance->Update(), 1);
        EXPECT_EQ(Entered(log), Ids({"s"}));
        EXPECT_FALSE(instance->ProcessCommand(0x7)); // a halt is never acted on
    }

    // A jump waiting behind a stop is discarded with it.
    {
        Ptr<DlgContext> root = Root(DlgContext::eRunPlay, walk);
        Ptr<DlgInstance> instance = Started(root, "m");
        root->GetCommandQueue()->Post(DlgContext::Command::eJump, 500)->mArgs.SetKeyValue(
            Symbol("jump to node id"), Id("x"), true);
        instance->PostStopCommand(1000);
        EXPECT_TRUE(instance->ProcessCommand(DlgInstance::eMaskJump | DlgInstance::eMaskStop));
        EXPECT_EQ(root->GetCommandQueue()->GetCount(), 0);
        EXPECT_EQ(instance->GetCurrentNodeInstance(), nullptr);
        EXPECT_EQ(instance->Update(), 1);
    }
}

TEST_F(DlgInstanceRun, AJumpIntoAnotherGraphGoesOnThereThenWithThePendingNodes) {
    Handle<Dlg> first = StoreGraph("first.dlog", [](Dlg& g) {
        Chain(Id("h1"), {AddNode<DlgNodeWait>(g, "w"), AddNode<DlgNodeMarker>(g, "after")});
        AddNode<DlgNodeMarker>(g, "back");
    });
    Handle<Dlg> second = StoreGraph("second.dlog", [](Dlg& g) {
        Chain(Id("h2"), {AddNode<DlgNodeMarker>(g, "b1"), AddNode<DlgNodeMarker>(g, "b2")});
    });
    // The wait holds an input condition so that the dialog is running when the jump comes.
    {
        auto* wait = static_cast<DlgNodeWait*>(Node(first, "w"));
        wait->AddCondition(new DlgConditionInput);
    }
    eventtest::RecordingEventLog log;
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay, first);
    Ptr<DlgInstance> instance = Started(root, "w");
    EXPECT_EQ(instance->Update(), 2);
    DlgContext::Command* jump = root->GetCommandQueue()->Post(DlgContext::Command::eJump, 500);
    jump->mArgs.SetKeyValue(Symbol("jump to node id"), Id("b1"), true);
    jump->mArgs.SetKeyValue(Symbol("jump to node dlg"), second, true);
    DCArray<DlgObjIDAndDlg> pending;
    pending.PushBack(DlgObjIDAndDlg(Id("back"), first));
    jump->mArgs.SetKeyValue(Symbol("pending nodes post jump"), pending, true);
    EXPECT_FALSE(instance->ProcessCommand(DlgInstance::eMaskStop)); // the mask does not allow it
    EXPECT_TRUE(instance->ProcessCommand(DlgInstance::eMaskJump));
    EXPECT_EQ(instance->Update(), 1);
    EXPECT_EQ(Entered(log), Ids({"w", "b1", "b2", "back"}));
}

TEST_F(DlgInstanceRun, StopAfterTheCurrentNodeWaitsForItToFinish) {
    Handle<Dlg> graph = StoreGraph("hold.dlog", [](Dlg& g) {
        auto* wait = AddNode<DlgNodeWait>(g, "w");
        wait->AddCondition(new DlgConditionInput);
        Chain(Id("h"), {wait, AddNode<DlgNodeMarker>(g, "m")});
    });
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay, graph);
    Ptr<DlgInstance> instance = Started(root, "w");
    EXPECT_EQ(instance->Update(), 2);
    instance->SetStopAfterCurrentNode(true);
    EXPECT_EQ(instance->Update(), 2);
    EXPECT_EQ(root->GetCommandQueue()->GetCount(), 0);
    int32_t input = -1;
    ASSERT_TRUE(static_cast<DlgNodeInstanceWait*>(instance->GetCurrentNodeInstance().get())->FindInputConditionID(input));
    DlgConditionInstanceInput::SetFired(input, true);
    EXPECT_EQ(instance->Update(), 4);
    EXPECT_EQ(instance->GetStatus(), 4);
    EXPECT_FALSE(instance->GetStopAfterCurrentNode());
    ASSERT_EQ(root->GetCommandQueue()->GetCount(), 1);
    EXPECT_EQ(root->GetCommandQueue()->Front()->mKind, DlgContext::Command::eStop);
    EXPECT_EQ(root->GetNodeVisitCount(Id("m")), 0);
    EXPECT_TRUE(instance->ProcessCommand(DlgInstance::eMaskStop));
    EXPECT_EQ(instance->Update(), 1);
}

TEST_F(DlgInstanceRun, AChainThatLoopsBackEndsWhereItMeetsANodeAgain) {
    Handle<Dlg> graph = StoreGraph("loop.dlog", [](Dlg& g) {
        DlgNode* a = AddNode<DlgNodeMarker>(g, "a");
        DlgNode* b = AddNode<DlgNodeMarker>(g, "b");
        Chain(Id("h"), {a, b});
        b->mNext = DlgNodeLink(Id("a"), 1);
    });
    eventtest::RecordingEventLog log;
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay, graph);
    Ptr<DlgInstance> instance = Started(root, "a");
    EXPECT_EQ(instance->Update(), 1);
    EXPECT_EQ(Entered(log), Ids({"a", "b"}));
}

} // namespace dlginstancetest
