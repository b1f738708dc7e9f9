// Node and child instances of a dialog graph run: the step every kind begins with, the
// visitors' dispatch by kind, the node callbacks and the died-off keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/DlgCallbacks.h"
#include "dialog/DlgChoice.h"
#include "dialog/DlgNodeCriteria.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeInstanceJump.h"
#include "dialog/DlgNodeInstanceParallel.h"
#include "dialog/DlgNodeInstanceSequence.h"
#include "dialog/support/DlgRuntimeFixture.h"

namespace dlgnodeinstancetest {

using namespace dlgtest;

template <class N> N* DlgNewNode(const char* id) {
    N* node = static_cast<N*>(::GetMetaClassDescription<N>()->NewObject());
    node->mDlgObjID = Id(id);
    return node;
}
template <class N> void DlgDeleteNode(N* node) { ::GetMetaClassDescription<N>()->DeleteObject(node); }
Symbol DlgDiedOffKey(const char* id) { return Symbol(Id(id).mID).Concat("vis died off"); }

class DlgNodeInstanceRun : public DlgRuntimeWorld {
protected:
    void TearDown() override {
        DlgCallbacks::ClearAll();
        DlgRuntimeWorld::TearDown();
    }
    // Records every call of the script function rec as its arguments joined by '|'.
    void DefineRecorder() {
        Run("calls = {} function rec(...) local t = {} for i = 1, select('#', ...) do "
            "t[i] = type(select(i, ...)) .. ':' .. tostring(select(i, ...)) end calls[#calls + 1] = "
            "table.concat(t, '|') end");
    }
    std::string Calls() { return Eval("table.concat(calls, ';')"); }
};

// Every per-kind visit of the base reaches the node-instance visit; children reach the child
// visit.
TEST_F(DlgNodeInstanceRun, EveryKindReachesTheNodeInstanceVisit) {
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay);
    DlgRecordingVisitorFactory factory;
    Ptr<DlgContextVisitor> visitor = root->AddVisitor(factory);
    DlgNodeText* node = DlgNewNode<DlgNodeText>("n");
    std::vector<Ptr<DlgNodeInstance>> instances = {
        new DlgPlainStep<DlgNodeInstanceCancelChoices>(root, Handle<Dlg>(), node),
        new DlgPlainStep<DlgNodeInstanceChoices>(root, Handle<Dlg>(), node),
        new DlgPlainStep<DlgNodeInstanceConditional>(root, Handle<Dlg>(), node),
        new DlgPlainStep<DlgNodeInstanceChore>(root, Handle<Dlg>(), node),
        new DlgPlainStep<DlgNodeInstanceExchange>(root, Handle<Dlg>(), node),
        new DlgPlainStep<DlgNodeInstanceExit>(root, Handle<Dlg>(), node),
        new DlgPlainStep<DlgNodeInstanceIdle>(root, Handle<Dlg>(), node),
        new DlgPlainStep<DlgNodeInstanceJump>(root, Handle<Dlg>(), node),
        new DlgPlainStep<DlgNodeInstanceLogic>(root, Handle<Dlg>(), node),
        new DlgPlainStep<DlgNodeInstanceNotes>(root, Handle<Dlg>(), node),
        new DlgPlainStep<DlgNodeInstanceScript>(root, Handle<Dlg>(), node),
        new DlgPlainStep<DlgNodeInstanceSequence>(root, Handle<Dlg>(), node),
        new DlgPlainStep<DlgNodeInstanceParallel>(root, Handle<Dlg>(), node),
        new DlgPlainStep<DlgNodeInstanceStart>(root, Handle<Dlg>(), node),
        new DlgPlainStep<DlgNodeInstanceWait>(root, Handle<Dlg>(), node),
        new DlgPlainStep<DlgNodeInstanceText>(root, Handle<Dlg>(), node),
        new DlgPlainStep<DlgNodeInstanceMarker>(root, Handle<Dlg>(), node),
    };
    for (size_t i = 0; i < instances.size(); ++i) {
        instances[i]->Update();
        instances[i]->Update();
        ASSERT_EQ(Recorder(visitor)->mSeen.size(), i + 1) << i; // once per instance
        EXPECT_EQ(Recorder(visitor)->mSeen.back(), "node") << i;
        EXPECT_EQ(Recorder(visitor)->mLast, instances[i].get()) << i;
    }
    Ptr<DlgChildInstance> child(new DlgChildInstance(root, Handle<Dlg>(), node, Id("c")));
    child->RunVisitorsOnce();
    EXPECT_EQ(Recorder(visitor)->mSeen.back(), "child");
    instances.clear();
    DlgDeleteNode(node);
}

