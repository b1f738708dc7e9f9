// Jump node instances and the organizer that runs a returning jump's target as a child
// dialog: the commands a jump posts, its targets, visits by run mode, the child's queue
// shared with the top-level dialog and the bound on nested children.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dialog/DlgExecutor.h"
#include "dialog/DlgNodeInstanceJump.h"
#include "dialog/support/DlgRuntimeFixture.h"

namespace dlgjumptest {

using namespace dlgtest;

class DlgJumpRun : public DlgRuntimeWorld {
protected:
    static DlgNodeJump* Jump(const Handle<Dlg>& graph, const char* id) {
        return dynamic_cast<DlgNodeJump*>(graph.GetObject()->FindNode(Id(id)));
    }
    // An executor that acts on jumps and stops, as the dialog manager's does.
    static void TopLevel(DlgExecutor& executor) {
        executor.mFlags = DlgExecutor::eFlagJumpAndStop | DlgExecutor::eFlagJump;
    }
};

DlgNodeJump* DlgAddJump(Dlg& g, const char* id, int32_t behavior, const char* to) {
    DlgNodeJump* jump = AddNode<DlgNodeJump>(g, id);
    jump->mJumpBehavior = behavior;
    jump->mJumpToName = Symbol(to);
    return jump;
}

// Chain "main": J (the jump under test) -> After. Chain "targets": T -> Hidden (invisible).
void DlgJumpGraph(Dlg& g) {
    DlgNodeMarker* target = AddNode<DlgNodeMarker>(g, "T");
    DlgNodeMarker* hidden = AddNode<DlgNodeMarker>(g, "Hidden");
    hidden->mVisCond.mScriptVisCond = "false";
    Chain(Id("targets.chain"), {target, hidden});
    Chain(Id("main.chain"), {DlgAddJump(g, "J", DlgNodeJump::eJumpAndExecute, "T"), AddNode<DlgNodeMarker>(g, "After")});
}

TEST_F(DlgJumpRun, APlainJumpPostsOneJumpCommandOrFinishesWhenThereIsNowhereToGo) {
    Handle<Dlg> graph = StoreGraph("jump.dlog", DlgJumpGraph);
    Handle<Dlg> other = StoreGraph("other.dlog", [](Dlg& g) { AddNode<DlgNodeMarker>(g, "T2"); });
    struct Case {
        const char* what;
        const char* to;
        const char* targetDlg;
        int32_t visibility;
        const char* posted; // null: finishes at once, nothing posted
        bool intoOther;
    };
    const Case cases[] = {
        {"a visible node", "T", "", DlgNodeJump::eIgnoreVisibility, "T", false},
        {"obeying an invisible node", "Hidden", "", DlgNodeJump::eObeyVisibility, nullptr, false},
        {"ignoring an invisible node", "Hidden", "", DlgNodeJump::eIgnoreVisibility, "Hidden", false},
        {"obeying a visible node", "T", "", DlgNodeJump::eObeyVisibility, "T", false},
        {"no name", "", "", DlgNodeJump::eIgnoreVisibility, nullptr, false},
        {"no such node", "Nope", "", DlgNodeJump::eIgnoreVisibility, nullptr, false},
        {"into another graph", "T2", "other.dlog", DlgNodeJump::eIgnoreVisibility, "T2", true},
        {"an unloadable graph falls back", "T", "missing.dlog", DlgNodeJump::eIgnoreVisibility, "T", false},
    };
    for (const Case& c : cases) {
        State().ClearKeys(false);
        DlgNodeJump* jump = Jump(graph, "J");
        jump->mJumpToName = Symbol(c.to);
        jump->mVisibilityBehavior = c.visibility;
        jump->mhJumpToDlg = *c.targetDlg ? Handle<Dlg>(ResourceAddress(c.targetDlg)) : Handle<Dlg>();
        Ptr<DlgContext> root = Root(DlgContext::eRunPlay, graph);
        Ptr<DlgNodeInstance> instance = jump->CreateInstance(root, Handle<Dlg>());
        const int32_t state = c.posted ? DlgNodeInstance::eRunning : DlgNodeInstance::eFinished;
        EXPECT_EQ(instance->Update(), state) << c.what;
        EXPECT_EQ(instance->Update(), state) << c.what; // running until the dialog acts on it
        EXPECT_EQ(root->GetNodeVisitCount(Id("J")), 1) << c.what;
        DlgContext::CommandQueue* queue = root->GetCommandQueue();
        if (!c.posted) {
            EXPECT_EQ(queue->GetCount(), 0) << c.what;
            continue;
        }
        ASSERT_EQ(queue->GetCount(), 1) << c.what;
        DlgContext::Command* command = queue->Front();
        EXPECT_EQ(command->mKind, DlgContext::Command::eJump) << c.what;
        EXPECT_EQ(command->miPriority, 500) << c.what;
        DlgObjID target;
        Handle<Dlg> dlg;
        EXPECT_TRUE(command->mArgs.GetKeyValue(Symbol("jump to node id"), target, true)) << c.what;
        EXPECT_TRUE(command->mArgs.GetKeyValue(Symbol("jump to node dlg"), dlg, true)) << c.what;
        EXPECT_EQ(target, Id(c.posted)) << c.what;
        EXPECT_EQ(dlg.GetObject(), (c.intoOther ? other : graph).GetObject()) << c.what;
        queue->Clear();
    }
}

TEST_F(DlgJumpRun, JumpsAndReturnPointsCountNoVisitInSilentRuns) {
    Handle<Dlg> graph = StoreGraph("jump.dlog", DlgJumpGraph);
    struct Case {
        const char* what;
        int32_t behavior;
        int32_t mode;
        int32_t visits;
    };
    const Case cases[] = {
        {"jump, play", DlgNodeJump::eJumpAndExecute, DlgContext::eRunPlay, 1},
        {"jump, silent", DlgNodeJump::eJumpAndExecute, DlgContext::eRunSilent, 0},
        {"jump, counting", DlgNodeJump::eJumpAndExecute, DlgContext::eRunCounting, 1},
        {"return, play", DlgNodeJump::eReturn, DlgContext::eRunPlay, 1},
        {"return, silent", DlgNodeJump::eReturn, DlgContext::eRunSilent, 0},
        {"return, counting", DlgNodeJump::eReturn, DlgContext::eRunCounting, 1},
        {"returning jump, play", DlgNodeJump::eJumpExecuteAndReturn, DlgContext::eRunPlay, 1},
        {"returning jump, silent", DlgNodeJump::eJumpExecuteAndReturn, DlgContext::eRunSilent, 0},
        {"returning jump, counting", DlgNodeJump::eJumpExecuteAndReturn, DlgContext::eRunCounting, 1},
    };
    for (const Case& c : cases) {
        State().ClearKeys(false);
        DlgNodeJump* jump = Jump(graph, "J");
        jump->mJumpBehavior = c.behavior;
        Ptr<DlgContext> root = Root(c.mode, graph);
        Ptr<DlgNodeInstance> instance = jump->CreateInstance(root, Handle<Dlg>());
        instance->Update();
        instance->Update();
        EXPECT_EQ(root->GetNodeVisitCount(Id("J")), c.visits) << c.what;
    }
    Jump(graph, "J")->mJumpBehavior = DlgNodeJump::eJumpAndExecute;
}

TEST_F(DlgJumpRun, AReturnPointRunsOnceThenTakesItsOwnCommandBack) {
    Handle<Dlg> graph = StoreGraph("jump.dlog", DlgJumpGraph);
    DlgNodeJump* jump = Jump(graph, "J");
    jump->mJumpBehavior = DlgNodeJump::eReturn;
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay, graph);
    Ptr<DlgNodeInstance> instance = jump->CreateInstance(root, Handle<Dlg>());
    EXPECT_EQ(instance->Update(), DlgNodeInstance::eRunning);
    ASSERT_EQ(root->GetCommandQueue()->GetCount(), 1);
    EXPECT_EQ(root->GetCommandQueue()->Front()->mKind, DlgContext::Command::eLeaveNode);
    EXPECT_EQ(root->GetCommandQueue()->Front()->miPriority, 500);
    EXPECT_EQ(instance->Update(), DlgNodeInstance::eFinished);
    EXPECT_EQ(root->GetCommandQueue()->GetCount(), 0);
}

