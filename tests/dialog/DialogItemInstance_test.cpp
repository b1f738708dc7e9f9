// Running dialog items: the exchange played, its links and used ids, the playback modes
// and the item's runtime state, availability.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "anim/PlaybackController.h"
#include "chore/Chore.h"
#include "core/SharedRandom.h"
#include "dialog/DialogItemInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/support/DialogRunFixture.h"
#include "resource/PropertySet.h"
#include "scene/LogicGroup.h"
#include "scene/Rule.h"

namespace {

using dialogtest::DialogRunBuild;

class DialogItemRuns : public dialogtest::DialogRunFixture {
protected:
    void SetUp() override {
        DialogRunFixture::SetUp();
        DialogItem::SetVisibilityHook(nullptr);
        SharedRandom::Seed(7);
    }
    // Every item is stored as a solo item too, so that none is dropped as unreferenced.
    // Each resource gets a name of its own, so that none is taken from the cache.
    void Put(DialogRunBuild& build) {
        for (auto& entry : build.r.mResItems) build.r.mSoloItems.PushBack(entry.first);
        const std::string name = "items" + std::to_string(++mPuts) + ".dlg";
        mGame->Put(name, scenetest::StreamBytesOf(&build.r, ::GetMetaClassDescription<DialogResource>()));
        mhResource = Handle<DialogResource>(ResourceAddress(name.c_str()));
        ASSERT_NE(mhResource.GetObject(), nullptr);
    }
    DialogItem* Loaded(DialogRunBuild& build, DialogItem* built) {
        return mhResource.GetObject()->GetResItem(build.r.GetResItemID(built));
    }
    // An exchange that its rule hides (an inactive rule passes no conditions).
    static void Hide(DialogExchange* exchange) {
        Rule* rule = exchange->GetRule();
        rule->mConditions.GetItem("", true)->SetKeyValue(Symbol("dlgitem never set"), true, true);
        rule->Deactivate();
    }