TEST_F(DlgNodeInstanceRun, TheFirstStepFollowsTheRunMode) {
    struct Case {
        const char* what;
        int32_t mode;
        bool stopRequested;
        bool nodeGone;
        int32_t result;
        int ownSteps;
        int32_t visits;
        int stops;
    };
    const Case cases[] = {
        {"play", DlgContext::eRunPlay, false, false, 3, 1, 1, 0},
        {"silent", DlgContext::eRunSilent, false, false, 3, 0, 0, 0},
        {"counting", DlgContext::eRunCounting, false, false, 3, 0, 1, 0},
        {"stop requested", DlgContext::eRunPlay, true, false, 4, 0, 0, 1},
        {"node gone, play", DlgContext::eRunPlay, false, true, 3, 0, 0, 0},
        {"node gone, counting", DlgContext::eRunCounting, false, true, 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        State().ClearKeys(false);
        Ptr<DlgContext> root = Root(c.mode);
        DlgRecordingVisitorFactory factory;
        Ptr<DlgContextVisitor> visitor = root->AddVisitor(factory);
        DlgNodeChore* node = DlgNewNode<DlgNodeChore>("step");
        Ptr<DlgPlainStep<DlgNodeInstanceChore>> instance(
            new DlgPlainStep<DlgNodeInstanceChore>(root, Handle<Dlg>(), node));
        if (c.stopRequested) instance->RequestStop();
        if (c.nodeGone) DlgDeleteNode(node);
        EXPECT_EQ(instance->Update(), c.result) << c.what;
        EXPECT_EQ(instance->mOwnSteps, c.ownSteps) << c.what;
        EXPECT_EQ(root->GetNodeVisitCount(Id("step")), c.visits) << c.what;
        EXPECT_EQ(instance->mStops, c.stops) << c.what;
        EXPECT_EQ(Recorder(visitor)->mSeen.size(), 1u) << c.what; // seen whether the node is alive or not
        if (c.stopRequested) {
            // A stopped instance answers 4 without running its step or stopping again.
            instance->RequestStop();
            EXPECT_EQ(instance->Update(), 4) << c.what;
            EXPECT_EQ(instance->mStops, 1) << c.what;
            EXPECT_EQ(instance->mOwnSteps, 0) << c.what;
        }
        if (!c.nodeGone) {
            EXPECT_TRUE(instance->IsDownstreamVisible()) << c.what;
            DlgDeleteNode(node);
        }
        EXPECT_FALSE(instance->IsDownstreamVisible()) << c.what;
    }
}

TEST_F(DlgNodeInstanceRun, AnInvisibleNodeIsNotOfferedToTheVisitors) {
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay);
    DlgRecordingVisitorFactory factory;
    Ptr<DlgContextVisitor> visitor = root->AddVisitor(factory);
    DlgNodeText* node = DlgNewNode<DlgNodeText>("hidden");
    node->mVisCond.mScriptVisCond = "false";
    Ptr<DlgPlainStep<DlgNodeInstanceText>> instance(new DlgPlainStep<DlgNodeInstanceText>(root, Handle<Dlg>(), node));
    instance->Update();
    EXPECT_TRUE(Recorder(visitor)->mSeen.empty());
    // A copy of a context that already ran its visitors offers itself again.
    node->mVisCond.mScriptVisCond = "";
    Ptr<DlgPlainStep<DlgNodeInstanceText>> again(new DlgPlainStep<DlgNodeInstanceText>(instance, Handle<Dlg>(), node));
    instance->Update();
    again->Update();
    EXPECT_EQ(Recorder(visitor)->mSeen.size(), 2u);
    instance = nullptr;
    again = nullptr;
    DlgDeleteNode(node);
}

