// Parallel node instances: every element visible on entry runs its chain side by side, the
// node ends with the last chain, a stop stops them all, the downstream test shares one
// budget, and a parallel that reaches itself stops nesting at the bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/DlgCondition.h"
#include "dialog/DlgExecutor.h"
#include "dialog/DlgNodeInstanceOrganizer.h"
#include "dialog/DlgNodeInstanceParallel.h"
#include "dialog/support/DlgRuntimeFixture.h"
#include "script/ScriptLoader.h"

namespace dlgparalleltest {

using namespace dlgtest;
using PElement = DlgNodeParallel::PElement;

// What the downstream runs were asked: their start and the budget they were handed.
struct DlgDownstreamAsk {
    std::string start;
    int32_t budget;
};
std::vector<DlgDownstreamAsk> gDlgParallelAsks;
std::string gDlgParallelFoundAt;

bool DlgParallelDownstreamRun(const Ptr<DlgContext>& evaluation, const DlgObjID& start, const DlgNodeCriteria&) {
    const int32_t budget = evaluation->GetNodeBudget();
    std::string name = "?";
    for (const char* known : {"wshort", "wlong", "after"})
        if (start == DlgObjID(String(known))) name = known;
    gDlgParallelAsks.push_back({name, budget});
    evaluation->SetNodeBudget(budget - 3);
    return name == gDlgParallelFoundAt;
}

class DlgParallelRuns : public DlgRuntimeWorld {
protected:
    void SetUp() override {
        DlgRuntimeWorld::SetUp();
        mGraph = StoreGraph("par.dlog", [](Dlg& g) {
            // "par": chains of one and three seconds; "hide": a second element whose script
            // hides it; "none": no elements; "self": its chain leads back into itself.
            auto* par = AddNode<DlgNodeParallel>(g, "par");
            for (const char* e : {"short", "long"}) par->mPElements.AddChild(MakeChild<PElement>(e, (std::string("w") + e).c_str()));
            par->mNext = DlgNodeLink(Id("after"), 1);
            AddNode<DlgNodeMarker>(g, "after");
            const float seconds[] = {1.0f, 3.0f};
            int i = 0;
            for (const char* e : {"short", "long"}) {
                auto* wait = AddNode<DlgNodeWait>(g, (std::string("w") + e).c_str());
                auto* time = new DlgConditionTime;
                time->mSeconds = seconds[i++];
                wait->AddCondition(time);
                Chain(Id(e), {wait});
            }
            auto* hide = AddNode<DlgNodeParallel>(g, "hide");
            hide->mPElements.AddChild(MakeChild<PElement>("shown", "mshown"));
            auto* hidden = MakeChild<PElement>("hidden", "mhidden");
            hidden->mVisCond.mScriptVisCond = "gDlgParShow";
            hide->mPElements.AddChild(hidden);
            auto* wshown = AddNode<DlgNodeWait>(g, "wshown");
            wshown->AddCondition(new DlgConditionInput);
            Chain(Id("shown"), {AddNode<DlgNodeMarker>(g, "mshown"), wshown});
            Chain(Id("hidden"), {AddNode<DlgNodeMarker>(g, "mhidden")});
            AddNode<DlgNodeParallel>(g, "none");
            auto* self = AddNode<DlgNodeParallel>(g, "self");
            self->mPElements.AddChild(MakeChild<PElement>("loop", "mloop"));
            auto* mloop = AddNode<DlgNodeMarker>(g, "mloop");
            Chain(Id("loop"), {mloop});
            mloop->mNext = DlgNodeLink(Id("self"), 1);
        });
    }
    void TearDown() override {
        mGraph.Clear();
        DlgDownstreamVisibilityConditions::SetRun(nullptr);
        gDlgParallelAsks.clear();
        DlgRuntimeWorld::TearDown();
    }
    void Advance(double seconds) { mHost.mTotalGameTime += seconds; }
    Ptr<DlgNodeInstanceParallel> Instance(const char* id, int32_t mode = DlgContext::eRunPlay) {
        Ptr<DlgNodeInstance> made = mGraph.GetObject()->FindNode(Id(id))->CreateInstance(Root(mode, mGraph), Handle<Dlg>());
        return Ptr<DlgNodeInstanceParallel>(static_cast<DlgNodeInstanceParallel*>(made.get()));
    }
    Handle<Dlg> mGraph;
};

TEST_F(DlgParallelRuns, TheNodeRunsUntilItsLongestChainEnds) {
    Ptr<DlgNodeInstanceParallel> par = Instance("par");
    ASSERT_EQ(par->mElemInstances.size(), 2u);
    const int32_t states[] = {2, 2, 2, 3};
    const int32_t running[] = {2, 1, 1, 0};
    for (int frame = 0; frame < 4; ++frame) {
        if (frame) Advance(1.0);
        EXPECT_EQ(par->Update(), states[frame]) << frame;
        int32_t left = 0;
        for (const auto& executor : par->mExecutors) left += executor->GetInstanceCount();
        EXPECT_EQ(left, running[frame]) << frame;
    }
    EXPECT_EQ(par->GetNodeVisitCount(Id("par")), 1);
    EXPECT_EQ(par->GetNodeVisitCount(Id("wshort")), 1);
    EXPECT_EQ(par->GetNodeVisitCount(Id("wlong")), 1);
}

TEST_F(DlgParallelRuns, AnElementInvisibleOnEntryDoesNotRunEvenWhenItTurnsVisible) {
    ScriptExecuteString("gDlgParShow = false");
    Ptr<DlgNodeInstanceParallel> par = Instance("hide");
    ASSERT_EQ(par->mElemInstances.size(), 1u);
    EXPECT_EQ(par->Update(), 2);
    ScriptExecuteString("gDlgParShow = true");
    EXPECT_EQ(par->Update(), 2);
    EXPECT_EQ(par->GetNodeVisitCount(Id("mshown")), 1);
    EXPECT_EQ(par->GetNodeVisitCount(Id("mhidden")), 0);
    ASSERT_NE(par->GetSubInstance(), nullptr);
    EXPECT_EQ(par->GetSubInstance()->GetCurrentNodeInstance()->GetNode()->mName, Symbol("wshown"));
}

TEST_F(DlgParallelRuns, WithoutElementsTheNodeFinishesOnItsSecondUpdate) {
    for (int32_t mode : {DlgContext::eRunPlay, DlgContext::eRunSilent, DlgContext::eRunCounting}) {
        State().ClearKeys(false);
        Ptr<DlgNodeInstanceParallel> par = Instance("none", mode);
        EXPECT_EQ(par->Update(), 2) << mode;
        EXPECT_EQ(par->Update(), 3) << mode;
        EXPECT_EQ(par->GetSubInstance(), nullptr);
        EXPECT_EQ(par->GetNodeVisitCount(Id("none")), mode == DlgContext::eRunSilent ? 0 : 1) << mode;
    }
}

TEST_F(DlgParallelRuns, StoppingTheDialogStopsEveryChain) {
    DlgExecutor executor;
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay, mGraph);
    const int32_t id = executor.Run(root, Id("par"), true);
    ASSERT_NE(id, -1);
    Ptr<DlgInstance> dialog = executor.FindInstance(id);
    Ptr<DlgNodeInstanceParallel> par(static_cast<DlgNodeInstanceParallel*>(dialog->GetCurrentNodeInstance().get()));
    ASSERT_EQ(par->mExecutors.size(), 2u);
    for (const auto& chain : par->mExecutors) EXPECT_EQ(chain->GetInstanceCount(), 1);
    executor.StopDlg(id, true, false);
    for (const auto& chain : par->mExecutors) EXPECT_EQ(chain->GetInstanceCount(), 0);
    EXPECT_EQ(executor.GetInstanceCount(), 0);
    EXPECT_EQ(root->GetNodeVisitCount(Id("after")), 0);
}