    Handle<DialogResource> mhResource;
    int32_t mPuts = 0;
};

TEST_F(DialogItemRuns, TheExchangeLinkWinsAndASecondPlayOfAnExchangeIsReportedNotRecorded) {
    DialogRunBuild b;
    DialogItem* both = b.Item("both", "itemlink");
    DialogExchange* x = b.Exchange(both, "exchangelink", 4);
    DialogItem* itemOnly = b.Item("itemonly", "itemlink");
    b.Exchange(itemOnly);
    both->mPlaybackMode.mVal = 6; // plays its exchange again each time
    Put(b);
    GetDialogManager().SetExchangeRepeatedCallback("print");

    auto playOnce = [&](DialogItem* item) {
        DialogItemInstance play(item, String(), -1, 0);
        play.Play();
        play.SetExchangeDone(true);
        play.Update();
        String link;
        EXPECT_TRUE(play.IsFinished(link));
        return std::make_pair(std::string(link.c_str()), play.mLastExitTrigger);
    };
    EXPECT_EQ(playOnce(Loaded(b, both)), std::make_pair(std::string("exchangelink"), 4));
    EXPECT_EQ(playOnce(Loaded(b, itemOnly)), std::make_pair(std::string("itemlink"), 0));
    EXPECT_EQ(Log(), std::vector<std::string>{});
    EXPECT_EQ(playOnce(Loaded(b, both)).first, "exchangelink");
    EXPECT_EQ(Log(), std::vector<std::string>{std::to_string(x->mUID)});

    DialogItemInstance probe(Loaded(b, both), String(), -1, 0);
    DCArray<uint32_t> used;
    ASSERT_TRUE(probe.GetRuntimeState()->GetKeyValue(DialogItemInstance::kUsedExchangeIDsKey, used, true));
    ASSERT_EQ(used.GetSize(), 1);
    EXPECT_EQ(used[0], x->mUID);
}

TEST_F(DialogItemRuns, EachPlaybackModeChoosesTheNextExchange) {
    // Exchange marks: 't' visible, 'f' hidden by its rule, 'x' an id the resource lacks.
    struct Case {
        int32_t mode;
        const char* exchanges;
        int32_t current;
        bool allPlayed;
        int32_t wantCurrent;
        bool wantAnswer;
        bool wantVisible;
    };
    const Case cases[] = {
        {0, "tfff", 2, false, 0, true, true},   // wraps to the first visible
        {0, "fff", 1, false, 1, false, true},   // none visible: unchanged
        {0, "txt", 0, false, 0, false, true},   // a missing id ends the search
        {1, "tff", 0, false, 2, false, true},   // the last one tried stays current
        {1, "ttf", 0, false, 1, true, true},
        {2, "tt", 1, false, 1, false, false},   // past the end: dies off
        {2, "tft", 0, false, 2, true, true},
        {3, "ftf", 1, false, 1, true, true},    // only one visible: it again, after a reshuffle
        {4, "t", 0, false, 0, true, true},      // one exchange always plays
        {5, "tt", 0, true, 0, false, false},    // all played: dies off
        {6, "tt", 0, false, 0, false, true},    // keeps the index
        {9, "tt", 1, false, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.exchanges + " " + std::to_string(c.current));
        DialogRunBuild b;
        DialogItem* built = b.Item("modes");
        built->mPlaybackMode.mVal = c.mode;
        for (const char* m = c.exchanges; *m; ++m) {
            DialogExchange* x = b.Exchange(built);
            if (*m == 'f') Hide(x);
            if (*m == 'x') built->mExchanges[int32_t(m - c.exchanges)] = 999;
        }
        Put(b);
        GetDialogManager().ClearRuntimeState();
        DialogItemInstance item(Loaded(b, built), String(), -1, 0);
        item.SetCurrentExchangeIndex(c.current);
        const int32_t n = int32_t(std::string(c.exchanges).size());
        for (int32_t i = 0; i < n; ++i) item.SetExchangePlayed(i, c.allPlayed);
        EXPECT_EQ(item.AdvanceExchange(), c.wantAnswer);
        EXPECT_EQ(item.GetCurrentExchangeIndex(), c.wantCurrent);
        EXPECT_EQ(item.IsVisibleState(), c.wantVisible);
    }
}

TEST_F(DialogItemRuns, ShuffleRepeatAllPlaysEveryVisibleExchangeOncePerCycle) {
    DialogRunBuild b;
    DialogItem* built = b.Item("shuffle");
    built->mPlaybackMode.mVal = 3;
    for (int i = 0; i < 4; ++i) b.Exchange(built);
    Hide(built->mExchanges.GetSize() ? b.r.GetResExchange(built->mExchanges[3]) : nullptr);
    Put(b);
    DialogItemInstance item(Loaded(b, built), String(), -1, 0);
    for (int cycle = 0; cycle < 3; ++cycle) {
        std::vector<int32_t> seen{item.GetCurrentExchangeIndex()};
        ASSERT_TRUE(item.AdvanceExchange());
        seen.push_back(item.GetCurrentExchangeIndex());
        ASSERT_TRUE(item.AdvanceExchange());
        seen.push_back(item.GetCurrentExchangeIndex());
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2})) << "cycle " << cycle;
        const int32_t last = item.GetCurrentExchangeIndex();
        ASSERT_TRUE(item.AdvanceExchange()); // reshuffles, never repeating the last one
        EXPECT_NE(item.GetCurrentExchangeIndex(), last);
    }
}

TEST_F(DialogItemRuns, TheFirstInstanceSetsUpTheStateLaterOnesKeepItAcrossRunsAndSaves) {
    DialogRunBuild b;
    DialogItem* built = b.Item("kept");
    built->mPlaybackMode.mVal = 2;
    b.Exchange(built);
    b.Exchange(built);
    Put(b);
    DialogItem* item = Loaded(b, built);
    {
        DialogItemInstance first(item, String(), -1, 0);
        EXPECT_TRUE(first.IsVisibleState());
        EXPECT_EQ(first.GetCurrentExchangeIndex(), 0);
        EXPECT_TRUE(first.AdvanceExchange());
    }
    GetDialogManager().Update();
    {
        DialogItemInstance later(item, String(), -1, 0);
        EXPECT_EQ(later.GetCurrentExchangeIndex(), 1);
        EXPECT_FALSE(later.AdvanceExchange());
        EXPECT_FALSE(later.IsAvailable());
    }
    GetDialogManager().Update();
    // The stored state goes through the stored form of the runtime set and back.
    PropertySet* set = GetDialogManager().GetRuntimePropertySet().GetObject();
    ASSERT_NE(set, nullptr);
    const std::vector<uint8_t> saved = scenetest::StreamBytesOf(set, ::GetMetaClassDescription<PropertySet>());
    set->Clear();
    ASSERT_EQ(scenetest::ReadStream(set, ::GetMetaClassDescription<PropertySet>(), saved), eMetaOp_Succeed);
    DialogItemInstance reloaded(item, String(), -1, 0);
    EXPECT_FALSE(reloaded.IsVisibleState());
    EXPECT_EQ(reloaded.GetCurrentExchangeIndex(), 1);
    EXPECT_FALSE(item->IsVisible());
    reloaded.Restart();
    EXPECT_EQ(reloaded.GetCurrentExchangeIndex(), 0);
    EXPECT_TRUE(item->IsVisible());
}