TEST_F(DlgNodeInstanceRun, NodeCallbacksGetTheGraphNameNodeIdInstanceAndCount) {
    DefineRecorder();
    Run("function every(...) calls[#calls + 1] = 'every:' .. select(3, ...) end");
    Handle<Dlg> graph = StoreGraph("talk.dlog");
    // Quotes and backslashes in the name are data, never script text.
    graph.GetObject()->mName = "say \"hi\" \\ os.exit(3) --";
    mGenerator.miNextUniqueID = 12;
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay, graph);
    DlgNodeText* node = DlgNewNode<DlgNodeText>("line");
    const int32_t type = node->GetType();
    DlgCallbacks::SetNodeBegin(type, "nothing");
    DlgCallbacks::SetNodeBegin(type, "rec");  // the second name wins
    DlgCallbacks::SetNodeEnd(DlgCallbacks::kEveryNode, "every");
    root->CountNodeVisit(node->mDlgObjID);
    root->CountNodeVisit(node->mDlgObjID);
    Ptr<DlgPlainStep<DlgNodeInstanceText>> instance(new DlgPlainStep<DlgNodeInstanceText>(root, Handle<Dlg>(), node));
    instance->CallBeginCallbacks();
    instance->CallEndCallbacks();
    const std::string id = std::to_string(node->mDlgObjID.Value());
    EXPECT_EQ(Calls(), "string:say \"hi\" \\ os.exit(3) --|string:dlg_id: " + id + "|number:12|number:2;every:12");

    // The every-node entry follows the kind's own one and skips the two child events.
    Run("calls = {}");
    DlgCallbacks::SetNodeBegin(DlgCallbacks::kEveryNode, "every");
    for (int32_t code : {type, DlgCallbacks::kChoicesChild, DlgCallbacks::kConditionalChild})
        DlgCallbacks::FireNodeBegin(code, graph, node->mDlgObjID, 5, 1);
    EXPECT_EQ(Calls(), "string:say \"hi\" \\ os.exit(3) --|string:dlg_id: " + id + "|number:5|number:1;every:5");

    // Only in play mode with the node alive.
    Run("calls = {}");
    root->SetRunMode(DlgContext::eRunCounting);
    Ptr<DlgPlainStep<DlgNodeInstanceText>> counting(new DlgPlainStep<DlgNodeInstanceText>(root, Handle<Dlg>(), node));
    counting->CallBeginCallbacks();
    instance->SetRunMode(DlgContext::eRunPlay);
    DlgDeleteNode(node);
    instance->CallBeginCallbacks();
    EXPECT_EQ(Calls(), "");

    // A name that is no function path is reported and runs nothing.
    DlgCallbacks::SetNodeBegin(DlgCallbacks::kChoicesChild, "rec(1) rec");
    ClearReports();
    DlgCallbacks::FireNodeBegin(DlgCallbacks::kChoicesChild, graph, Id("x"), 1, 1);
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(Reports("ScriptOutput"), 1);
}

TEST_F(DlgNodeInstanceRun, TheListsCallEachFunctionWithTheIdAndClearAllEmptiesAll) {
    DefineRecorder();
    CallbackList* lists[] = {&DlgCallbacks::ChoicesAvailable(), &DlgCallbacks::ChoicesChanged(),
                             &DlgCallbacks::DialogBegin(), &DlgCallbacks::DialogEnd()};
    for (CallbackList* list : lists) {
        Run("calls = {}");
        list->AddScriptFunction("rec");
        list->AddScriptFunction("rec");
        EXPECT_EQ(DlgCallbacks::CallWithInstance(*list, 9), 2);
        EXPECT_EQ(Calls(), "number:9;number:9");
    }
    DlgCallbacks::SetNodeBegin(1, "rec");
    DlgCallbacks::SetNodeEnd(1, "rec");
    DlgCallbacks::ClearAll();
    for (CallbackList* list : lists) EXPECT_EQ(list->Count(), 0);
    EXPECT_TRUE(DlgCallbacks::GetNodeBeginMap().empty());
    EXPECT_TRUE(DlgCallbacks::GetNodeEndMap().empty());
}