// A choices node C whose choice leads to M -> JP (to parent); a chain whose previous links
// loop (L1 <-> JL); a chain of a folder (FJ).
void DlgParentGraph(Dlg& g) {
    DlgNodeChoices* choices = AddNode<DlgNodeChoices>(g, "C");
    choices->mChoices.AddChild(MakeChild<DlgChoice>("c1", "M"));
    DlgNodeJump* toParent = DlgAddJump(g, "JP", DlgNodeJump::eJumpAndExecute, "");
    toParent->mJumpTargetClass = DlgNodeJump::eToParent;
    Chain(Id("c1"), {AddNode<DlgNodeMarker>(g, "M"), toParent});
    DlgNodeJump* looped = DlgAddJump(g, "JL", DlgNodeJump::eJumpAndExecute, "");
    looped->mJumpTargetClass = DlgNodeJump::eToParent;
    DlgNodeMarker* l1 = AddNode<DlgNodeMarker>(g, "L1");
    looped->mPrev = DlgNodeLink(Id("L1"), 1);
    l1->mPrev = DlgNodeLink(Id("JL"), 1);
    DlgNodeJump* inFolder = DlgAddJump(g, "FJ", DlgNodeJump::eJumpAndExecute, "");
    inFolder->mJumpTargetClass = DlgNodeJump::eToParent;
    Chain(Id("FJ.chain"), {inFolder});
    AddFolder(g, "f", {"FJ"});
}

