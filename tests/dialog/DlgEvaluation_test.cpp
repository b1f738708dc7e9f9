// Visitors, evaluations (runs that play nothing) and the downstream visibility test's run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/DlgVisitors.h"
#include "dialog/support/DlgChoiceFixture.h"

namespace dlgevaluationtest {

using namespace dlgtest;

// Posts a jump to "S" on the queue each time it sees the exit node "X": the exit runs on in a
// silent run, so the evaluation acts on the jump as it would on a jump node's.
class DlgJumpingVisitor : public DlgContextVisitor {
public:
    void VisitNodeInstance(Ptr<DlgNodeInstance> instance) override {
        DlgNode* node = instance->GetNode();
        if (!node || node->mDlgObjID != Id("X")) return;
        DlgContext::Command* jump = instance->GetCommandQueue()->Post(DlgContext::Command::eJump, 500);
        jump->mArgs.SetKeyValue(Symbol(DlgInstance::kJumpNodeKey), Id("S"), true);
    }
};
class DlgJumpingVisitorFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> CreateVisitor() override { return Ptr<DlgContextVisitor>(new DlgJumpingVisitor); }
};

class DlgEvaluations : public DlgChoiceWorld {
protected:
    static DlgNodeCriteria OfKind(int32_t code) {
        DlgNodeCriteria criteria;
        criteria.AddClassID(code);
        return criteria;
    }
    // The names of the recorded nodes.
    std::vector<std::string> Names(const DCArray<DlgObjIDAndDlg>& found) const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < found.GetSize(); ++i) {
            out.push_back(DlgChoiceGraphName(found[i].mID));
        }
        return out;
    }
    Ptr<DlgNodeInstance> InstanceOf(const char* name, const Ptr<DlgContext>& context) {
        return Node(name)->CreateInstance(context, Handle<Dlg>());
    }
};

TEST_F(DlgEvaluations, CriteriaFinderRecordsPassingNodesAndHaltsAtTheFirstWhenAsked) {
    struct Case {
        const char* what;
        bool stopAtFirst;
        bool defaultCriteria;
        int32_t records;
        bool halted;
    } cases[] = {
        {"stop at first", true, false, 1, true},
        {"collect all", false, false, 1, false},
        {"default criteria pass nothing", true, true, 0, false},
    };
    for (const Case& c : cases) {
        Ptr<DlgContext> root = Root(DlgContext::eRunSilent, mDlg);
        Ptr<DlgVisitorNodeFinderCrit> finder =
            root->AddVisitorAs<DlgVisitorNodeFinderCrit>(GetDlgVisitorNodeFinderCritFactory());
        ASSERT_NE(finder, nullptr);
        EXPECT_TRUE(finder->mbStopAtFirst) << c.what; // as the factory makes it
        finder->mbStopAtFirst = c.stopAtFirst;
        if (!c.defaultCriteria) finder->mCriteria = OfKind(17);
        Ptr<DlgNodeInstance> marker = InstanceOf("Mc", root);
        finder->VisitNodeInstance(marker);
        EXPECT_EQ(finder->miVisitCount, 1) << c.what;
        ASSERT_EQ(finder->mFoundNodes.GetSize(), c.records) << c.what;
        if (c.records) {
            EXPECT_EQ(finder->mFoundNodes[0].mID, Id("Mc")) << c.what;
            EXPECT_EQ(finder->mFoundNodes[0].mDlg, mDlg) << c.what;
        }
        EXPECT_EQ(marker->mbStopRequested, c.halted) << c.what;
        DlgContext::Command* head = root->GetCommandQueue()->Front();
        EXPECT_EQ(head != nullptr, c.halted) << c.what;
        if (head) {
            EXPECT_EQ(head->mKind, DlgContext::Command::eHalt) << c.what;
            EXPECT_EQ(head->miPriority, 2000) << c.what;
        }
    }
}

