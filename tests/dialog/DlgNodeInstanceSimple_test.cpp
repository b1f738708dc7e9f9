// The simple node kinds' own steps: exit, script, wait, idle, and which kinds heed a stop
// request.
#include <gtest/gtest.h>

#include <string>

#include "chore/IdleManager.h"
#include "dialog/DlgNodeInstance.h"
#include "dialog/support/DlgRuntimeFixture.h"
#include "script/ScriptThread.h"

namespace dlgsimplekindtest {

using namespace dlgtest;

template <class N> N* DlgSimpleNode(const char* id) {
    N* node = static_cast<N*>(::GetMetaClassDescription<N>()->NewObject());
    node->mDlgObjID = Id(id);
    return node;
}
void DlgSimpleDelete(DlgNode* node) { node->GetMetaClassDescription()->DeleteObject(node->GetObjectPtr()); }

class DlgSimpleKinds : public DlgRuntimeWorld {};

TEST_F(DlgSimpleKinds, OnlyIdleLogicScriptAndWaitHeedAStopRequest) {
    struct Case {
        const char* what;
        DlgNode* node;
        int32_t result;
    };
    const Case cases[] = {
        {"exit", DlgSimpleNode<DlgNodeExit>("k"), 2},     {"notes", DlgSimpleNode<DlgNodeNotes>("k"), 3},
        {"start", DlgSimpleNode<DlgNodeStart>("k"), 3},   {"text", DlgSimpleNode<DlgNodeText>("k"), 3},
        {"marker", DlgSimpleNode<DlgNodeMarker>("k"), 3}, {"idle", DlgSimpleNode<DlgNodeIdle>("k"), 4},
        {"logic", DlgSimpleNode<DlgNodeLogic>("k"), 4},   {"script", DlgSimpleNode<DlgNodeScript>("k"), 4},
        {"wait", DlgSimpleNode<DlgNodeWait>("k"), 4},
    };
    for (const Case& c : cases) {
        State().ClearKeys(false);
        Ptr<DlgNodeInstance> instance = c.node->CreateInstance(Root(DlgContext::eRunPlay), Handle<Dlg>());
        instance->RequestStop();
        EXPECT_EQ(instance->Update(), c.result) << c.what;
        EXPECT_EQ(instance->GetNodeVisitCount(Id("k")), c.result == 4 ? 0 : 1) << c.what;
        instance = nullptr;
        DlgSimpleDelete(c.node);
    }
}

TEST_F(DlgSimpleKinds, AnExitPostsOneStopInPlayAndNothingInASilentRun) {
    DlgNodeExit* node = DlgSimpleNode<DlgNodeExit>("x");
    for (int32_t mode : {DlgContext::eRunPlay, DlgContext::eRunSilent}) {
        Ptr<DlgContext> root = Root(mode);
        Ptr<DlgNodeInstance> instance = node->CreateInstance(root, Handle<Dlg>());
        EXPECT_EQ(instance->Update(), 2) << mode;
        EXPECT_EQ(instance->Update(), 2) << mode;
        const bool play = mode == DlgContext::eRunPlay;
        ASSERT_EQ(root->GetCommandQueue()->GetCount(), play ? 1 : 0) << mode;
        if (play) {
            EXPECT_EQ(root->GetCommandQueue()->Front()->mKind, DlgContext::Command::eStop);
            EXPECT_EQ(root->GetCommandQueue()->Front()->miPriority, 1000);
        }
    }
    DlgSimpleDelete(node);
}

TEST_F(DlgSimpleKinds, ScriptNodesRunTheirTextAndABlockingOneWaitsForItsThread) {
    struct Case {
        const char* what;
        const char* text;
        bool blocking;
        bool onRetire;
        int32_t first;  // the first update's result
        const char* ran; // the value of ran afterwards
    };
    const Case cases[] = {
        {"plain", "ran = 'yes'", false, false, 3, "yes"},
        {"non-blocking, its thread runs on", "ran = 'yes' Yield() ran = 'later'", false, false, 3, "yes"},
        {"blocking, its thread waits", "ran = 'yes' Yield() ran = 'later'", true, false, 2, "yes"},
        {"blocking, ended at once", "ran = 'yes'", true, false, 3, "yes"},
        {"blocking, empty", "", true, false, 3, "no"},
        {"blocking, deferred to the end", "ran = 'yes'", true, true, 3, "no"},
    };
    for (const Case& c : cases) {
        Run("ran = 'no'");
        DlgNodeScript* node = DlgSimpleNode<DlgNodeScript>("script");
        node->mScriptText = c.text;
        node->mbBlocking = c.blocking;
        node->mbExecuteOnInstanceRetire = c.onRetire;
        Ptr<DlgContext> root = Root(DlgContext::eRunPlay);
        Ptr<DlgNodeInstance> instance = node->CreateInstance(root, Handle<Dlg>());
        EXPECT_EQ(instance->Update(), c.first) << c.what;
        EXPECT_EQ(Eval("ran"), c.ran) << c.what;
        DCArray<String> calls;
        root->GetPostExitScriptCalls(calls);
        EXPECT_EQ(calls.GetSize(), c.onRetire ? 1 : 0) << c.what;
        if (c.first == 2) {
            EXPECT_EQ(instance->Update(), 2) << c.what;
            ScriptThreadsUpdate(); // the thread resumes and ends
            EXPECT_EQ(Eval("ran"), "later") << c.what;
            EXPECT_EQ(instance->Update(), 3) << c.what;
        }
        instance = nullptr;
        DlgSimpleDelete(node);
    }
    // A deferred script is added once per visit.
    DlgNodeScript* node = DlgSimpleNode<DlgNodeScript>("script");
    node->mScriptText = "x = 1";
    node->mbExecuteOnInstanceRetire = true;
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay);
    for (int visit = 0; visit < 2; ++visit) {
        Ptr<DlgNodeInstance> instance = node->CreateInstance(root, Handle<Dlg>());
        instance->Update();
        instance->Update();
    }
    DCArray<String> calls;
    root->GetPostExitScriptCalls(calls);
    ASSERT_EQ(calls.GetSize(), 2);
    EXPECT_EQ(calls[1], "x = 1");
    DlgSimpleDelete(node);
}

