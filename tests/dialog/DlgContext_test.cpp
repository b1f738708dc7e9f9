// Dialog graph run contexts, their shared state, the command queue and the visitor base.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/support/DlgRuntimeFixture.h"
#include "meta/support/MainSection.h"

namespace dlgcontexttest {

using namespace dlgtest;

// The queue's commands as (kind, priority) pairs from the head.
std::vector<std::pair<int, int>> DlgQueueOrder(DlgContext::CommandQueue& q) {
    std::vector<std::pair<int, int>> out;
    DlgContext::CommandQueue copy;
    copy.Assign(q);
    while (DlgContext::Command* c = copy.Front()) {
        out.emplace_back(c->mKind, c->miPriority);
        copy.PopFront();
    }
    return out;
}

TEST(DlgCommandQueue, OrdersByPriorityThenPostingAndAssignDropsArguments) {
    DlgContext::CommandQueue q;
    EXPECT_EQ(q.Front(), nullptr);
    EXPECT_FALSE(q.PopFront());
    EXPECT_EQ(q.GetCount(), 0);

    q.Post(1, 500)->mArgs.SetKeyValue(Symbol("jump to node id"), 7, true);
    q.Post(3, 1000);
    q.Post(2, 500);
    q.Post(4, 2000);
    EXPECT_EQ(DlgQueueOrder(q), (std::vector<std::pair<int, int>>{{4, 2000}, {3, 1000}, {1, 500}, {2, 500}}));

    DlgContext::CommandQueue copy;
    copy.Post(3, 1);
    copy.Assign(q);
    ASSERT_EQ(copy.GetCount(), 4);
    copy.PopFront();
    copy.PopFront();
    EXPECT_EQ(copy.Front()->mKind, 1);
    EXPECT_EQ(copy.Front()->miPriority, 500);
    EXPECT_EQ(copy.Front()->mArgs.GetNumKeys(false), 0);

    q.Clear();
    EXPECT_EQ(q.GetCount(), 0);
    EXPECT_EQ(q.Front(), nullptr);
}

class DlgContextRun : public DlgRuntimeWorld {};

TEST_F(DlgContextRun, ARootTakesAnIdALockAndTheDefaultStateSet) {
    Handle<Dlg> graph = StoreGraph("talk.dlog");
    ASSERT_NE(graph.GetObject(), nullptr);
    HandleObjectInfo* record = graph.GetHandleObjectInfo();
    const int32_t locks = record->GetLockCount();
    mGenerator.miNextUniqueID = 12;
    {
        Ptr<DlgContext> root = Root(DlgContext::eRunPlay, graph);
        EXPECT_EQ(root->GetUniqueID(), 12);
        EXPECT_EQ(mGenerator.miNextUniqueID, 13);
        EXPECT_EQ(record->GetLockCount(), locks + 1);
        EXPECT_EQ(root->GetIdleGroupName(), Symbol("DlgContext12"));
        EXPECT_EQ(root->GetStateProps(), mState.GetObject());

        Ptr<DlgContext> plain(new DlgContext(graph, DlgContext::eRunPlay, &mGenerator, Handle<PropertySet>()));
        Handle<PropertySet> shared = SaveLoadManager::CreateRuntimePropertySet(Symbol("all_dlg_state.prop"));
        EXPECT_EQ(plain->GetStateProps(), shared.GetObject());
        EXPECT_EQ(record->GetLockCount(), locks + 2);
    }
    EXPECT_EQ(record->GetLockCount(), locks);
}

TEST_F(DlgContextRun, CopiesShareTheRunAndOnlyAPlainCopyKeepsTheVisitorsFlag) {
    Handle<Dlg> graph = StoreGraph("talk.dlog");
    Handle<Dlg> other = StoreGraph("other.dlog");
    Ptr<DlgContext> root = Root(DlgContext::eRunCounting, graph);
    DlgRecordingVisitorFactory factory;
    Ptr<DlgContextVisitor> visitor = root->AddVisitor(factory);
    root->RunVisitorsOnce();
    ASSERT_TRUE(root->HaveVisitorsRun());

    Ptr<DlgContext> copy(new DlgContext(root, Handle<Dlg>()));
    Ptr<DlgContext> moved(new DlgContext(root, other));
    Ptr<DlgContext> plain(new DlgContext(*root));
    EXPECT_FALSE(copy->HaveVisitorsRun());
    EXPECT_TRUE(plain->HaveVisitorsRun());
    EXPECT_EQ(plain->GetRefCount(), 1);
    for (DlgContext* c : {copy.get(), moved.get(), plain.get()}) {
        EXPECT_EQ(c->GetUniqueID(), root->GetUniqueID());
        EXPECT_EQ(c->GetRunMode(), DlgContext::eRunCounting);
        EXPECT_EQ(c->GetStateProps(), root->GetStateProps());
        EXPECT_EQ(c->GetRunProps(), root->GetRunProps());
        EXPECT_EQ(c->GetCommandQueue(), root->GetCommandQueue());
        ASSERT_EQ(c->GetVisitors().size(), 1u);
        EXPECT_EQ(c->GetVisitors()[0].get(), visitor.get());
    }
    EXPECT_EQ(copy->GetDlg().GetObject(), graph.GetObject());
    EXPECT_EQ(moved->GetDlg().GetObject(), other.GetObject());

    // A command posted through one copy is in the one queue of the run.
    moved->GetCommandQueue()->Post(DlgContext::Command::eStop, 1000);
    EXPECT_EQ(root->GetCommandQueue()->GetCount(), 1);
    // A plain context ignores its visitors but still remembers it offered itself.
    copy->RunVisitorsOnce();
    EXPECT_TRUE(copy->HaveVisitorsRun());
    EXPECT_TRUE(Recorder(visitor)->mSeen.empty());
}

TEST_F(DlgContextRun, VisitCountsLiveInTheStateSetAndAreSharedByRuns) {
    Ptr<DlgContext> first = Root(DlgContext::eRunPlay);
    Ptr<DlgContext> second = Root(DlgContext::eRunPlay);
    const DlgObjID node = Id("hello");
    EXPECT_EQ(first->GetNodeVisitCount(node), 0);
    first->CountNodeVisit(node);
    EXPECT_EQ(second->GetNodeVisitCount(node), 1);
    second->CountNodeVisit(node);
    EXPECT_EQ(first->GetNodeVisitCount(node), 2);
    first->ClearNodeVisitCount(node);
    EXPECT_EQ(second->GetNodeVisitCount(node), 0);
    EXPECT_NE(State().GetKeyValuePtr<DlgVisitCountMap>(Symbol("id_execution_count_map"), false), nullptr);

    // A key of another type reads as absent and the next count replaces it.
    State().SetKeyValue(Symbol("id_execution_count_map"), String("junk"), true);
    EXPECT_EQ(first->GetNodeVisitCount(node), 0);
    first->CountNodeVisit(node);
    EXPECT_EQ(first->GetNodeVisitCount(node), 1);
}

TEST_F(DlgContextRun, VisitCountsTravelInTheStoredStateSet) {
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay);
    root->CountNodeVisit(Id("a"));
    root->CountNodeVisit(Id("a"));
    root->CountNodeVisit(Id("b"));
    MetaClassDescription* setClass = ::GetMetaClassDescription<PropertySet>();
    EXPECT_EQ(::GetMetaClassDescription<DlgVisitCountMap>()->GetTypeName(), "Map<DlgObjID,int,DlgObjIDLess>");
    PropertySet copy;
    ASSERT_EQ(ReadSection(&copy, setClass, MainSectionOf(&State(), setClass)), eMetaOp_Succeed);
    DlgVisitCountMap* counts = copy.GetKeyValuePtr<DlgVisitCountMap>(Symbol("id_execution_count_map"), false);
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(*counts, (DlgVisitCountMap{{Id("a"), 2}, {Id("b"), 1}}));
}