TEST_F(DlgParallelRuns, TheDownstreamTestSpendsOneBudgetOverTheElementsThenTestsAfterTheNode) {
    DlgDownstreamVisibilityConditions::SetRun(&DlgParallelDownstreamRun);
    DlgNode* node = mGraph.GetObject()->FindNode(Id("par"));
    node->mVisCond.mDownstreamVisCond.mNodeTypeFlags.mFlags = 0x1;
    node->mVisCond.mDownstreamVisCond.mMaxNumNodeEvals = 10;
    struct Case {
        const char* foundAt;
        bool visible;
        std::vector<std::string> starts;
        std::vector<int32_t> budgets;
    };
    const Case cases[] = {
        {"", false, {"wshort", "wlong", "after"}, {10, 7, 4}},
        {"wlong", true, {"wshort", "wlong"}, {10, 7}},
        {"after", true, {"wshort", "wlong", "after"}, {10, 7, 4}},
    };
    Ptr<DlgNodeInstanceParallel> par = Instance("par");
    for (const Case& c : cases) {
        gDlgParallelAsks.clear();
        gDlgParallelFoundAt = c.foundAt;
        EXPECT_EQ(par->IsDownstreamVisible(), c.visible) << c.foundAt;
        std::vector<std::string> starts;
        std::vector<int32_t> budgets;
        for (const DlgDownstreamAsk& ask : gDlgParallelAsks) {
            starts.push_back(ask.start);
            budgets.push_back(ask.budget);
        }
        EXPECT_EQ(starts, c.starts) << c.foundAt;
        EXPECT_EQ(budgets, c.budgets) << c.foundAt;
    }
    node->mVisCond.mDownstreamVisCond.mNodeTypeFlags.mFlags = 0;
}

// A parallel whose element chain leads back into the node starts each new instance's chain
// inside the last one's step: the nesting stops at the bound instead of overflowing the stack.
TEST_F(DlgParallelRuns, AParallelReachingItselfStopsNestingAtTheBound) {
    Ptr<DlgNodeInstanceParallel> self = Instance("self");
    EXPECT_EQ(self->Update(), 2);
    EXPECT_EQ(DlgNodeInstanceOrganizer::GetNestingDepth(), 0);
    EXPECT_EQ(self->GetNodeVisitCount(Id("mloop")), DlgNodeInstanceOrganizer::kMaxNesting);
    EXPECT_EQ(self->GetNodeVisitCount(Id("self")), DlgNodeInstanceOrganizer::kMaxNesting + 1);
}

} // namespace dlgparalleltest