TEST_F(DlgNodeInstanceRun, DiedOffKeysAndChildrenAreFoundThroughTheParent) {
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay);
    DlgNodeChoices* node = DlgNewNode<DlgNodeChoices>("ask");
    DlgChoice* choice = MakeChild<DlgChoice>("ask.yes", "yes");
    node->mChoices.AddChild(choice);
    Ptr<DlgPlainStep<DlgNodeInstanceChoices>> instance(
        new DlgPlainStep<DlgNodeInstanceChoices>(root, Handle<Dlg>(), node));
    instance->SetVisDiedOff();
    EXPECT_EQ(node->GetStateKey(256), DlgDiedOffKey("ask"));

    Ptr<DlgChildInstance> child(new DlgChildInstance(instance, Handle<Dlg>(), node, Id("ask.yes")));
    EXPECT_EQ(child->GetChild(), choice);
    EXPECT_EQ(child->GetConditions(), &choice->mVisCond);
    child->SetVisDiedOff();
    EXPECT_EQ(choice->GetStateKey(256), DlgDiedOffKey("ask.yes"));
    EXPECT_TRUE(child->IsDownstreamVisible());
    Ptr<DlgChildInstance> missing(new DlgChildInstance(instance, Handle<Dlg>(), node, Id("ask.no")));
    EXPECT_EQ(missing->GetChild(), nullptr);
    EXPECT_FALSE(missing->IsDownstreamVisible());

    DlgDeleteNode(node);
    EXPECT_EQ(child->GetChild(), nullptr);
    EXPECT_FALSE(child->IsDownstreamVisible());
    instance->SetVisDiedOff(); // nothing to register: no crash
}

// ---- the downstream test

// One silent run as the downstream test asked for it.
struct DlgDownstreamAsk {
    DlgObjID start;
    std::vector<int32_t> classIDs;
    int32_t runMode = 0;
    int32_t budget = 0;
    PropertySet* state = nullptr;
    PropertySet* runSet = nullptr;
};
std::vector<DlgDownstreamAsk> gDlgDownstreamAsks;
std::vector<bool> gDlgDownstreamAnswers; // taken from the front; false when used up
int32_t gDlgDownstreamSpend = 0;          // budget units each run takes

bool DlgRecordingDownstreamRun(const Ptr<DlgContext>& evaluation, const DlgObjID& start,
                               const DlgNodeCriteria& criteria) {
    DlgDownstreamAsk ask;
    ask.start = start;
    ask.classIDs.assign(criteria.mClassIDs.begin(), criteria.mClassIDs.end());
    ask.runMode = evaluation->GetRunMode();
    ask.budget = evaluation->GetNodeBudget();
    ask.state = evaluation->GetStateProps();
    ask.runSet = evaluation->GetRunProps();
    gDlgDownstreamAsks.push_back(ask);
    for (int32_t i = 0; i < gDlgDownstreamSpend; ++i) evaluation->TakeNodeBudget();
    if (gDlgDownstreamAnswers.empty()) return false;
    const bool answer = gDlgDownstreamAnswers.front();
    gDlgDownstreamAnswers.erase(gDlgDownstreamAnswers.begin());
    return answer;
}

// A choices instance whose active child is set by the test.
class DlgActiveChildStep : public DlgPlainStep<DlgNodeInstanceChoices> {
public:
    using DlgPlainStep::DlgPlainStep;
    bool HasActiveChild(DlgObjID& child) override {
        if (!mbActive) return false;
        child = mActive;
        return true;
    }
    bool mbActive = false;
    DlgObjID mActive;
};