TEST_F(DlgJumpRun, AJumpToItsParentLeadsToTheNodeOwningItsChain) {
    Handle<Dlg> graph = StoreGraph("parent.dlog", DlgParentGraph);
    struct Case {
        const char* jump;
        const char* target; // null: none, the jump finishes
    };
    const Case cases[] = {{"JP", "C"}, {"JL", nullptr}, {"FJ", nullptr}};
    for (const Case& c : cases) {
        Ptr<DlgContext> root = Root(DlgContext::eRunPlay, graph);
        Ptr<DlgNodeInstance> instance = Jump(graph, c.jump)->CreateInstance(root, Handle<Dlg>());
        auto* jump = static_cast<DlgNodeInstanceJump*>(instance.get());
        EXPECT_EQ(jump->ResolveTarget(), c.target ? Id(c.target) : DlgObjID()) << c.jump;
        EXPECT_EQ(instance->Update(), c.target ? DlgNodeInstance::eRunning : DlgNodeInstance::eFinished) << c.jump;
    }
}

// Main chain: S -> JR (jump and return to T) -> After. Target chain: T -> R (return point).
// Chain "far": Far. With a jump inside: T -> JF (jump to Far).
void DlgReturningGraph(Dlg& g, bool jumpInside) {
    DlgNodeMarker* target = AddNode<DlgNodeMarker>(g, "T");
    if (jumpInside) Chain(Id("t.chain"), {target, DlgAddJump(g, "JF", DlgNodeJump::eJumpAndExecute, "Far")});
    else Chain(Id("t.chain"), {target, DlgAddJump(g, "R", DlgNodeJump::eReturn, "")});
    Chain(Id("far.chain"), {AddNode<DlgNodeMarker>(g, "Far")});
    Chain(Id("main.chain"), {AddNode<DlgNodeMarker>(g, "S"), DlgAddJump(g, "JR", DlgNodeJump::eJumpExecuteAndReturn, "T"),
                             AddNode<DlgNodeMarker>(g, "After")});
}

