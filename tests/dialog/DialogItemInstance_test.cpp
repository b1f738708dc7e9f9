// Running dialog items: the exchange played, its links and used ids, the playback modes
// and the item's runtime state, availability.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "anim/PlaybackController.h"
#include "chore/Chore.h"
#include "core/SharedRandom.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogItemInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogUI.h"
#include "dialog/support/DialogLanguageLines.h"
#include "dialog/support/DialogRunFixture.h"
#include "renderdevice/K3Texture.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "scene/LogicGroup.h"
#include "scene/Rule.h"
#include "text/CurrentLanguageDatabase.h"
#include "text/DialogInstanceID.h"
#include "text/LanguageResource.h"
#include "text/Subtitle.h"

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

// A save or a script may store any index: it reads back as one of the item's exchanges, and
// no playback mode overflows on it.
TEST_F(DialogItemRuns, AStoredExchangeIndexOutsideTheItemReadsAsOneOfItsExchanges) {
    const int32_t stored[] = {2147483647, 3, -1, -2147483647 - 1};
    for (int32_t mode = 0; mode <= 6; ++mode) {
        for (int32_t index : stored) {
            SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(index));
            DialogRunBuild b;
            DialogItem* built = b.Item("stored");
            built->mPlaybackMode.mVal = mode;
            for (int i = 0; i < 3; ++i) b.Exchange(built);
            Put(b);
            GetDialogManager().ClearRuntimeState();
            DialogItemInstance item(Loaded(b, built), String(), -1, 0);
            item.SetCurrentExchangeIndex(index);
            const int32_t read = item.GetCurrentExchangeIndex();
            EXPECT_EQ(read, index < 0 ? 0 : 2);
            EXPECT_TRUE(item.IsAvailable());
            item.AdvanceExchange();
            EXPECT_GE(item.GetCurrentExchangeIndex(), 0);
            EXPECT_LT(item.GetCurrentExchangeIndex(), 3);
        }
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

namespace {

void DialogItemSawItemBegin(int32_t) { dialogtest::DialogRunSay("ibegin"); }
void DialogItemSawItemEnd(int32_t) { dialogtest::DialogRunSay("iend"); }
void DialogItemSawExchangeBegin(int32_t) { dialogtest::DialogRunSay("xbegin"); }
void DialogItemSawExchangeEnd(int32_t) { dialogtest::DialogRunSay("xend"); }

// Item runs with the item and exchange callbacks of the dialog UI in the log.
class DialogItemExits : public DialogItemRuns {
protected:
    void SetUp() override {
        DialogItemRuns::SetUp();
        DialogUI& ui = GetDialogUI();
        ui.mItemBeginCallbacks.Add(MakeFunctionCallback(&DialogItemSawItemBegin));
        ui.mItemEndCallbacks.Add(MakeFunctionCallback(&DialogItemSawItemEnd));
        ui.mExchangeBeginCallbacks.Add(MakeFunctionCallback(&DialogItemSawExchangeBegin));
        ui.mExchangeEndCallbacks.Add(MakeFunctionCallback(&DialogItemSawExchangeEnd));
    }
    void TearDown() override {
        DialogUI& ui = GetDialogUI();
        for (CallbackList* list : {&ui.mItemBeginCallbacks, &ui.mItemEndCallbacks, &ui.mExchangeBeginCallbacks,
                                   &ui.mExchangeEndCallbacks})
            list->DeleteAll();
        DialogItemRuns::TearDown();
    }
    // An item rule that never passes.
    static void FailRule(DialogItem* item) {
        Rule* rule = item->GetRule();
        rule->mConditions.GetItem("", true)->SetKeyValue(Symbol("dlgitem never set"), true, true);
        rule->Deactivate();
    }
    struct ItemRunResult {
        bool doneAtOnce;
        std::string link;
    };
    // Plays item once: whether it finished on the first update without the exchange being
    // marked done from outside, and the link it leaves.
    static ItemRunResult PlayOnce(DialogItem* item) {
        DialogItemInstance play(item, String(), -1, 0);
        play.Play();
        play.Update();
        String link;
        ItemRunResult result{play.IsFinished(link), link.c_str()};
        if (!result.doneAtOnce) {
            play.SetExchangeDone(true);
            play.Update();
        }
        return result;
    }
};

TEST_F(DialogItemExits, AnUnavailableItemIsDoneAtOnceAndRunsItsExitPartOnlyWithBehaviourBit2) {
    for (const uint32_t behaviour : {0u, 0x2u}) {
        SCOPED_TRACE(behaviour);
        DialogRunBuild b;
        DialogItem* built = b.Item("refused", "itemlink");
        built->mEnterScript = "print('enter')";
        built->mExitScript = "print('exit')";
        b.Exchange(built, "exchangelink");
        b.Exchange(built);
        FailRule(built);
        Put(b);
        GetDialogManager().ClearRuntimeState();
        GetDialogManager().mBehaviorFlags = behaviour;
        DialogItem* item = Loaded(b, built);
        Log();

        const ItemRunResult run = PlayOnce(item);
        EXPECT_TRUE(run.doneAtOnce);
        DialogItemInstance probe(item, String(), -1, 0);
        if (behaviour == 0x2) {
            EXPECT_EQ(Log(), (std::vector<std::string>{"exit", "iend"}));
            EXPECT_EQ(run.link, "exchangelink");
            EXPECT_EQ(probe.GetCurrentExchangeIndex(), 1) << "the exit part advances the exchange";
        } else {
            EXPECT_EQ(Log(), std::vector<std::string>{});
            EXPECT_EQ(run.link, "");
            EXPECT_EQ(probe.GetCurrentExchangeIndex(), 0);
        }
    }
}

TEST_F(DialogItemExits, AnItemWithoutExchangesFinishesAtOnceThroughItsExitPart) {
    DialogRunBuild b;
    DialogItem* built = b.Item("empty", "itemlink");
    built->mEnterScript = "print('enter')";
    built->mExitScript = "print('exit')";
    Put(b);
    Log();
    const ItemRunResult run = PlayOnce(Loaded(b, built));
    EXPECT_TRUE(run.doneAtOnce);
    EXPECT_EQ(run.link, "itemlink");
    EXPECT_EQ(Log(), (std::vector<std::string>{"ibegin", "enter", "exit", "iend"}));
}

TEST_F(DialogItemExits, AFailingItemRuleHidesTheItemAndTheSoloLookupAnswersALaterVisibleOne) {
    DialogRunBuild b;
    DialogItem* refused = b.Item("same");
    b.Exchange(refused);
    FailRule(refused);
    DialogItem* shown = b.Item("same");
    b.Exchange(shown);
    Put(b);
    DialogResource* resource = mhResource.GetObject();
    EXPECT_FALSE(Loaded(b, refused)->IsVisible());
    EXPECT_TRUE(Loaded(b, shown)->IsVisible());
    EXPECT_EQ(resource->FindSoloItem("same", false), Loaded(b, refused));
    EXPECT_EQ(resource->FindSoloItem("same", true), Loaded(b, shown));
    EXPECT_EQ(resource->FindSoloItem("none", true), nullptr);
}

} // namespace

namespace {

// Choice texts come from the current language database (english.langdb).
class DialogItemChoiceTexts : public DialogItemRuns {
protected:
    void SetUp() override {
        DialogItemRuns::SetUp();
        sDialogItemChoicePrefs = &mPrefs;
        ResourcePreferences::SetGetter([] { return sDialogItemChoicePrefs; });
        DialogTestPutEnglishLines(mGame, {{1, "item text"}, {2, "exchange text"}, {3, "first line"}, {4, "second line"}});
    }
    void TearDown() override {
        mTextures.clear();
        ReleaseCurrentLanguageDatabase();
        DialogItemRuns::TearDown();
        ResourcePreferences::SetGetter(nullptr);
        sDialogItemChoicePrefs = nullptr;
    }
    // A texture that loads: a cache record holding a texture.
    Handle<K3Texture> LoadedTexture(const char* name) {
        MetaClassDescription* desc = ::GetMetaClassDescription<K3Texture>();
        mTextures.push_back(mCache->CreateHandleObjectInfo(ResourceAddress(name), desc->NewObject(), desc));
        mTextures.back()->SetKeepLoaded(true);
        return Handle<K3Texture>(mTextures.back().get());
    }

    static inline PropertySet* sDialogItemChoicePrefs = nullptr;
    PropertySet mPrefs;
    std::vector<Ptr<HandleObjectInfo>> mTextures;
};

TEST_F(DialogItemChoiceTexts, TheExchangeTextNeedsALineOrBehaviourBit8AndTheFirstLineIsShown) {
    const struct {
        const char* what;
        bool lines;
        uint32_t behaviour;
        const char* display;
        const char* firstLine;
    } cases[] = {
        {"an exchange with lines shows its own text", true, 0, "exchange text", "first line"},
        {"an exchange without lines shows the item's", false, 0, "item text", ""},
        {"bit 0x8 shows an empty exchange's own text", false, 0x8, "exchange text", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DialogRunBuild b;
        DialogItem* built = b.Item("choice");
        built->mDispTextProxy.mLangID = 1;
        DialogExchange* x = b.Exchange(built);
        x->mDispTextProxy.mLangID = 2;
        if (c.lines) {
            x->AddNewLine()->mLangResProxy.mLangID = 3;
            x->AddNewLine()->mLangResProxy.mLangID = 4;
        }
        Put(b);
        GetDialogManager().mBehaviorFlags = c.behaviour;
        DialogItemInstance probe(Loaded(b, built), String(), -1, 0);
        EXPECT_EQ(std::string(probe.GetDisplayText().c_str()), c.display);
        EXPECT_EQ(std::string(probe.GetFirstLineText().c_str()), c.firstLine);
    }
}

TEST_F(DialogItemChoiceTexts, TheExchangeTextureWhenItLoadsElseTheItems) {
    const Handle<K3Texture> itemTexture = LoadedTexture("item.d3dtx");
    const Handle<K3Texture> exchangeTexture = LoadedTexture("exchange.d3dtx");
    const struct {
        const char* what;
        Handle<K3Texture> exchange;
        const Handle<K3Texture>* want;
    } cases[] = {
        {"the exchange's texture loads", exchangeTexture, &exchangeTexture},
        {"the exchange's texture is missing", Handle<K3Texture>(ResourceAddress("missing.d3dtx")), &itemTexture},
        {"the exchange names none", Handle<K3Texture>(), &itemTexture},
    };
    DialogRunBuild b;
    DialogItem* built = b.Item("pictured");
    b.Exchange(built);
    Put(b);
    DialogItem* item = Loaded(b, built);
    item->mhTexture = itemTexture;
    DialogExchange* exchange = item->GetExchange(0);
    ASSERT_NE(exchange, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exchange->mhTexture = c.exchange;
        DialogItemInstance probe(item, String(), -1, 0);
        EXPECT_EQ(probe.GetCurrentTexture().GetObject(), c.want->GetObject());
    }
}

} // namespace

namespace {

// Items played inside a running dialog, for its background chores.
class DialogItemBackgroundChores : public DialogItemChores {
protected:
    int32_t RunWaiting(DialogRunBuild& b, DialogBranch*& start) {
        DialogDialog* d = b.Dialog("d");
        start = b.Branch(d, "start", {}, {b.Item("wait")}, {});
        mGame->Put("bgtalk.dlg", scenetest::StreamBytesOf(&b.r, ::GetMetaClassDescription<DialogResource>()));
        mhResource = Handle<DialogResource>(ResourceAddress("bgtalk.dlg"));
        const int32_t id = GetDialogManager().RunDialog(mhResource, "d", "");
        GetDialogManager().Update();
        return id;
    }
};

TEST_F(DialogItemBackgroundChores, PushedAtTheItemsPriorityOnBeginAndPoppedAfterItsExitPart) {
    PutChore("bg");
    const Symbol key("bg.chore");
    const struct {
        const char* what;
        uint32_t behaviour;
        bool branchPlaysIt;
        size_t requestsWhilePlaying;
    } cases[] = {
        {"its own chore", 0, false, 1},
        {"the branch plays it already, bit 0x4 clear: not pushed again", 0, true, 1},
        {"the branch plays it already, bit 0x4 set: stacked", 0x4, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GetDialogManager().mBehaviorFlags = c.behaviour;
        DialogRunBuild b;
        DialogItem* built = b.Item("bgitem");
        built->mExitScript = "print('exit')";
        built->mhBackgroundChore = Handle<Chore>(ResourceAddress("bg.chore"));
        b.Exchange(built);
        b.r.mSoloItems.PushBack(b.r.GetResItemID(built));
        DialogBranch* start = nullptr;
        const int32_t id = RunWaiting(b, start);
        (void)start;
        if (c.branchPlaysIt)
            GetDialogManager().FindInstance(id)->PushBackgroundChore(key, 3);
        DialogInstance* instance = GetDialogManager().FindInstance(id);
        ASSERT_NE(instance, nullptr);
        DialogItem* item = mhResource.GetObject()->GetResItem(b.r.GetResItemID(built));
        {
            DialogItemInstance play(item, String(), id, 40);
            play.Play();
            const DialogInstance::BGChoreState* state = instance->FindBackgroundChore(key);
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(state->mPriorityStack.size(), c.requestsWhilePlaying);
            if (c.requestsWhilePlaying == 2 || !c.branchPlaysIt) {
                EXPECT_EQ(state->mPriorityStack.back(), 40);
            }
            Log();
            play.SetExchangeDone(true);
            play.Update();
            EXPECT_EQ(Log(), std::vector<std::string>{"exit"});
        }
        const DialogInstance::BGChoreState* after = instance->FindBackgroundChore(key);
        if (c.branchPlaysIt) {
            ASSERT_NE(after, nullptr);
            EXPECT_EQ(after->mPriorityStack, std::vector<int32_t>{3});
            instance->PopBackgroundChore(key);
        } else {
            EXPECT_EQ(after, nullptr);
        }
        GetDialogManager().Shutdown();
    }
}

} // namespace

namespace {

class DialogItemLineAdvance : public DialogItemRuns {
protected:
    void TearDown() override {
        for (Ptr<PlaybackController>& c : mLines) c->Kill();
        mLines.clear();
        PlaybackController::CollectReleased();
        DialogItemRuns::TearDown();
    }
    // A line of dialog instance dlg on a playing controller that owns its subtitle.
    Subtitle* Line(int32_t dlg, bool audible) {
        Ptr<PlaybackController> c(new PlaybackController);
        c->SetLength(4.0f);
        c->Play();
        if (!audible) c->SetContribution(0.0f);
        c->SetObjData(Symbol(kDialogInstanceObjName), DialogInstanceID(dlg));
        Subtitle* s = new Subtitle;
        s->Display(c, Handle<LanguageResource>());
        c->AddObjData(s, Symbol(String::Format("anon%p", static_cast<void*>(s))));
        mLines.push_back(c);
        return s;
    }
    std::vector<Ptr<PlaybackController>> mLines;
};

TEST_F(DialogItemLineAdvance, AnAdvanceEndsTheFirstAudibleLineOfTheInstance) {
    DialogRunBuild b;
    DialogItem* built = b.Item("speaker");
    b.Exchange(built);
    Put(b);
    Subtitle* other = Line(8, true);
    Subtitle* quiet = Line(7, false);
    Subtitle* first = Line(7, true);
    Subtitle* second = Line(7, true);
    DialogItemInstance play(Loaded(b, built), String(), 7, 0);
    play.RequestAdvance();
    EXPECT_FALSE(first->IsAdvanceRequested()) << "not before the next update";
    play.Update();
    EXPECT_TRUE(first->IsAdvanceRequested());
    for (Subtitle* s : {other, quiet, second}) EXPECT_FALSE(s->IsAdvanceRequested());

    // Without an audible line the request does nothing and is not kept.
    DialogItemInstance silent(Loaded(b, built), String(), 9, 0);
    silent.RequestAdvance();
    silent.Update();
    Subtitle* late = Line(9, true);
    silent.Update();
    EXPECT_FALSE(late->IsAdvanceRequested());
}

} // namespace