class DlgDownstreamRun : public DlgNodeInstanceRun {
protected:
    void SetUp() override {
        DlgNodeInstanceRun::SetUp();
        DlgConditionBits::FillDefault();
        DlgDownstreamVisibilityConditions::SetRun(&DlgRecordingDownstreamRun);
        gDlgDownstreamAsks.clear();
        gDlgDownstreamAnswers.clear();
        gDlgDownstreamSpend = 0;
    }
    void TearDown() override {
        DlgDownstreamVisibilityConditions::SetRun(nullptr);
        DlgConditionBits::ClearAll();
        DlgNodeInstanceRun::TearDown();
    }
    static std::vector<DlgObjID> Starts() {
        std::vector<DlgObjID> out;
        for (const DlgDownstreamAsk& ask : gDlgDownstreamAsks) out.push_back(ask.start);
        return out;
    }
};

TEST_F(DlgDownstreamRun, ANodeAsksThroughItsActiveChildThenThroughItsNext) {
    Handle<Dlg> graph = StoreGraph("talk.dlog");
    struct Case {
        const char* what;
        uint32_t typeFlags;
        const char* active; // null: no active child
        std::vector<bool> answers;
        bool visible;
        std::vector<const char*> starts;
    };
    const Case cases[] = {
        {"no downstream test", 0, "ask.yes", {false}, true, {}},
        {"no active child", 8, nullptr, {true}, true, {"after"}},
        {"the child's chain answers", 8, "ask.yes", {true}, true, {"yes.head"}},
        {"then the next one", 8, "ask.yes", {false, true}, true, {"yes.head", "after"}},
        {"neither", 8, "ask.yes", {false, false}, false, {"yes.head", "after"}},
        {"an active child not in the node", 8, "ask.no", {false}, false, {"after"}},
    };
    for (const Case& c : cases) {
        gDlgDownstreamAsks.clear();
        gDlgDownstreamAnswers = c.answers;
        Ptr<DlgContext> root = Root(DlgContext::eRunPlay, graph);
        DlgNodeChoices* node = DlgNewNode<DlgNodeChoices>("ask");
        node->mNext = DlgNodeLink(Id("after"), 1);
        node->mChoices.AddChild(MakeChild<DlgChoice>("ask.yes", "yes.head"));
        node->mVisCond.mDownstreamVisCond.mNodeTypeFlags.mFlags = c.typeFlags;
        node->mVisCond.mDownstreamVisCond.mMaxNumNodeEvals = 5;
        PropertySet* runSet = root->GetRunProps();
        Ptr<DlgActiveChildStep> instance(new DlgActiveChildStep(root, Handle<Dlg>(), node));
        instance->mbActive = c.active != nullptr;
        if (c.active) instance->mActive = Id(c.active);
        EXPECT_EQ(instance->IsDownstreamVisible(), c.visible) << c.what;
        std::vector<DlgObjID> starts;
        for (const char* s : c.starts) starts.push_back(Id(s));
        EXPECT_EQ(Starts(), starts) << c.what;
        for (const DlgDownstreamAsk& ask : gDlgDownstreamAsks) {
            // A silent run of its own on the dialog's state set, for Exchange nodes only.
            EXPECT_EQ(ask.classIDs, std::vector<int32_t>{4}) << c.what;
            EXPECT_EQ(ask.runMode, DlgContext::eRunSilent) << c.what;
            EXPECT_EQ(ask.budget, 5) << c.what;
            EXPECT_EQ(ask.state, root->GetStateProps()) << c.what;
            EXPECT_NE(ask.runSet, runSet) << c.what;
        }
        EXPECT_FALSE(runSet->HasKey(Symbol("node_count_remaining"), true)) << c.what;
        instance = nullptr;
        DlgDeleteNode(node);
    }
}