TEST_F(DlgJumpRun, AReturningJumpRunsItsTargetAsAChildAndTheDialogGoesOnAfterIt) {
    Handle<Dlg> graph = StoreGraph("return.dlog", [](Dlg& g) { DlgReturningGraph(g, false); });
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay, graph);
    DlgExecutor executor;
    TopLevel(executor);
    const int32_t id = executor.Run(root, Id("S"), true);
    ASSERT_NE(id, -1);
    Ptr<DlgInstance> top = executor.FindInstance(id);
    // The child yields at its return point: the jump runs, the node after it waits.
    const Ptr<DlgNodeInstance> current = top->GetCurrentNodeInstance();
    auto* jump = dynamic_cast<DlgNodeInstanceJump*>(current.get());
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->GetState(), DlgNodeInstance::eRunning);
    ASSERT_NE(jump->GetChildInstance(), nullptr);
    EXPECT_EQ(jump->GetActiveNodeInstance()->GetNode()->mDlgObjID, Id("R"));
    EXPECT_EQ(top->GetInnermostInstance(), top); // the jump keeps no sub-instance
    EXPECT_EQ(root->GetNodeVisitCount(Id("T")), 1);
    EXPECT_EQ(root->GetNodeVisitCount(Id("After")), 0);
    // The return point's leave-node command is not acted on in play.
    ASSERT_EQ(root->GetCommandQueue()->GetCount(), 1);
    executor.Update();
    EXPECT_EQ(root->GetNodeVisitCount(Id("After")), 1);
    EXPECT_EQ(root->GetNodeVisitCount(Id("JR")), 1);
    EXPECT_EQ(root->GetCommandQueue()->GetCount(), 0);
    EXPECT_EQ(executor.GetInstanceCount(), 0);
}

TEST_F(DlgJumpRun, AJumpPostedInsideTheChildIsActedOnByTheTopLevelDialog) {
    Handle<Dlg> graph = StoreGraph("inside.dlog", [](Dlg& g) { DlgReturningGraph(g, true); });
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay, graph);
    DlgExecutor executor;
    TopLevel(executor);
    const int32_t id = executor.Run(root, Id("S"), true);
    ASSERT_NE(id, -1);
    // The child's jump waited in the shared queue; the top-level dialog took it after its
    // step and now runs the target in place of the returning jump.
    EXPECT_EQ(root->GetCommandQueue()->GetCount(), 0);
    EXPECT_EQ(root->GetNodeVisitCount(Id("JF")), 1);
    Ptr<DlgInstance> top = executor.FindInstance(id);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(top->GetCurrentNodeInstance(), nullptr);
    EXPECT_EQ(top->GetCurrentNodeInstance()->GetNode()->mDlgObjID, Id("Far"));
    executor.Update();
    EXPECT_EQ(root->GetNodeVisitCount(Id("Far")), 1);
    EXPECT_EQ(root->GetNodeVisitCount(Id("After")), 0);
    EXPECT_EQ(executor.GetInstanceCount(), 0);
}

// Marker X -> JX (jump and return to X): each child starts another at once.
TEST_F(DlgJumpRun, AChainThatReturnsIntoItselfNestsChildrenAtMost25Deep) {
    Handle<Dlg> graph = StoreGraph("self.dlog", [](Dlg& g) {
        Chain(Id("x.chain"), {AddNode<DlgNodeMarker>(g, "X"), DlgAddJump(g, "JX", DlgNodeJump::eJumpExecuteAndReturn, "X")});
    });
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay, graph);
    DlgExecutor executor;
    TopLevel(executor);
    ASSERT_NE(executor.Run(root, Id("X"), true), -1);
    // The top-level walk and 25 children each enter X; the jump of the 25th runs nothing.
    EXPECT_EQ(root->GetNodeVisitCount(Id("X")), 1 + DlgNodeInstanceOrganizer::kMaxNesting);
    EXPECT_EQ(root->GetNodeVisitCount(Id("JX")), 1 + DlgNodeInstanceOrganizer::kMaxNesting);
    EXPECT_EQ(DlgNodeInstanceOrganizer::GetNestingDepth(), 0);
    executor.Update();
    EXPECT_EQ(executor.GetInstanceCount(), 0);
}

} // namespace dlgjumptest
