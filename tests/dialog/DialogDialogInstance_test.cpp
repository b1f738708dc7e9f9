// Running dialogs through the dialog manager: the branch stack and its priorities, jumps
// and returns, set branches, resumed dialogs, choices, and the background chores that the
// instance keeps for its dialog and branches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/ChoreMetaClasses.h"
#include "core/Periodic.h"
#include "dialog/DialogBranchInstance.h"
#include "dialog/DialogLanguageSeam.h"
#include "dialog/support/DialogLanguageLines.h"
#include "dialog/support/DialogRunFixture.h"
#include "text/Subtitle.h"

namespace {

using dialogtest::DialogRunBuild;
using DialogRunLog = std::vector<std::string>;

DialogInstance* gDialogRunInstanceSeen = nullptr;
// An end callback: the dialog instances are deleted before the end callbacks run.
void DialogRunChecksItsDialogsAreGone(int32_t) {
    if (gDialogRunInstanceSeen->FindDialogInstance("d") == nullptr && gDialogRunInstanceSeen->GetNumChoices() == 0)
        dialogtest::DialogRunSay("gone");
}

class DialogRunningDialogs : public dialogtest::DialogRunFixture {
protected:
    static DialogManager& Manager() { return GetDialogManager(); }

    void Put(DialogRunBuild& build) {
        mGame->Put("talk.dlg", scenetest::StreamBytesOf(&build.r, ::GetMetaClassDescription<DialogResource>()));
    }
    // A chore "<name>.chore" with the given flags.
    void PutChore(const char* name, uint32_t flags) {
        Chore chore;
        chore.mFlags.Clear(~0u);
        chore.mFlags.Set(flags);
        chore.SetLength(2.0f);
        mGame->Put(std::string(name) + ".chore", scenetest::StreamBytesOf(&chore, ::GetMetaClassDescription<Chore>()));
    }
    static Handle<Chore> ChoreNamed(const char* name) { return Handle<Chore>(ResourceAddress(std::string(name) + ".chore")); }
    static Symbol ChoreKey(const char* name) { return Symbol((std::string(name) + ".chore").c_str()); }

    int32_t Run(const char* dialog, const char* branch = "") {
        const int32_t id = Manager().RunDialog(Handle<DialogResource>(ResourceAddress("talk.dlg")), dialog, branch);
        if (DialogInstance* instance = Manager().FindInstance(id))
            instance->mEndCallbacks.Add(MakeFunctionCallback(&dialogtest::DialogRunSawStop));
        return id;
    }
    DialogInstance* Instance() { return Manager().FindInstance(mID); }
    DialogDialogInstance* Active() { return Instance() ? Instance()->GetActiveDialogInstance() : nullptr; }
    DialogBranchInstance* Top() { return Active() ? Active()->GetCurrentBranchInstance() : nullptr; }
    std::string TopName() { return Top() ? Top()->GetBranch()->mName.c_str() : "-"; }