TEST_F(DialogItemRuns, AvailabilityFollowsTheDependentBranchAndAnItemThatDependsOnItselfIsNotVisible) {
    DialogRunBuild b;
    DialogDialog* d = b.Dialog("d");
    DialogItem* plain = b.Item("plain");
    DialogItem* dependent = b.Item("dependent");
    dependent->mDependentVisBranch = "gate";
    DialogItem* self = b.Item("self");
    self->mDependentVisBranch = "loop";
    DialogItem* a = b.Item("a");
    a->mDependentVisBranch = "bbranch";
    DialogItem* bItem = b.Item("b");
    bItem->mDependentVisBranch = "abranch";
    DialogItem* gone = b.Item("gone");
    DialogExchange* hidden = b.Exchange(gone);
    Hide(hidden);
    b.Branch(d, "gate", {}, {gone}, {});
    b.Branch(d, "loop", {}, {self}, {});
    b.Branch(d, "abranch", {}, {a}, {});
    b.Branch(d, "bbranch", {}, {bItem}, {});
    Put(b);
    EXPECT_TRUE(Loaded(b, plain)->IsVisible());
    EXPECT_FALSE(Loaded(b, gone)->IsVisible()) << "its only exchange cannot be ensured";
    EXPECT_FALSE(Loaded(b, dependent)->IsVisible()) << "no visible item in its branch";
    EXPECT_FALSE(Loaded(b, self)->IsVisible());
    EXPECT_FALSE(Loaded(b, a)->IsVisible());
}

} // namespace

namespace {

class DialogItemChores : public DialogItemRuns {
protected:
    void PutChore(const char* name) {
        Chore chore;
        chore.mFlags.Clear(~0u);
        chore.SetLength(2.0f);
        mGame->Put(std::string(name) + ".chore", scenetest::StreamBytesOf(&chore, ::GetMetaClassDescription<Chore>()));
    }
};

TEST_F(DialogItemChores, AChoreExchangePlaysAt9900AndOnlyADestroyedItemStopsIt) {
    PutChore("line");
    DialogRunBuild b;
    DialogItem* built = b.Item("talker");
    b.Exchange(built)->mhChore = Handle<Chore>(ResourceAddress("line.chore"));
    Put(b);
    DialogItem* item = Loaded(b, built);

    Ptr<PlaybackController> killed;
    {
        DialogItemInstance play(item, String(), -1, 0);
        play.Play();
        killed = play.GetPlaybackController();
        ASSERT_TRUE(killed);
        EXPECT_EQ(killed->GetPriority(), DialogItemInstance::kExchangeChorePriority);
        EXPECT_FALSE(killed->HasFlags(PlaybackController::eLooping));
        EXPECT_TRUE(killed->HasFlags(PlaybackController::eActive));
        EXPECT_EQ(GetDialogManager().GetCreatingInstanceID(), -1);
    }
    EXPECT_FALSE(killed->HasFlags(PlaybackController::eActive)) << "destroyed while playing: stopped";

    DialogItemInstance play(item, String(), -1, 0);
    play.Play();
    Ptr<PlaybackController> kept = play.GetPlaybackController();
    ASSERT_TRUE(kept);
    play.SetExchangeDone(true);
    EXPECT_FALSE(play.GetPlaybackController());
    play.Update();
    EXPECT_TRUE(play.IsFinished());
    EXPECT_TRUE(kept->HasFlags(PlaybackController::eActive)) << "finishing only detaches";
    kept->Kill();

    // The chore's end marks the exchange done.
    DialogItemInstance ended(item, String(), -1, 0);
    ended.Play();
    ASSERT_TRUE(ended.GetPlaybackController());
    ended.GetPlaybackController()->Kill();
    EXPECT_FALSE(ended.GetPlaybackController());
    ended.Update();
    EXPECT_TRUE(ended.IsFinished());
}

} // namespace