TEST_F(DlgContextRun, StoredVisitCountsKeepTheirBytesThroughAReadAndWrite) {
    // Bytes of the state set as written when the counts were a plain ordered map: the
    // count, then each id and its count in unsigned id order, whatever order they came in.
    const char* const kRecorded =
        "01000000100000000000000001000000329624534b61118f5c00000001000000967ab4250ec2bb7e0600000054d95e63a311"
        "330103000000bac5d0f6e71b9b05010000005607a5c9235b8b91020000005391308f5ad783b401000000bd8ed947c6872cf3"
        "010000000459db9c81965bfa01000000";
    auto hex = [](const std::vector<uint8_t>& bytes) {
        static const char kDigits[] = "0123456789abcdef";
        std::string text;
        for (uint8_t b : bytes) text += {kDigits[b >> 4], kDigits[b & 15]};
        return text;
    };
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay);
    for (const char* id : {"zeta", "alpha", "mid", "alpha", "omega", "zeta", "alpha", "pass9", "pass10"})
        root->CountNodeVisit(Id(id));
    MetaClassDescription* setClass = ::GetMetaClassDescription<PropertySet>();
    const std::vector<uint8_t> written = MainSectionOf(&State(), setClass);
    EXPECT_EQ(hex(written), kRecorded);

    // Read back, counted once more and uncounted again: the same bytes.
    PropertySet copy;
    ASSERT_EQ(ReadSection(&copy, setClass, written), eMetaOp_Succeed);
    DlgVisitCountMap* counts = copy.GetKeyValuePtr<DlgVisitCountMap>(Symbol("id_execution_count_map"), false);
    ASSERT_NE(counts, nullptr);
    ++(*counts)[Id("mid")];
    --(*counts)[Id("mid")];
    EXPECT_EQ(hex(MainSectionOf(&copy, setClass)), kRecorded);
}