TEST_F(DlgDownstreamRun, AChildAsksThroughItsOwnConditionsAndLink) {
    Handle<Dlg> graph = StoreGraph("talk.dlog");
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay, graph);
    DlgNodeChoices* node = DlgNewNode<DlgNodeChoices>("ask");
    node->mNext = DlgNodeLink(Id("after"), 1);
    DlgChoice* choice = MakeChild<DlgChoice>("ask.yes", "yes.head");
    choice->mVisCond.mDownstreamVisCond.mNodeTypeFlags.mFlags = 4; // type 3 (Chore), not 4
    choice->mVisCond.mDownstreamVisCond.mMaxNumNodeEvals = 2;
    node->mChoices.AddChild(choice);
    Ptr<DlgChildInstance> child = choice->CreateInstance(root, Handle<Dlg>(), node, Id("ask.yes"));
    gDlgDownstreamAnswers = {true};
    EXPECT_TRUE(child->IsDownstreamVisible());
    ASSERT_EQ(gDlgDownstreamAsks.size(), 1u);
    EXPECT_EQ(gDlgDownstreamAsks[0].start, Id("yes.head"));
    EXPECT_EQ(gDlgDownstreamAsks[0].classIDs, std::vector<int32_t>{3});
    EXPECT_EQ(gDlgDownstreamAsks[0].budget, 2);
    EXPECT_FALSE(child->IsDownstreamVisible()); // the run says no
    DlgDeleteNode(node);
    EXPECT_FALSE(child->IsDownstreamVisible());
    EXPECT_EQ(gDlgDownstreamAsks.size(), 2u); // a child that is gone asks nothing
}

TEST_F(DlgDownstreamRun, TheTestNeedsAContextAGraphAndANodeAndWritesTheBudgetBack) {
    Handle<Dlg> graph = StoreGraph("talk.dlog");
    DlgNodeText* node = DlgNewNode<DlgNodeText>("n");
    node->mNext = DlgNodeLink(Id("next"), 1);
    DlgChoice* child = MakeChild<DlgChoice>("c", "c.head");
    struct Case {
        const char* what;
        uint32_t flags;
        bool context;
        bool graph;
        bool node;
        bool child;
        bool answer;
        int32_t budgetAfter;
        size_t runs;
        std::vector<int32_t> classIDs;
    };
    const Case cases[] = {
        {"no types, nothing else", 0, false, false, false, false, true, 10, 0, {}},
        {"no context", 8, false, false, true, false, false, 10, 0, {}},
        {"no loadable graph", 8, true, false, true, false, false, 10, 0, {}},
        {"neither node nor child", 8, true, true, false, false, false, 10, 0, {}},
        {"a child alone", 8, true, true, false, true, false, 10, 0, {}},
        {"node: the budget left comes back", 8, true, true, true, false, true, 7, 1, {4}},
        {"bits past the kinds select none", 1u << 17 | 2u, true, true, true, false, true, 7, 1, {2}},
    };
    gDlgDownstreamSpend = 3;
    for (const Case& c : cases) {
        gDlgDownstreamAsks.clear();
        gDlgDownstreamAnswers = {true};
        DlgDownstreamVisibilityConditions downstream;
        downstream.mNodeTypeFlags.mFlags = c.flags;
        Ptr<DlgContext> context;
        if (c.context) context = Root(DlgContext::eRunPlay, c.graph ? graph : Handle<Dlg>(ResourceAddress("gone.dlog")));
        int32_t budget = 10;
        EXPECT_EQ(downstream.Evaluate(context, budget, c.node ? node : nullptr, c.child ? child : nullptr), c.answer)
            << c.what;
        EXPECT_EQ(budget, c.budgetAfter) << c.what;
        ASSERT_EQ(gDlgDownstreamAsks.size(), c.runs) << c.what;
        if (c.runs) {
            EXPECT_EQ(gDlgDownstreamAsks[0].classIDs, c.classIDs) << c.what;
        }
    }
    int32_t unlimited = -999;
    Ptr<DlgContext> context = Root(DlgContext::eRunPlay, graph);
    node->mVisCond.mDownstreamVisCond.mNodeTypeFlags.mFlags = 8;
    gDlgDownstreamAnswers = {true};
    EXPECT_TRUE(node->mVisCond.mDownstreamVisCond.Evaluate(context, unlimited, node, nullptr));
    EXPECT_EQ(unlimited, -999); // unlimited stays unlimited
    ::GetMetaClassDescription<DlgChoice>()->DeleteObject(child);
    DlgDeleteNode(node);
}

// ---- instances made by their nodes

