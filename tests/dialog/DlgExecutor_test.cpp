// Dialog executors: starting at a node or below a child, the command mask, the per-frame
// pass in id order with its cycle bound, stops, pauses and removal.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog/DlgCallbacks.h"
#include "dialog/DlgChoice.h"
#include "dialog/DlgExecutor.h"
#include "dialog/support/DlgRuntimeFixture.h"

namespace dlgexecutortest {

using namespace dlgtest;

// Counts its hooks.
class DlgCountingExecutor : public DlgExecutor {
public:
    void OnInstanceStarted(const Ptr<DlgInstance>&) override { ++mStarted; }
    void OnInstanceEnded(const Ptr<DlgInstance>&) override { ++mEnded; }
    int mStarted = 0;
    int mEnded = 0;
};

// Posts a jump to the other of two nodes whenever it sees a node instance: two jumps aimed
// at each other.
class DlgPingPongVisitor : public DlgContextVisitor {
public:
    void VisitNodeInstance(Ptr<DlgNodeInstance> node) override {
        ++miVisitCount;
        const DlgObjID target = node->GetNode()->mDlgObjID == DlgObjID(String("ping")) ? DlgObjID(String("pong"))
                                                                                     : DlgObjID(String("ping"));
        node->GetCommandQueue()->Post(DlgContext::Command::eJump, 500)->mArgs.SetKeyValue(Symbol("jump to node id"),
                                                                                         target, true);
    }
};
class DlgPingPongFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> CreateVisitor() override { return Ptr<DlgContextVisitor>(new DlgPingPongVisitor); }
};

class DlgExecutorRun : public DlgRuntimeWorld {
protected:
    void SetUp() override {
        DlgRuntimeWorld::SetUp();
        mGraph = StoreGraph("exec.dlog", [](Dlg& g) {
            auto* hold = AddNode<DlgNodeWait>(g, "hold");
            hold->AddCondition(new DlgConditionInput);
            Chain(Id("h1"), {AddNode<DlgNodeMarker>(g, "m"), hold});
            auto* ask = AddNode<DlgNodeChoices>(g, "ask");
            ask->mChoices.AddChild(MakeChild<DlgChoice>("ask.yes", "c1"));
            Chain(Id("ask.yes"), {AddNode<DlgNodeMarker>(g, "c1")});
            for (const char* id : {"ping", "pong"}) AddNode<DlgNodeWait>(g, id)->AddCondition(new DlgConditionInput);
            auto* timed = AddNode<DlgNodeWait>(g, "timed");
            auto* condition = new DlgConditionTime;
            condition->mSeconds = 2.0f;
            timed->AddCondition(condition);
        });
    }
    void TearDown() override {
        mGraph.Clear();
        DlgCallbacks::ClearAll();
        DlgRuntimeWorld::TearDown();
    }
    void Advance(double seconds) { mHost.mTotalGameTime += seconds; }
    Handle<Dlg> mGraph;
};

TEST_F(DlgExecutorRun, StartsAtANodeOrBelowAChildAndNothingWhenEitherIsMissing) {
    DlgCountingExecutor executor;
    mGenerator.miNextUniqueID = 5;
    EXPECT_EQ(executor.Run(Root(DlgContext::eRunPlay, mGraph), Id("missing"), false), -1);
    EXPECT_EQ(executor.RunFromChild(Root(DlgContext::eRunPlay, mGraph), Id("ask"), Id("ask.no"), false), -1);
    EXPECT_EQ(executor.RunFromChild(Root(DlgContext::eRunPlay, mGraph), Id("nowhere"), Id("ask.yes"), false), -1);
    EXPECT_EQ(executor.Run(Root(DlgContext::eRunPlay, Handle<Dlg>()), Id("m"), false), -1); // no graph
    EXPECT_EQ(executor.GetInstanceCount(), 0);
    EXPECT_EQ(executor.mStarted, 0);

    Ptr<DlgContext> root = Root(DlgContext::eRunPlay, mGraph);
    const int32_t id = executor.RunFromChild(root, Id("ask"), Id("ask.yes"), true);
    EXPECT_EQ(id, root->GetUniqueID());
    EXPECT_EQ(executor.mStarted, 1);
    EXPECT_EQ(root->GetNodeVisitCount(Id("c1")), 1); // stepped at once, under the child
    EXPECT_EQ(root->GetNodeVisitCount(Id("ask")), 0);
    executor.Update();
    EXPECT_EQ(executor.GetInstanceCount(), 0);
    EXPECT_EQ(executor.mEnded, 1);
}