TEST_F(DlgEvaluations, VisitsOfGoneNodesAndChildrenAreCountedAndRecordNothing) {
    Ptr<DlgContext> root = Root(DlgContext::eRunSilent, mDlg);
    auto* loose = static_cast<DlgNodeMarker*>(::GetMetaClassDescription<DlgNodeMarker>()->NewObject());
    loose->mDlgObjID = Id("loose");
    Ptr<DlgNodeInstance> orphan = loose->CreateInstance(root, Handle<Dlg>());
    ::GetMetaClassDescription<DlgNodeMarker>()->DeleteObject(loose);
    ASSERT_EQ(orphan->GetNode(), nullptr);
    Ptr<DlgChildInstance> lostChild(new DlgChildInstance(root, Handle<Dlg>(), Node("Ask"), Id("nope")));

    Ptr<DlgVisitorNodeFinderCrit> finder(new DlgVisitorNodeFinderCrit(true));
    finder->mCriteria = OfKind(DlgNodeCriteria::kAnyClassID);
    finder->VisitNodeInstance(orphan);
    EXPECT_EQ(finder->miVisitCount, 1);
    EXPECT_EQ(finder->mFoundNodes.GetSize(), 0);

    Ptr<DlgVisitorPropCollector> collector(new DlgVisitorPropCollector);
    collector->mPropsGroup = 1;
    collector->VisitNodeInstance(orphan);
    collector->VisitChildInstance(lostChild);
    EXPECT_EQ(collector->miVisitCount, 2);
    EXPECT_EQ(collector->mProps.GetNumKeys(true), 0);

    DlgVisitorNodeFinder<DlgNodeExchange> exchanges;
    exchanges.mRefCount = 1; // held here, not through a Ptr
    exchanges.VisitNodeInstance(orphan);
    EXPECT_EQ(exchanges.miVisitCount, 1);
    EXPECT_EQ(exchanges.mpFoundNode, nullptr);
    EXPECT_FALSE(root->HasCommandQueue() && root->GetCommandQueue()->GetCount() > 0);
}

TEST_F(DlgEvaluations, CollectorMergesOneGroupThroughItsKeyFilterAndAddsTheParents) {
    PropertySet stored;
    mGame->Put("shared.prop", scenetest::StreamBytesOf(&stored, ::GetMetaClassDescription<PropertySet>()));
    Handle<PropertySet> shared{ResourceAddress("shared.prop")};
    ASSERT_NE(shared.GetObject(), nullptr);
    PropertySet first, second;
    first.SetKeyValue(Symbol("Choice Display Text"), String("first"), true);
    first.SetKeyValue(Symbol("Mood"), int32_t(1), true);
    first.AddParent(shared, false);
    second.SetKeyValue(Symbol("Choice Display Text"), String("second"), true);

    struct Case {
        const char* what;
        bool filtered;
        bool mood;
    } cases[] = {{"empty filter copies every key", false, true}, {"the filter's keys only", true, false}};
    for (const Case& c : cases) {
        DlgVisitorPropCollector collector;
        collector.mRefCount = 1;
        collector.mPropsGroup = 1;
        if (c.filtered) collector.mKeyFilter.SetKeyValue(Symbol("Choice Display Text"), String(), true);
        collector.Merge(first);
        collector.Merge(second);
        String text;
        EXPECT_TRUE(collector.mProps.GetKeyValue(Symbol("Choice Display Text"), text, false)) << c.what;
        EXPECT_EQ(text, "second") << c.what; // the later visit wins
        EXPECT_EQ(collector.mProps.HasKey(Symbol("Mood"), false), c.mood) << c.what;
        EXPECT_TRUE(collector.mProps.IsParentOrSelf(shared, false)) << c.what;
    }

    // Through the visits: group 1 of choice A and of the exchange Ea; another group reads nothing.
    for (int32_t group : {1, 3}) {
        Ptr<DlgContext> root = Root(DlgContext::eRunSilent, mDlg);
        Ptr<DlgVisitorPropCollector> collector =
            root->AddVisitorAs<DlgVisitorPropCollector>(GetDlgVisitorPropCollectorFactory());
        collector->mPropsGroup = group;
        Ptr<DlgNodeInstance> ask = InstanceOf("Ask", root);
        collector->VisitChildInstance(ask->FindChildInstance(Id("A")));
        collector->VisitNodeInstance(InstanceOf("Ea", root));
        EXPECT_EQ(collector->mProps.GetNumKeys(false), group == 1 ? 3 : 0) << group;
    }
}

