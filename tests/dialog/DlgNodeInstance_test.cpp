// Node and child instances of a dialog graph run: the step every kind begins with, the
// visitors' dispatch by kind, the node callbacks and the died-off keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/DlgCallbacks.h"
#include "dialog/DlgChoice.h"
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

} // namespace dlgnodeinstancetest