TEST_F(DlgExecutorRun, TheFlagsGiveTheCommandMask) {
    struct Case {
        uint32_t flags;
        int32_t mask;
    };
    const Case cases[] = {{0x0, 0x0}, {0x1, 0x3}, {0x2, 0x5}, {0x3, 0x3}, {0x4, 0x2}, {0x6, 0x7}, {0x7, 0x3}};
    for (const Case& c : cases) {
        DlgExecutor executor;
        executor.mFlags = c.flags;
        EXPECT_EQ(executor.GetCommandMask(), c.mask) << c.flags;
    }
}

TEST_F(DlgExecutorRun, TwoJumpsAimedAtEachOtherEndAfterTwentyFiveActedCycles) {
    DlgCountingExecutor executor;
    executor.mFlags = 0x3;
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay, mGraph);
    DlgPingPongFactory factory;
    Ptr<DlgContextVisitor> visitor = root->AddVisitor(factory);
    ASSERT_NE(executor.Run(root, Id("ping"), false), -1);
    executor.Update();
    EXPECT_EQ(executor.GetInstanceCount(), 0);
    EXPECT_EQ(executor.mEnded, 1);
    EXPECT_EQ(visitor->miVisitCount, DlgExecutor::kMaxCycles); // no 26th update

    // An organizer's executor (flags 0) acts on nothing: the jump waits in the queue.
    DlgExecutor organizer;
    Ptr<DlgContext> other = Root(DlgContext::eRunPlay, mGraph);
    Ptr<DlgContextVisitor> second = other->AddVisitor(factory);
    ASSERT_NE(organizer.Run(other, Id("ping"), false), -1);
    organizer.Update();
    organizer.Update();
    EXPECT_EQ(second->miVisitCount, 1);
    EXPECT_EQ(other->GetCommandQueue()->GetCount(), 1);
    EXPECT_EQ(organizer.GetInstanceCount(), 1);
}

TEST_F(DlgExecutorRun, APausedDialogIsNotUpdatedAndItsWaitStopsCounting) {
    DlgCountingExecutor executor;
    executor.mFlags = 0x3;
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay, mGraph);
    const int32_t id = executor.Run(root, Id("timed"), true);
    Advance(1.5);
    executor.Pause(id);
    bool paused = false;
    EXPECT_TRUE(root->GetRunProps()->GetKeyValue(Symbol("is_paused"), paused, false) && paused);
    Advance(10.0);
    executor.Update();
    EXPECT_EQ(executor.GetInstanceCount(), 1);
    executor.Resume(id);
    EXPECT_TRUE(root->GetRunProps()->GetKeyValue(Symbol("is_paused"), paused, false) && !paused);
    executor.Update(); // 1.5 seconds counted so far
    EXPECT_EQ(executor.GetInstanceCount(), 1);
    Advance(0.6);
    executor.Update();
    EXPECT_EQ(executor.GetInstanceCount(), 0);
}

TEST_F(DlgExecutorRun, DialogsUpdateInIdOrderAndAStopWithoutImmediateWaitsAFrame) {
    Run("calls = {} function rec(name, node, id) calls[#calls + 1] = id end");
    DlgCallbacks::SetNodeBegin(DlgCallbacks::kEveryNode, "rec");
    DlgCountingExecutor executor;
    executor.mFlags = 0x3;
    mGenerator.miNextUniqueID = 20;
    Ptr<DlgContext> later = Root(DlgContext::eRunPlay, mGraph);
    mGenerator.miNextUniqueID = 10;
    Ptr<DlgContext> earlier = Root(DlgContext::eRunPlay, mGraph);
    executor.Run(later, Id("hold"), false);
    executor.Run(earlier, Id("hold"), false);
    executor.Update();
    EXPECT_EQ(Eval("table.concat(calls, ',')"), "10,20");

    executor.StopDlg(20, false, false);
    EXPECT_EQ(executor.GetInstanceCount(), 2);
    EXPECT_EQ(executor.FindInstance(20)->GetCurrentNodeInstance(), nullptr);
    executor.Update();
    EXPECT_EQ(executor.GetInstanceIDs(), std::vector<int32_t>{10});
    executor.StopAll();
    EXPECT_EQ(executor.GetInstanceCount(), 0);
    EXPECT_EQ(executor.mEnded, 2);
}

} // namespace dlgexecutortest