TEST_F(DlgEvaluations, ExchangeFinderStopsTheRunAtTheFirstExchangeAndKeepsItsGraph) {
    Ptr<DlgContext> root = Root(DlgContext::eRunSilent, mDlg);
    const DlgExecutor::NodeResult found = Manager().FindFirstExchange(root, Handle<Dlg>(), Id("Ask"), Id("A"), false);
    EXPECT_EQ(found.mpNode, Node("Ea"));
    EXPECT_EQ(found.mhDlg, mDlg);
    EXPECT_EQ(Manager().FindFirstExchange(root, Handle<Dlg>(), Id("Ask"), Id("C"), false).mpNode, nullptr);

    using Finder = DlgVisitorNodeFinder<DlgNodeExchange>;
    Ptr<Finder> finder = root->AddVisitorAs<Finder>(GetDlgVisitorExchangeFinderFactory());
    Ptr<DlgNodeInstance> ea = InstanceOf("Ea", root);
    EXPECT_FALSE(finder->Check(Node("Mc"), ea));
    EXPECT_TRUE(finder->Check(Node("Ea"), ea));
    EXPECT_TRUE(ea->mbStopRequested);
    EXPECT_EQ(finder->GetDlg(), mDlg);
    ASSERT_NE(root->GetCommandQueue()->Front(), nullptr);
    EXPECT_EQ(root->GetCommandQueue()->Front()->mKind, DlgContext::Command::eHalt);
}

TEST_F(DlgEvaluations, EvaluationsFollowTwoJumpsAndLeaveTheCallerAsTheyFoundIt) {
    Ptr<DlgContext> caller = Root(DlgContext::eRunPlay, mDlg);
    caller->GetCommandQueue()->Post(DlgContext::Command::eStop, 1);
    DlgJumpingVisitorFactory jumping;
    caller->AddVisitor(jumping);
    DlgExecutor own;
    DCArray<DlgObjIDAndDlg> found;
    own.CollectNodesOfType(found, caller, Handle<Dlg>(), OfKind(5), Id("S"), DlgObjID(), false);
    // The walk to the exit, then one walk after each of two jumps; the third jump ends it.
    EXPECT_EQ(Names(found), (std::vector<std::string>{"X", "X", "X"}));
    EXPECT_EQ(caller->GetNodeVisitCount(Id("S")), 0); // silent, jumps included
    EXPECT_EQ(own.GetInstanceCount(), 0);
    EXPECT_EQ(own.mFlags, 0u);
    ASSERT_EQ(caller->GetCommandQueue()->GetCount(), 1);
    EXPECT_EQ(caller->GetCommandQueue()->Front()->mKind, DlgContext::Command::eStop);
    EXPECT_EQ(caller->GetCommandQueue()->Front()->miPriority, 1);

    // The manager keeps its flags too, and evaluating to the start's own kind gives the start.
    const uint32_t flags = Manager().mFlags;
    EXPECT_EQ(Manager().EvaluateToNode(Root(DlgContext::eRunSilent, mDlg), Handle<Dlg>(), OfKind(4), Id("Ea"), false).mpNode,
              Node("Ea"));
    EXPECT_EQ(Manager().EvaluateToNodeNamed(Root(DlgContext::eRunSilent, mDlg), Handle<Dlg>(), OfKind(4), Symbol("Ea"),
                                            false)
                  .mpNode,
              Node("Ea"));
    EXPECT_EQ(Manager().mFlags, flags);
    EXPECT_EQ(Manager().GetInstanceCount(), 0);
}