TEST_F(DlgContextRun, TheNodeBudgetIsTakenFromTheRunSet) {
    struct Case {
        const char* what;
        bool set;
        int32_t stored;
        int32_t answer;
        bool written;
        int32_t after;
    };
    const Case cases[] = {
        {"absent", false, 0, -999, false, 0},
        {"unlimited", true, -999, -999, true, -999},
        {"three", true, 3, 2, true, 2},
        {"zero", true, 0, -1, true, -1},
    };
    for (const Case& c : cases) {
        Ptr<DlgContext> root = Root(DlgContext::eRunSilent);
        if (c.set) root->SetNodeBudget(c.stored);
        EXPECT_EQ(root->TakeNodeBudget(), c.answer) << c.what;
        EXPECT_EQ(root->GetRunProps()->HasKey(Symbol("node_count_remaining"), false), c.written) << c.what;
        if (c.written) {
            EXPECT_EQ(root->GetNodeBudget(), c.after) << c.what;
        }
    }
}

TEST_F(DlgContextRun, AQueueSnapshotPutsBackKindsAndPrioritiesOnly) {
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay);
    root->GetCommandQueue()->Post(DlgContext::Command::eJump, 500)->mArgs.SetKeyValue(Symbol("jump to node id"), 3, true);
    auto snapshot = root->SaveCommandQueue();
    Ptr<DlgContext> evaluation(new DlgContext(root, Handle<Dlg>()));
    evaluation->GetCommandQueue()->Clear();
    evaluation->GetCommandQueue()->Post(DlgContext::Command::eHalt, 2000);
    root->RestoreCommandQueue(*snapshot);
    DlgContext::FreeCommandQueueSnapshot(snapshot);
    ASSERT_EQ(root->GetCommandQueue()->GetCount(), 1);
    EXPECT_EQ(root->GetCommandQueue()->Front()->mKind, DlgContext::Command::eJump);
    EXPECT_EQ(root->GetCommandQueue()->Front()->miPriority, 500);
    EXPECT_EQ(root->GetCommandQueue()->Front()->mArgs.GetNumKeys(false), 0);

    // Taken before any queue existed: a queue made meanwhile is emptied.
    Ptr<DlgContext> fresh = Root(DlgContext::eRunPlay);
    auto empty = fresh->SaveCommandQueue();
    EXPECT_FALSE(empty->mbHadQueue);
    fresh->GetCommandQueue()->Post(DlgContext::Command::eStop, 1000);
    fresh->RestoreCommandQueue(*empty);
    EXPECT_EQ(fresh->GetCommandQueue()->GetCount(), 0);
}

} // namespace dlgcontexttest