template <class N, class I> struct DlgKindOf {
    static DlgNode* Make() { return DlgNewNode<N>("kind"); }
    static bool Is(DlgNodeInstance* instance) { return dynamic_cast<I*>(instance) != nullptr; }
};

TEST_F(DlgNodeInstanceRun, EveryNodeMakesItsKindsInstanceAndCountsItsVisitByRunMode) {
    struct Case {
        const char* what;
        DlgNode* (*make)();
        bool (*is)(DlgNodeInstance*);
    };
    const Case cases[] = {
        {"choices", DlgKindOf<DlgNodeChoices, DlgNodeInstanceChoices>::Make, DlgKindOf<DlgNodeChoices, DlgNodeInstanceChoices>::Is},
        {"conditional", DlgKindOf<DlgNodeConditional, DlgNodeInstanceConditional>::Make, DlgKindOf<DlgNodeConditional, DlgNodeInstanceConditional>::Is},
        {"chore", DlgKindOf<DlgNodeChore, DlgNodeInstanceChore>::Make, DlgKindOf<DlgNodeChore, DlgNodeInstanceChore>::Is},
        {"exchange", DlgKindOf<DlgNodeExchange, DlgNodeInstanceExchange>::Make, DlgKindOf<DlgNodeExchange, DlgNodeInstanceExchange>::Is},
        {"exit", DlgKindOf<DlgNodeExit, DlgNodeInstanceExit>::Make, DlgKindOf<DlgNodeExit, DlgNodeInstanceExit>::Is},
        {"idle", DlgKindOf<DlgNodeIdle, DlgNodeInstanceIdle>::Make, DlgKindOf<DlgNodeIdle, DlgNodeInstanceIdle>::Is},
        {"jump", DlgKindOf<DlgNodeJump, DlgNodeInstanceJump>::Make, DlgKindOf<DlgNodeJump, DlgNodeInstanceJump>::Is},
        {"logic", DlgKindOf<DlgNodeLogic, DlgNodeInstanceLogic>::Make, DlgKindOf<DlgNodeLogic, DlgNodeInstanceLogic>::Is},
        {"script", DlgKindOf<DlgNodeScript, DlgNodeInstanceScript>::Make, DlgKindOf<DlgNodeScript, DlgNodeInstanceScript>::Is},
        {"sequence", DlgKindOf<DlgNodeSequence, DlgNodeInstanceSequence>::Make, DlgKindOf<DlgNodeSequence, DlgNodeInstanceSequence>::Is},
        {"start", DlgKindOf<DlgNodeStart, DlgNodeInstanceStart>::Make, DlgKindOf<DlgNodeStart, DlgNodeInstanceStart>::Is},
        {"text", DlgKindOf<DlgNodeText, DlgNodeInstanceText>::Make, DlgKindOf<DlgNodeText, DlgNodeInstanceText>::Is},
        {"wait", DlgKindOf<DlgNodeWait, DlgNodeInstanceWait>::Make, DlgKindOf<DlgNodeWait, DlgNodeInstanceWait>::Is},
        {"notes", DlgKindOf<DlgNodeNotes, DlgNodeInstanceNotes>::Make, DlgKindOf<DlgNodeNotes, DlgNodeInstanceNotes>::Is},
        {"cancel choices", DlgKindOf<DlgNodeCancelChoices, DlgNodeInstanceCancelChoices>::Make, DlgKindOf<DlgNodeCancelChoices, DlgNodeInstanceCancelChoices>::Is},
        {"parallel", DlgKindOf<DlgNodeParallel, DlgNodeInstanceParallel>::Make, DlgKindOf<DlgNodeParallel, DlgNodeInstanceParallel>::Is},
        {"marker", DlgKindOf<DlgNodeMarker, DlgNodeInstanceMarker>::Make, DlgKindOf<DlgNodeMarker, DlgNodeInstanceMarker>::Is},
    };
    Handle<Dlg> graph = StoreGraph("talk.dlog");
    Handle<Dlg> other = StoreGraph("other.dlog");
    for (const Case& c : cases) {
        for (int32_t mode : {DlgContext::eRunPlay, DlgContext::eRunSilent, DlgContext::eRunCounting}) {
            State().ClearKeys(false);
            Ptr<DlgContext> root = Root(mode, graph);
            DlgRecordingVisitorFactory factory;
            Ptr<DlgContextVisitor> visitor = root->AddVisitor(factory);
            DlgNode* node = c.make();
            Ptr<DlgNodeInstance> instance = node->CreateInstance(root, other);
            ASSERT_TRUE(c.is(instance.get())) << c.what;
            EXPECT_EQ(instance->GetNode(), node) << c.what;
            EXPECT_EQ(instance->GetUniqueID(), root->GetUniqueID()) << c.what;
            EXPECT_EQ(instance->GetDlg().GetObject(), other.GetObject()) << c.what;
            EXPECT_EQ(instance->GetState(), DlgNodeInstance::eNotStarted) << c.what;
            EXPECT_EQ(node->GetStateKey(256), DlgDiedOffKey("kind")) << c.what; // registered at once
            // An exit keeps running in play (until its stop is acted on) and in silent runs.
            const bool running = std::string(c.what) == "exit" && mode != DlgContext::eRunCounting;
            const int32_t step = running ? DlgNodeInstance::eRunning : DlgNodeInstance::eFinished;
            // A parallel without elements answers running on its first update, whatever the mode.
            const bool parallel = std::string(c.what) == "parallel";
            EXPECT_EQ(instance->Update(), parallel ? DlgNodeInstance::eRunning : step) << c.what;
            EXPECT_EQ(instance->Update(), step) << c.what;
            EXPECT_EQ(root->GetNodeVisitCount(Id("kind")), mode == DlgContext::eRunSilent ? 0 : 1) << c.what;
            EXPECT_EQ(Recorder(visitor)->mSeen, std::vector<std::string>{"node"}) << c.what;
            instance = nullptr;
            node->GetMetaClassDescription()->DeleteObject(node->GetObjectPtr());
        }
    }
}