TEST_F(DlgEvaluations, SilentRunsCountNothingAndCountingRunsCountEachNodePassed) {
    struct Case {
        const char* what;
        bool counting;
        int32_t visits;
    } cases[] = {{"silent", false, 0}, {"counting", true, 1}};
    for (const Case& c : cases) {
        State().ClearKeys(false);
        DCArray<DlgObjIDAndDlg> found;
        Manager().CollectNodesOfType(found, Root(DlgContext::eRunPlay, mDlg), Handle<Dlg>(),
                                     OfKind(DlgNodeCriteria::kAnyClassID), Id("K2n"), DlgObjID(), c.counting);
        EXPECT_EQ(Names(found), (std::vector<std::string>{"K2n", "K2w"})) << c.what;
        Ptr<DlgContext> reader = Root(DlgContext::eRunPlay, mDlg);
        EXPECT_EQ(reader->GetNodeVisitCount(Id("K2n")), c.visits) << c.what;
        EXPECT_EQ(reader->GetNodeVisitCount(Id("K2w")), c.visits) << c.what;
    }
}

TEST_F(DlgEvaluations, LeadsToUnplayedNodeLooksDownTheVisibleChoicesToTheGivenDepth) {
    Ptr<DlgContext> root = Root(DlgContext::eRunSilent, mDlg);
    const DlgNodeCriteria markers = OfKind(17);
    struct Case {
        const char* what;
        const char* node;
        const char* child;
        int32_t depth;
        bool exploreOnce;
        bool answer;
    } cases[] = {
        {"negative depth", "Ask", "C", -1, false, false},
        {"the choice's own chain", "Ask", "C", 0, false, true},
        {"depth 0 from the choices node sees no marker", "Ask", nullptr, 0, false, false},
        {"depth 1 follows the visible choices", "Ask", nullptr, 1, false, true},
        {"explore once skips the start met again", "Ask", nullptr, 1, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Manager().LeadsToUnplayedNode(root, Handle<Dlg>(), markers, Id(c.node),
                                                c.child ? Id(c.child) : DlgObjID(), c.depth, c.exploreOnce),
                  c.answer)
            << c.what;
    }
    // Once every marker below the choices was visited, nothing is unplayed.
    for (const char* marker : {"Mc", "Pn", "Qn"}) root->CountNodeVisit(Id(marker));
    EXPECT_FALSE(Manager().LeadsToUnplayedNode(root, Handle<Dlg>(), markers, Id("Ask"), DlgObjID(), 1, false));
}

TEST_F(DlgEvaluations, DownstreamTestRunsASilentEvaluationAndWritesTheBudgetBack) {
    DlgConditionBits::FillDefault();
    DlgDownstreamVisibilityConditions markers;
    markers.mNodeTypeFlags.mFlags = 1u << 16; // type 17, the marker
    DlgNode* ask = Node("Ask");
    DlgChild* c = ask->FindChild(Id("C"), nullptr, nullptr);
    DlgChild* a = ask->FindChild(Id("A"), nullptr, nullptr);
    Ptr<DlgContext> context = Root(DlgContext::eRunPlay, mDlg);
    Ptr<DlgContext> noGraph = Root(DlgContext::eRunPlay);
    struct Case {
        const char* what;
        Ptr<DlgContext> context;
        DlgNode* node;
        DlgChild* child;
        bool answer;
        bool budgetUntouched;
    } cases[] = {
        {"no context", nullptr, ask, c, false, true},
        {"no graph", noGraph, ask, c, false, true},
        {"neither node nor child", context, nullptr, nullptr, false, true},
        {"a child alone", context, nullptr, c, false, false},
        {"a marker below the child", context, ask, c, true, false},
        {"no marker below the child", context, ask, a, false, false},
    };
    for (const Case& k : cases) {
        int32_t budget = 10;
        EXPECT_EQ(markers.Evaluate(k.context, budget, k.node, k.child), k.answer) << k.what;
        if (k.budgetUntouched) {
            EXPECT_EQ(budget, 10) << k.what;
        }
    }
    // The budget left is written back: each node entered takes one.
    int32_t budget = 10;
    EXPECT_FALSE(markers.Evaluate(context, budget, ask, a));
    EXPECT_EQ(budget, 8); // Ea and Ha
}

} // namespace dlgevaluationtest