    int32_t mID = -1;
};

TEST_F(DialogRunningDialogs, JumpsStackBranchesAtRisingPrioritiesAndReturnsBeginTheBranchBelow) {
    DialogRunBuild b;
    DialogDialog* d = b.Dialog("d");
    b.Branch(d, "start", {}, {b.Item("J", "B"), b.Item("Q", "", 2)}, {});
    b.Branch(d, "B", {}, {b.Item("K", "", 1)}, {});
    Put(b);
    mID = Run("d");
    Manager().Update();
    EXPECT_EQ(Log(), (DialogRunLog{"dbegin", "bbegin", "choice"}));
    ASSERT_EQ(Active()->GetBranchCount(), 1);
    EXPECT_EQ(Top()->mPriority, -978);
    EXPECT_EQ(Instance()->GetNumChoices(), 2);
    EXPECT_EQ(Instance()->GetChoiceName(1), "Q");
    EXPECT_EQ(Instance()->GetChoiceUserdata(0), Symbol("uJ"));

    Instance()->SelectChoice(0);
    Manager().Update();
    EXPECT_EQ(Log(), (DialogRunLog{"bbegin", "choice"}));
    ASSERT_EQ(Active()->GetBranchCount(), 2);
    EXPECT_EQ(TopName(), "B");
    EXPECT_EQ(Top()->mPriority, -958);
    EXPECT_EQ(Active()->GetBranchInstance(0)->mLinkRequest, DialogBranchInstance::eLinkJump);
    EXPECT_EQ(Instance()->GetChoiceName(0), "K");

    Instance()->SelectChoice(0);
    Manager().Update();
    // B returns; the start branch is begun again and offers its choices once more.
    EXPECT_EQ(Log(), (DialogRunLog{"bend", "choice"}));
    EXPECT_EQ(Active()->GetBranchCount(), 1);
    EXPECT_EQ(TopName(), "start");
    EXPECT_EQ(Instance()->GetNumChoices(), 2);

    // The last branch ends: the instance stops and the manager removes it in that update;
    // its end callbacks run once the update is over.
    DialogInstance* instance = Instance();
    instance->mEndCallbacks.Add(MakeFunctionCallback(&DialogRunChecksItsDialogsAreGone));
    gDialogRunInstanceSeen = instance;
    Instance()->SelectChoice(1);
    Manager().Update();
    EXPECT_EQ(Log(), (DialogRunLog{"bend", "dend", "stop", "gone"}));
    EXPECT_EQ(Instance(), nullptr);
}

TEST_F(DialogRunningDialogs, MissingBranchesAreReportedAndEndTheDialog) {
    DialogRunBuild b;
    DialogDialog* d = b.Dialog("d");
    b.Branch(d, "start", {}, {b.Item("Lost", "nowhere")}, {});
    b.Branch(d, "lone", {}, {}, {});
    Put(b);

    const struct {
        const char* what;
        const char* branch;
        bool select;
        DialogRunLog log;
        const char* report;
    } cases[] = {
        {"a jump to a missing branch from the only branch", "", true, {"dbegin", "bbegin", "choice", "dend"},
         "\"nowhere\""},
        {"a missing start branch ends the dialog at its first Begin", "absent", false, {"dbegin", "dend"},
         "Error in DialogDialogInstance, unable to locate start branch absent"},
        {"a lone branch that returns finishes the dialog in that frame", "lone", false,
         {"dbegin", "bbegin", "bend", "dend"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TakeReports();
        mID = Run("d", c.branch);
        Manager().Update();
        if (c.select) Instance()->SelectChoice(0);
        Manager().Update();
        Manager().Update();
        DialogRunLog log = Log();
        // the end callbacks run once the update that ended the dialog is over
        EXPECT_EQ(log.back(), "stop");
        log.pop_back();
        EXPECT_EQ(log, c.log);
        const DialogRunLog reports = TakeReports();
        if (c.report) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_NE(reports[0].find(c.report), std::string::npos) << reports[0];
        } else {
            EXPECT_TRUE(reports.empty());
        }
    }
}

TEST_F(DialogRunningDialogs, ADialogPlayedBeforeResumesItsStackAndASetBranchIsBegunByTheNextStart) {
    DialogRunBuild b;
    DialogDialog* one = b.Dialog("one");
    b.Branch(one, "start", {}, {b.Item("J", "deep")}, {});
    b.Branch(one, "deep", {}, {b.Item("W")}, {});
    DialogDialog* two = b.Dialog("two");
    b.Branch(two, "start", {}, {b.Item("V")}, {});
    b.Branch(two, "side", {}, {b.Item("S")}, {});
    Put(b);
    mID = Run("one");
    Manager().Update();
    Instance()->SelectChoice(0);
    Manager().Update();
    ASSERT_EQ(TopName(), "deep");
    DialogBranchInstance* deep = Top();

    // Prepare "two" at its side branch; the active dialog stays "one".
    Instance()->SetActiveBranch("two", "side");
    EXPECT_EQ(TopName(), "deep");
    ASSERT_TRUE(Manager().ContinueDialog(mID, "two", ""));
    Manager().Update();
    EXPECT_EQ(TopName(), "side");
    EXPECT_EQ(Top()->mPriority, -978);
    EXPECT_EQ(Active()->GetBranchCount(), 1);

    ASSERT_TRUE(Manager().ContinueDialog(mID, "one", "start"));
    Log();
    Manager().Update();
    EXPECT_EQ(Active()->GetDialog()->mName, "one");
    EXPECT_EQ(Active()->GetBranchCount(), 2);
    EXPECT_EQ(Top(), deep);
    EXPECT_EQ(Log(), (DialogRunLog{"dbegin", "choice"})); // begun again, not entered again
    EXPECT_TRUE(TakeReports().empty());

    Instance()->SetActiveBranch("one", "x");
    Instance()->SetActiveBranch("three", "start");
    EXPECT_EQ(TakeReports(), (DialogRunLog{"SetActiveBranch could not find branch \"x\" in dialog \"one\"",
                                           "SetActiveBranch could not find dialog \"three\""}));
    EXPECT_EQ(Instance()->FindDialogInstance("one")->GetBranchCount(), 0);
    EXPECT_EQ(Instance()->FindDialogInstance("three"), nullptr);
}

TEST_F(DialogRunningDialogs, LinesAdvanceAndTimedTextsInterruptThePlayingItem) {
    DialogRunBuild b;
    DialogDialog* d = b.Dialog("d");
    DialogItem* c = b.Item("C");
    b.Exchange(c);
    b.Branch(d, "start", {}, {c}, {});
    DialogItem* solo = b.Item("solo");
    b.Exchange(solo);
    b.r.mSoloItems.PushBack(b.r.GetResItemID(solo));
    Put(b);
    mID = Run("d");
    const int32_t item = Run("solo");
    EXPECT_NE(Manager().GetPendingSoloItem(item), nullptr);
    EXPECT_EQ(Manager().GetPendingSoloItem(mID), nullptr);
    Manager().AdvanceLine(mID); // not running yet: nothing
    Manager().Update();
    EXPECT_EQ(Manager().GetPendingSoloItem(item), nullptr);

    Instance()->SelectChoice(0);
    DialogItemInstance* chosen = Instance()->GetActiveItemInstance();
    ASSERT_NE(chosen, nullptr);
    DialogItemInstance* soloPlay = Manager().FindInstance(item)->GetActiveItemInstance();
    ASSERT_NE(soloPlay, nullptr);
    Manager().AdvanceAllLines();
    Manager().AdvanceLine(mID);
    Manager().AdvanceLine(123456);
    EXPECT_EQ(chosen->mAdvanceRequests, 2);
    EXPECT_EQ(soloPlay->mAdvanceRequests, 1);

    // A timed text of no lines ends the dialog's exchange at the next per-frame pass; the
    // item finishes at its next update.
    ASSERT_TRUE(Periodic::List().IsLinked(&GetDialogUI()));
    GetDialogUI().ShowExchangeText(mID, nullptr);
    chosen->Update();
    EXPECT_FALSE(chosen->IsFinished());
    Periodic::UpdateAll();
    chosen->Update();
    EXPECT_TRUE(chosen->IsFinished());
    Manager().FindInstance(item)->Interrupt();
    soloPlay->Update();
    EXPECT_TRUE(soloPlay->IsFinished());
}

// A branch-begin binding that sets another branch of the running dialog.
void DialogRunSetsTheBranch(int32_t id) {
    if (DialogInstance* instance = GetDialogManager().FindInstance(id)) instance->SetActiveBranch("d", "other");
}

TEST_F(DialogRunningDialogs, ABranchSetWhileTheCurrentBranchBeginsReplacesItSafely) {
    DialogRunBuild b;
    DialogDialog* d = b.Dialog("d");
    b.Branch(d, "start", {b.Item("E")}, {b.Item("C")}, {});
    b.Branch(d, "other", {}, {b.Item("O")}, {});
    Put(b);
    mID = Run("d");
    GetDialogUI().mBranchBeginCallbacks.Add(MakeFunctionCallback(&DialogRunSetsTheBranch));
    Manager().Update(); // the start branch's Begin goes on after the stack was replaced
    GetDialogUI().mBranchBeginCallbacks.DeleteAll();
    GetDialogUI().mBranchBeginCallbacks.Add(MakeFunctionCallback(&dialogtest::DialogRunSawBranchBegin));
    ASSERT_EQ(Active()->GetBranchCount(), 1);
    EXPECT_EQ(TopName(), "other");
    EXPECT_EQ(Top()->mPriority, -978);
    Active()->Begin();
    EXPECT_EQ(Instance()->GetChoiceName(0), "O");
}

class DialogBackgroundChores : public DialogRunningDialogs {};

TEST_F(DialogBackgroundChores, OneControllerPerChoreAtTheLatestPriority) {
    PutChore("fade", Chore::eBackgroundFade | Chore::eBackgroundLoop);
    PutChore("plain", 0);
    ASSERT_NE(ChoreNamed("fade").GetObject(), nullptr);
    DialogInstance instance(Handle<DialogResource>(), nullptr);
    instance.SetID(9);

    instance.PushBackgroundChore(ChoreKey("fade"), -900);
    instance.PushBackgroundChore(ChoreKey("fade"), -800);
    const DialogInstance::BGChoreState* state = instance.FindBackgroundChore(ChoreKey("fade"));
    ASSERT_NE(state, nullptr);
    Ptr<PlaybackController> fade = state->mChorePBC;
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->GetPriority(), -800);
    EXPECT_TRUE(fade->HasFlags(PlaybackController::eFadingIn));
    EXPECT_TRUE(fade->HasFlags(PlaybackController::eLooping));
    instance.PopBackgroundChore(ChoreKey("fade"));
    EXPECT_EQ(fade->GetPriority(), -900);
    EXPECT_TRUE(instance.HasBackgroundChore(ChoreKey("fade")));
    fade->SetContribution(1.0f); // as when the fade-in is done
    instance.PopBackgroundChore(ChoreKey("fade"));
    EXPECT_FALSE(instance.HasBackgroundChore(ChoreKey("fade")));
    EXPECT_TRUE(fade->HasFlags(PlaybackController::eFadingOut));
    EXPECT_FALSE(fade->HasFlags(PlaybackController::eCompleted));

    instance.PushBackgroundChore(ChoreKey("plain"), -900);
    Ptr<PlaybackController> plain = instance.FindBackgroundChore(ChoreKey("plain"))->mChorePBC;
    EXPECT_FALSE(plain->HasFlags(PlaybackController::eFadingIn));
    EXPECT_FALSE(plain->HasFlags(PlaybackController::eLooping));
    instance.PopBackgroundChore(ChoreKey("plain"));
    EXPECT_TRUE(plain->HasFlags(PlaybackController::eCompleted));
    EXPECT_FALSE(plain->HasFlags(PlaybackController::eFadingOut));

    // Each name is popped once: a chore pushed twice keeps playing at its earlier priority.
    instance.PushBackgroundChore(ChoreKey("fade"), -900);
    instance.PushBackgroundChore(ChoreKey("fade"), -700);
    instance.PushBackgroundChore(ChoreKey("plain"), -900);
    instance.StopAllBackgroundChores();
    EXPECT_FALSE(instance.HasBackgroundChore(ChoreKey("plain")));
    ASSERT_TRUE(instance.HasBackgroundChore(ChoreKey("fade")));
    EXPECT_EQ(instance.FindBackgroundChore(ChoreKey("fade"))->mChorePBC->GetPriority(), -900);
}

TEST_F(DialogBackgroundChores, DialogAndBranchChoresFollowBehaviourBit4AndTheBranchesPersistence) {
    PutChore("shared", Chore::eBackgroundLoop);
    PutChore("own", Chore::eBackgroundLoop);
    DialogRunBuild b;
    DialogDialog* d = b.Dialog("d");
    d->mhBackgroundChore = ChoreNamed("shared");
    DialogBranch* start = b.Branch(d, "start", {}, {b.Item("J", "B"), b.Item("End", "", 2)}, {});
    start->mhBackgroundChore = ChoreNamed("shared");
    DialogBranch* target = b.Branch(d, "B", {}, {b.Item("K", "", 1)}, {});
    target->mhBackgroundChore = ChoreNamed("own");
    DialogDialog* bare = b.Dialog("bare");
    b.Branch(bare, "start", {}, {b.Item("W")}, {});
    Put(b);

    const struct {
        const char* what;
        uint32_t behaviour;
        bool persist;
        size_t sharedRequests;
        bool sharedUnderTarget;
    } cases[] = {
        {"without bit 0x4 the branch leaves the dialog's chore alone", 0, false, 1, true},
        {"with bit 0x4 dialog and branch each stack a request; covering withdraws the branch's", 0x4, false, 2, true},
        {"a persisting branch keeps its request under the jump target", 0x4, true, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Manager().mBehaviorFlags = c.behaviour;
        mID = Run("d");
        Instance()->GetResource().GetObject()->FindDialog("d")->FindBranch("start")->mPersistBGChore = c.persist;
        Manager().Update();
        const DialogInstance::BGChoreState* shared = Instance()->FindBackgroundChore(ChoreKey("shared"));
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(shared->mPriorityStack.size(), c.sharedRequests);
        EXPECT_EQ(shared->mChorePBC->GetPriority(), c.sharedRequests == 2 ? -978 : -998);
        EXPECT_TRUE(Active()->mbBGChoreEntered);
        EXPECT_EQ(Top()->mbBGChorePushed, c.behaviour == 0x4);

        Instance()->SelectChoice(0); // jump to B
        Manager().Update();
        ASSERT_EQ(TopName(), "B");
        shared = Instance()->FindBackgroundChore(ChoreKey("shared"));
        ASSERT_NE(shared, nullptr);
        const size_t expected = c.behaviour == 0x4 && !c.persist ? 1 : c.sharedRequests;
        EXPECT_EQ(shared->mPriorityStack.size(), expected);
        EXPECT_TRUE(Instance()->HasBackgroundChore(ChoreKey("own")));

        Instance()->SelectChoice(0); // B returns: its chore goes, start's comes back
        Manager().Update();
        EXPECT_FALSE(Instance()->HasBackgroundChore(ChoreKey("own")));
        EXPECT_EQ(Instance()->FindBackgroundChore(ChoreKey("shared"))->mPriorityStack.size(), c.sharedRequests);

        Ptr<PlaybackController> sharedController = Instance()->FindBackgroundChore(ChoreKey("shared"))->mChorePBC;
        Instance()->SelectChoice(1); // the dialog ends: every request withdrawn, the chore killed
        Manager().Update();
        EXPECT_EQ(Instance(), nullptr);
        EXPECT_TRUE(sharedController->HasFlags(PlaybackController::eCompleted));
    }

    // A dialog without a chore answers false and tries again at each Begin.
    Manager().mBehaviorFlags = 0;
    mID = Run("bare");
    Manager().Update();
    EXPECT_FALSE(Active()->mbBGChoreEntered);
    EXPECT_FALSE(Active()->EnterBackgroundChore());
    EXPECT_FALSE(Active()->mbBGChoreEntered);
}

TEST_F(DialogBackgroundChores, AChoreThatDoesNotLoadIsNeverPushed) {
    DialogRunBuild b;
    DialogDialog* d = b.Dialog("d");
    d->mhBackgroundChore = ChoreNamed("missing");
    b.Branch(d, "start", {}, {b.Item("W")}, {});
    Put(b);
    mID = Run("d");
    Manager().Update();
    EXPECT_FALSE(Active()->mbBGChoreEntered);
    EXPECT_FALSE(Active()->mbBGChorePushed);
    EXPECT_FALSE(Instance()->HasBackgroundChore(ChoreKey("missing")));

    DialogInstance direct(Handle<DialogResource>(), nullptr);
    direct.PushBackgroundChore(ChoreKey("missing"), -900);
    EXPECT_FALSE(direct.HasBackgroundChore(ChoreKey("missing")));
}

} // namespace

namespace {

TEST_F(DialogBackgroundChores, SuspendWithdrawsTheDialogsAndBranchesChoresAndResumeBringsThemBack) {
    PutChore("room", Chore::eBackgroundLoop);
    PutChore("mood", Chore::eBackgroundLoop);
    DialogRunBuild b;
    DialogDialog* d = b.Dialog("d");
    d->mhBackgroundChore = ChoreNamed("room");
    b.Branch(d, "start", {}, {b.Item("W")}, {})->mhBackgroundChore = ChoreNamed("mood");
    Put(b);
    mID = Run("d");
    Manager().Update();
    ASSERT_TRUE(Instance()->HasBackgroundChore(ChoreKey("room")));
    ASSERT_TRUE(Instance()->HasBackgroundChore(ChoreKey("mood")));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Active()->Suspend();
        Active()->Suspend(); // once is enough
        EXPECT_FALSE(Instance()->HasBackgroundChore(ChoreKey("room")));
        EXPECT_FALSE(Instance()->HasBackgroundChore(ChoreKey("mood")));
        EXPECT_TRUE(Top()->mbSuspended);
        Active()->Resume();
        Active()->Resume();
        EXPECT_EQ(Instance()->FindBackgroundChore(ChoreKey("room"))->mPriorityStack.size(), 1u);
        EXPECT_EQ(Instance()->FindBackgroundChore(ChoreKey("mood"))->mPriorityStack.size(), 1u);
        EXPECT_FALSE(Active()->mbSuspended);
    }
}

} // namespace