TEST_F(DlgNodeInstanceRun, ChorePlayersNameTheirNodesChore) {
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay);
    DlgNodeChore* chore = DlgNewNode<DlgNodeChore>("chore");
    chore->mChore = Handle<Chore>(ResourceAddress("wave.chore"));
    DlgNodeExchange* exchange = DlgNewNode<DlgNodeExchange>("exchange");
    exchange->mhChore = Handle<Chore>(ResourceAddress("talk.chore"));
    Ptr<DlgNodeInstance> a = chore->CreateInstance(root, Handle<Dlg>());
    Ptr<DlgNodeInstance> b = exchange->CreateInstance(root, Handle<Dlg>());
    auto* choreInstance = static_cast<DlgNodeInstanceChorePlayer*>(a.get());
    auto* exchangeInstance = static_cast<DlgNodeInstanceChorePlayer*>(b.get());
    EXPECT_EQ(choreInstance->GetChore().GetObjectName(), Symbol("wave.chore"));
    EXPECT_EQ(exchangeInstance->GetChore().GetObjectName(), Symbol("talk.chore"));
    DlgDeleteNode(chore);
    DlgDeleteNode(exchange);
    EXPECT_TRUE(choreInstance->GetChore().IsEmpty());
    EXPECT_TRUE(exchangeInstance->GetChore().IsEmpty());
}

// A visitor of another kind than the recorder.
class DlgOtherVisitor : public DlgContextVisitor {};
class DlgOtherVisitorFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> CreateVisitor() override { return Ptr<DlgContextVisitor>(new DlgOtherVisitor); }
};

TEST_F(DlgNodeInstanceRun, ATypedVisitorIsNullForAnotherKindButAttachedAlike) {
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay);
    DlgRecordingVisitorFactory recorders;
    DlgOtherVisitorFactory others;
    Ptr<DlgRecordingVisitor> recorder = root->AddVisitorAs<DlgRecordingVisitor>(recorders);
    EXPECT_NE(recorder, nullptr);
    EXPECT_EQ(root->AddVisitorAs<DlgRecordingVisitor>(others), nullptr);
    EXPECT_EQ(root->GetVisitors().size(), 2u);
}

} // namespace dlgnodeinstancetest