TEST_F(DlgSimpleKinds, AWaitEndsWhenItsConditionsHoldNotCountingPausedTime) {
    DlgNodeWait* none = DlgSimpleNode<DlgNodeWait>("none");
    Ptr<DlgNodeInstance> empty = none->CreateInstance(Root(DlgContext::eRunPlay), Handle<Dlg>());
    EXPECT_EQ(empty->Update(), 3); // nothing to wait for
    empty = nullptr;
    DlgSimpleDelete(none);

    DlgNodeWait* node = DlgSimpleNode<DlgNodeWait>("timed");
    auto* timed = new DlgConditionTime;
    timed->mSeconds = 2.0f;
    node->AddCondition(timed);
    const auto advance = [this](double seconds) { mHost.mTotalGameTime += seconds; };
    Ptr<DlgNodeInstance> instance = node->CreateInstance(Root(DlgContext::eRunPlay), Handle<Dlg>());
    advance(1.5);
    EXPECT_EQ(instance->Update(), 2);
    instance->Pause();
    advance(10.0);
    instance->Resume();
    EXPECT_EQ(instance->Update(), 2);
    advance(0.6);
    EXPECT_EQ(instance->Update(), 3);
    instance = nullptr;
    DlgSimpleDelete(node);
}

TEST_F(DlgSimpleKinds, IdleNodesUseTheGroupOfTheirDialog) {
    DlgNodeIdle* node = DlgSimpleNode<DlgNodeIdle>("idle");
    mGenerator.miNextUniqueID = 40;
    for (int dialog = 0; dialog < 2; ++dialog) {
        Ptr<DlgContext> root = Root(DlgContext::eRunPlay);
        Ptr<DlgNodeInstance> instance = node->CreateInstance(root, Handle<Dlg>());
        EXPECT_EQ(instance->Update(), 3);
    }
    EXPECT_NE(IdleManager::Get().GetIdleGroup(Symbol("DlgContext40"), false), nullptr);
    EXPECT_NE(IdleManager::Get().GetIdleGroup(Symbol("DlgContext41"), false), nullptr);
    IdleManager::Get().RemoveIdleGroup(Symbol("DlgContext40"));
    IdleManager::Get().RemoveIdleGroup(Symbol("DlgContext41"));
    DlgSimpleDelete(node);
}

} // namespace dlgsimplekindtest