// Chores made for an instance: a line they hold is tagged with the instance's id, so its
// subtitle belongs to that dialog instance.
class DialogChoreLineID : public DialogRunningDialogs {
protected:
    void SetUp() override {
        DialogRunningDialogs::SetUp();
        RegisterChoreMetaClasses(); // line playback of chores
        InstallDialogLanguageSeam();
        DialogTestPutEnglishLines(mGame, {{5, "Said while made"}});
        // "said.chore": one older line on an agent that stands for the chore itself.
        Chore chore;
        const int32_t agent = chore.AddAgent("narrator");
        chore.GetAgent(agent)->mFlags.Set(ChoreAgent::eChoreAgent);
        const int32_t line = chore.AddResource(Symbol("5.langres"), ::GetMetaClassDescription<LanguageResource>(), 0);
        chore.GetAgent(agent)->AddResource(line);
        chore.SetLength(2.0f);
        mGame->Put("said.chore", scenetest::StreamBytesOf(&chore, ::GetMetaClassDescription<Chore>()));
    }
    void TearDown() override {
        GetDialogUI().Reset();
        Manager().Shutdown();
        PlaybackController::KillAll();
        EXPECT_EQ(Subtitle::GetList().GetCount(), 0);
        RemoveDialogLanguageSeam();
        ReleaseCurrentLanguageDatabase();
        DialogRunningDialogs::TearDown();
    }
    // The dialog instances of the lines on show.
    static std::vector<int32_t> SubtitleInstanceIDs() {
        std::vector<int32_t> ids;
        for (Subtitle* s = Subtitle::GetList().GetHead(); s; s = Subtitle::List::Next(s))
            if (s->GetController()) ids.push_back(s->GetDlgInstanceID());
        return ids;
    }
};

TEST_F(DialogChoreLineID, TheLinesOfItsBackgroundAndExchangeChoresCarryTheInstancesID) {
    const struct {
        const char* what;
        bool exchangeChore; // else the dialog's background chore
    } cases[] = {{"the dialog's background chore", false}, {"the item's exchange chore", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DialogRunBuild b;
        DialogDialog* d = b.Dialog("d");
        DialogItem* said = b.Item("said");
        DialogExchange* x = b.Exchange(said);
        if (c.exchangeChore) x->mhChore = ChoreNamed("said");
        else d->mhBackgroundChore = ChoreNamed("said");
        b.Branch(d, "start", {said}, {b.Item("Q", "", 2)}, {});
        Put(b);
        mID = Run("d");
        Manager().Update();
        EXPECT_EQ(SubtitleInstanceIDs(), std::vector<int32_t>{mID});
        GetDialogUI().Reset();
        Manager().Shutdown();
        PlaybackController::KillAll();
        mCache->Flush();
    }
}
