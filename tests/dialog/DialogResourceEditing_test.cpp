// The authoring side of the dialog resource: new and copied elements and what a copy
// takes, unique names and counters, moves, the language-resource walks, style-guide checks,
// line reports, the scans over every "dlg" and the editor's default settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "dialog/DialogResource.h"
#include "dialog/support/DialogResourceFixture.h"
#include "meta/MetaOperation.h"
#include "resource/PropertyResourceFile.h"
#include "stream/DataStream.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "text/CurrentLanguageDatabase.h"
#include "text/LanguageResource.h"

namespace {

template <class T> std::vector<std::string> DialogEditNames(const DialogResource& r, const DArray<int32_t>& ids,
                                                          T* (DialogResource::*get)(int32_t) const) {
    std::vector<std::string> names;
    for (int32_t id : ids) names.push_back((r.*get)(id) ? (r.*get)(id)->mName.c_str() : "<none>");
    return names;
}

// The preferences (with a parent set) and an engine console, over the scene runtime.
class DialogEditRuntime : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        sDialogEditPrefs = &mPrefs;
        ResourcePreferences::SetGetter([] { return sDialogEditPrefs; });
        ASSERT_TRUE(CreateEngineConsole(false));
    }
    void TearDown() override {
        DestroyEngineConsole();
        ReleaseCurrentLanguageDatabase();
        SceneFixture::TearDown();
        ResourcePreferences::SetGetter(nullptr);
        sDialogEditPrefs = nullptr;
        PropertySet::ProcessPendingChanges();
    }

    // english.langdb with lines of those ids (text "line <id>", prefix "P<id>"), current.
    void UseLanguage(std::initializer_list<int32_t> ids) {
        LanguageDatabase db;
        for (int32_t id : ids) {
            LanguageResource& line = db.mLanguageResources[id];
            line.mId = id;
            line.mText = ("line " + std::to_string(id)).c_str();
            line.mPrefix = ("P" + std::to_string(id)).c_str();
            line.NoteSerialized();
        }
        mGame->Put("english.langdb", scenetest::StreamBytesOf(&db, ::GetMetaClassDescription<LanguageDatabase>()));
        SetGameLanguageDatabase("english.langdb");
    }

    static int ConsoleLinesWith(const std::string& part, const char* channel = nullptr) {
        int hits = 0;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) {
            const ConsoleBase::Line line = GetEngineConsole()->GetLine(i);
            if (channel && (line.mChannel != channel || line.mLevel != 0)) continue;
            hits += std::string(line.mText.c_str()).find(part) != std::string::npos;
        }
        return hits;
    }

    static inline PropertySet* sDialogEditPrefs = nullptr;
    PropertySet mPrefs;
};

} // namespace

// ---- new elements, names and counters ----

TEST(DialogResourceEditing, NewTopLevelElementsTakeTheSmallestFreeNumber) {
    DialogResource r;
    for (auto [id, name] : std::vector<std::pair<int32_t, const char*>>{{1, "dialog 1"}, {2, "DIALOG 2"}}) {
        DialogResTestAdd(r, r.mResDialogs, id, 10 + uint32_t(id))->mName = name;
        DialogResTestAdd(r, r.mResItems, id, 20 + uint32_t(id))->mName = std::string(name).replace(0, 6, "item").c_str();
        DialogResTestAdd(r, r.mResTexts, id, 30 + uint32_t(id))->mName = std::string(name).replace(0, 6, "text").c_str();
    }
    DialogResTestIDs(r.mDialogs, {1, 2});
    DialogResTestIDs(r.mSoloItems, {2}); // "item 1" is not a solo item: its number is free
    DialogResTestIDs(r.mTexts, {1, 2});

    DialogDialog* dialog = r.AddNewDialog();
    EXPECT_EQ(dialog->mName, "dialog 3");
    EXPECT_EQ(DialogResTestList(r.mDialogs), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(r.GetResDialog(3), dialog);
    EXPECT_EQ(dialog->mDialogElemType, DialogBase::eDialog);
    ASSERT_EQ(dialog->mBranches.mSize, 1);
    DialogBranch* start = dialog->GetStartBranch();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->mName, "START");
    EXPECT_EQ(start->mDialogElemType, DialogBase::eBranch);
    EXPECT_TRUE(start->mPersistBGChore); // no preferences: the key counts as true

    DialogItem* item = r.AddNewSoloItem();
    EXPECT_EQ(item->mName, "item 1");
    EXPECT_EQ(item->mDialogElemType, DialogBase::eItem);
    EXPECT_EQ(DialogResTestList(r.mSoloItems), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(r.GetResItem(3), item);

    DialogText* text = r.AddNewText();
    EXPECT_EQ(text->mName, "text 3");
    EXPECT_EQ(text->mDialogElemType, DialogBase::eText);
    EXPECT_EQ(r.GetText(2), text);
}

TEST(DialogResourceEditing, UniqueNamesCountersAndRemovalByName) {
    DialogResource r;
    DialogDialog* a = DialogResTestAdd(r, r.mResDialogs, 1, 1);
    DialogDialog* b = DialogResTestAdd(r, r.mResDialogs, 2, 2);
    a->mName = "dialog1";
    b->mName = "Dialog2";
    String name;
    DialogResource::MakeUniqueDialogName({a, b}, "Dialog", name);
    EXPECT_EQ(name, "Dialog3");
    DialogResource::MakeUniqueDialogName({}, "Dialog", name);
    EXPECT_EQ(name, "Dialog1");

    for (auto [from, want] : std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {INT32_MAX, 1}, {41, 42}}) {
        r.miNextChoreID = from;
        EXPECT_EQ(r.NextChoreID(), want) << from;
        EXPECT_EQ(r.miNextChoreID, want);
    }

    r.DeleteAllElements();
    DialogResTestFill(r); // dialog 1 "Intro"; text 1 "greeting"
    DialogResTestAdd(r, r.mResDialogs, 2, 2);
    DialogResTestIDs(r.mDialogs, {1, 2});
    DialogResTestAdd(r, r.mResTexts, 2, 601)->mName = "other";
    DialogResTestIDs(r.mTexts, {1, 2});
    r.RemoveTextByName("GREETING");
    EXPECT_EQ(r.GetResText(1), nullptr);
    EXPECT_EQ(DialogResTestList(r.mTexts), (std::vector<int32_t>{2}));
    r.RemoveTextByName("missing"); // nothing found, nothing changes
    EXPECT_EQ(DialogResTestList(r.mTexts), (std::vector<int32_t>{2}));
    r.RemoveSoloItemByName("item4");
    EXPECT_EQ(r.GetResItem(4), nullptr);
    EXPECT_EQ(r.GetResExchange(2), nullptr); // with its children
    EXPECT_TRUE(r.mSoloItems.IsEmpty());

    r.DeleteAllElements();
    for (size_t n : {r.mResDialogs.size(), r.mResBranches.size(), r.mResItems.size(), r.mResExchanges.size(),
                     r.mResLines.size(), r.mResTexts.size()})
        EXPECT_EQ(n, 0u);
    EXPECT_EQ(DialogResTestList(r.mDialogs), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(DialogResTestList(r.mTexts), (std::vector<int32_t>{2}));
    EXPECT_EQ(r.GetDialog(0), nullptr);
}

// ---- moves ----

TEST(DialogResourceEditing, MovesSwapNeighboursAndAnswerFalseAtTheEnds) {
    DialogResource r;
    DialogResTestFill(r); // dialog 1 (uid 100), branch items 1/2/3, solo item 4
    DialogResTestAdd(r, r.mResDialogs, 2, 102)->mName = "Second";
    DialogResTestIDs(r.mDialogs, {1, 2});
    DialogResTestIDs(r.mResItems[1]->mExchanges, {1, 2});
    r.mResItems[4]->mExchanges.mSize = 0;
    DialogResTestAdd(r, r.mResItems, 5, 305);
    DialogResTestIDs(r.mResBranches[1]->mItems, {1, 5});
    for (auto& entry : r.mResDialogs) entry.second->LinkChildren();

    DialogDialog* first = r.GetResDialog(1);
    EXPECT_FALSE(r.MoveResDialog(first, true));
    EXPECT_FALSE(r.MoveTopLevelElement(100, true));
    EXPECT_EQ(DialogResTestList(r.mDialogs), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(r.MoveResDialog(first, false));
    EXPECT_EQ(DialogResTestList(r.mDialogs), (std::vector<int32_t>{2, 1}));
    EXPECT_TRUE(first->Move(true)); // no parent: through the top-level list
    EXPECT_EQ(DialogResTestList(r.mDialogs), (std::vector<int32_t>{1, 2}));

    // Item 1 is a branch item, found by UID but not a solo item.
    EXPECT_FALSE(r.MoveTopLevelElement(301, false));
    EXPECT_FALSE(r.MoveTopLevelElement(999, false));

    DialogBranch* branch = r.GetResBranch(1);
    EXPECT_FALSE(branch->MoveItem(r.GetResItem(5), false)); // last of mItems, down
    EXPECT_EQ(DialogResTestList(branch->mItems), (std::vector<int32_t>{1, 5}));
    EXPECT_TRUE(r.GetResItem(5)->Move(true)); // through the branch
    EXPECT_EQ(DialogResTestList(branch->mItems), (std::vector<int32_t>{5, 1}));
    EXPECT_FALSE(branch->MoveChild(4, true)); // a solo item is not the branch's

    DialogItem* item = r.GetResItem(1);
    EXPECT_TRUE(item->MoveChild(1, true)); // the first exchange, up: true, nothing moves
    EXPECT_EQ(DialogResTestList(item->mExchanges), (std::vector<int32_t>{1, 2}));
    EXPECT_FALSE(item->MoveChild(7, true));
    EXPECT_TRUE(item->MoveChild(1, false));
    EXPECT_EQ(DialogResTestList(item->mExchanges), (std::vector<int32_t>{2, 1}));

    // Ids and UIDs of the kinds.
    EXPECT_EQ(r.GetResExchange(2)->GetID(), 2);
    EXPECT_EQ(r.GetResLine(3)->GetID(), 3);
    EXPECT_EQ(r.GetResText(1)->GetID(), 1);
    EXPECT_TRUE(first->HasValidUIDs());
    r.GetResLine(2)->mUID = 0;
    EXPECT_FALSE(first->HasValidUIDs());
    EXPECT_TRUE(r.GetResItem(4)->HasValidUIDs());
}

// ---- copies ----

TEST_F(DialogEditRuntime, ADialogCopyIsNamedFreeAndMadeOfNewElementsOfTheTarget) {
    DialogResource source;
    DialogResTestFill(source);
    source.mResDialogs[1]->mBranches.PushBack(77); // an id without a branch is skipped
    source.mResBranches[1]->mEnterItems.PushBack(78);
    for (int32_t id : source.mDialogs) source.GetResDialog(id)->LinkChildren();

    DialogResource target;
    for (auto [id, name] : std::vector<std::pair<int32_t, const char*>>{{5, "Intro"}, {6, "intro1"}})
        DialogResTestAdd(target, target.mResDialogs, id, uint32_t(id))->mName = name;
    DialogResTestIDs(target.mDialogs, {5, 6});

    for (DialogResource* into : {&target, &source}) {
        DialogDialog* copy = into->AddDialogCopy(*source.GetResDialog(1));
        EXPECT_EQ(copy->mName, into == &target ? "Intro2" : "Intro1");
        EXPECT_EQ(copy->mpOwner, into);
        EXPECT_EQ(into->mDialogs[into->mDialogs.mSize - 1], into->GetResDialogID(copy));
        // One branch with its three items; the choice item has one exchange of two lines
        // and a note.
        ASSERT_EQ(copy->mBranches.mSize, 1);
        DialogBranch* branch = copy->GetBranch(0);
        ASSERT_NE(branch, nullptr);
        EXPECT_NE(branch, source.GetResBranch(1));
        EXPECT_EQ(branch->mName, "start");
        EXPECT_EQ(branch->mParentUID, int32_t(copy->mUID));
        EXPECT_EQ(branch->mItems.mSize + branch->mEnterItems.mSize + branch->mExitItems.mSize, 3);
        DialogItem* item = branch->GetItem(0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->mpOwner, into);
        EXPECT_EQ(item->mParentUID, int32_t(branch->mUID));
        DialogExchange* exchange = item->GetExchange(0);
        ASSERT_NE(exchange, nullptr);
        EXPECT_NE(exchange, source.GetResExchange(1));
        EXPECT_EQ(exchange->mParentUID, int32_t(item->mUID));
        ASSERT_EQ(exchange->GetNumLines(), 2);
        EXPECT_EQ(exchange->mElems.mSize, 3);
        EXPECT_EQ(exchange->mElems[1].mType, DialogExchange::eElem_Note);
        for (int32_t i = 0; i < 2; ++i) {
            DialogLine* line = exchange->GetLine(i);
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->mpOwner, into);
            EXPECT_NE(line, source.GetResLine(i + 1));
            EXPECT_EQ(line->mLangResProxy.mLangID, 11 + i);
            EXPECT_EQ(line->mParentUID, int32_t(exchange->mUID));
        }
    }
    // The source kept its own elements.
    EXPECT_EQ(source.GetResExchange(1)->GetLine(0), source.GetResLine(1));
    EXPECT_EQ(target.mResLines.size(), 2u);
    EXPECT_EQ(target.mResItems.size(), 3u);
}

TEST_F(DialogEditRuntime, SoloItemAndTextCopiesArePostfixedUnlessThePreferenceSaysNo) {
    struct Case {
        const char* what;
        int pref; // -1 absent, 0 false, 1 true
        const char* want;
    } cases[] = {{"key absent", -1, "item41"}, {"false", 0, "item4"}, {"true", 1, "item41"}};
    for (const Case& c : cases) {
        mPrefs.ClearKeys(false);
        if (c.pref >= 0) {
            mPrefs.SetKeyValue(Symbol("Dialog - Postfix Solo Items"), c.pref == 1, true);
            mPrefs.SetKeyValue(Symbol("Dialog - Postfix Text Items"), c.pref == 1, true);
        }
        DialogResource r;
        DialogResTestFill(r);
        DialogItem* copy = r.AddSoloItemCopy(*r.GetResItem(4));
        EXPECT_EQ(copy->mName, c.want) << c.what;
        EXPECT_EQ(DialogEditNames(r, r.mSoloItems, &DialogResource::GetResItem),
                  (std::vector<std::string>{"item4", c.want}))
            << c.what;
        DialogText* text = r.AddTextCopy(*r.GetResText(1));
        EXPECT_EQ(text->mName, c.pref == 0 ? "greeting" : "greeting1") << c.what;
    }
}

TEST_F(DialogEditRuntime, TheKindsCopyTheirOwnMembersAndOnlyTheBasePartsThatBelongToACopy) {
    DialogResource r;
    DialogResTestFill(r);
    DialogItem& item = *r.GetResItem(1);
    item.mEnterScript = "enter";
    item.mExitScript = "exit";
    item.mBranchLink = "link";
    item.mbSpoken = false;
    item.mbResetCurExchangeOnBranchReEntry = true;
    item.mbFallbackModeOn = true;
    item.mbAllowAutoActing = false;
    item.mbCutscene = true;
    item.mFallbackInput = 3;
    item.mhTexture = Handle<K3Texture>(ResourceAddress("pic.d3dtx"));
    item.mDispTextProxy.mLangID = 44;
    item.mExitTrigger = 2;
    // The base part, on the item.
    item.mhBackgroundChore = Handle<Chore>(ResourceAddress("bg.chore"));
    item.mDependentVisBranch = "gate";
    item.mDescriptiveName = "described";
    item.mFlags.Set(0x10);
    item.mTaskID = 12;
    item.mParentUID = 200;
    item.GetRule()->mConditions.GetItem("cond", true);
    item.SetOwnStyleGuides(new DCArray<StyleGuideRef>());

    DialogItem* copy = nullptr;
    const int32_t id = r.AddResItemCopy(item, &copy);
    ASSERT_EQ(r.GetResItem(id), copy);
    struct Case {
        const char* what;
        bool same, wantSame;
    } itemCases[] = {
        {"mName", copy->mName == item.mName, true},
        {"mEnterScript", copy->mEnterScript == item.mEnterScript, true},
        {"mExitScript", copy->mExitScript == item.mExitScript, true},
        {"mBranchLink", copy->mBranchLink == item.mBranchLink, true},
        {"mbSpoken", copy->mbSpoken == item.mbSpoken, true},
        {"mbResetCurExchangeOnBranchReEntry", copy->mbResetCurExchangeOnBranchReEntry, true},
        {"mbFallbackModeOn", copy->mbFallbackModeOn, true},
        {"mbAllowAutoActing", copy->mbAllowAutoActing == item.mbAllowAutoActing, true},
        {"mbCutscene", copy->mbCutscene, true},
        {"mFallbackInput", copy->mFallbackInput == 3, true},
        {"mhTexture", copy->mhTexture.GetObjectName() == Symbol("pic.d3dtx"), true},
        {"mDispTextProxy", copy->mDispTextProxy.mLangID == 44, true},
        {"mPlaybackMode", copy->mPlaybackMode.mVal == 3, true},
        {"mExitTrigger", copy->mExitTrigger == 2, true},
        {"mUserData", copy->mUserData == item.mUserData, false},
        {"mExchanges (new ids)", copy->mExchanges.mSize == 1 && copy->mExchanges[0] != item.mExchanges[0], true},
        // base part
        {"kind", copy->mDialogElemType == DialogBase::eItem, true},
        {"rule", copy->FindRule() && !copy->FindRule()->IsEmpty(), true},
        {"rule bit", copy->mFlags.Test(DialogBase::eFlag_HasRule), true},
        {"background chore", copy->mhBackgroundChore.GetObjectName() == Symbol("bg.chore"), true},
        {"dependent branch", copy->mDependentVisBranch == "gate", true},
        {"mUID", copy->mUID == item.mUID, false},
        {"parent UID", copy->mParentUID == 200, false},
        {"mDescriptiveName", copy->mDescriptiveName == item.mDescriptiveName, false},
        {"other flag bits", copy->mFlags.Test(0x10), false},
        {"mTaskID", copy->mTaskID == 12, false},
        {"style guides", copy->GetOwnStyleGuides() != nullptr, false},
    };
    for (const Case& c : itemCases) EXPECT_EQ(c.same, c.wantSame) << "item " << c.what;

    DialogExchange& exchange = *r.GetResExchange(1);
    exchange.mhChore = Handle<Chore>(ResourceAddress("talk.chore"));
    exchange.mhTexture = Handle<K3Texture>(ResourceAddress("pic.d3dtx"));
    exchange.mEnterScript = "x-enter";
    exchange.mExitTrigger = 1;
    exchange.mDispTextProxy.mLangID = 45;
    exchange.mElems.PushBack({9, 7}); // an element of no known type is dropped
    DialogExchange* xcopy = nullptr;
    r.AddResExchangeCopy(exchange, &xcopy);
    const int32_t noteID = exchange.mElems[1].mID;
    Case exchangeCases[] = {
        {"mhChore", xcopy->mhChore.GetObjectName() == Symbol("talk.chore"), true},
        {"mhTexture", !xcopy->mhTexture.IsEmpty(), false},
        {"mBranchLink", xcopy->mBranchLink == "end", true},
        {"mEnterScript", xcopy->mEnterScript == "x-enter", true},
        {"mExitTrigger", xcopy->mExitTrigger == 1, true},
        {"mDispTextProxy", xcopy->mDispTextProxy.mLangID == 45, true},
        {"notes whole", xcopy->mNotes.mNotes.size() == 1 && xcopy->mNotes.mNotes.count(noteID) == 1, true},
        {"elements: line, note, line", xcopy->mElems.mSize == 3 && xcopy->mElems[1].mID == noteID, true},
        {"new lines", xcopy->GetLine(0) != exchange.GetLine(0) && xcopy->GetLine(0) != nullptr, true},
        {"own id", xcopy->mOwnID == r.GetResExchangeID(xcopy), true},
    };
    for (const Case& c : exchangeCases) EXPECT_EQ(c.same, c.wantSame) << "exchange " << c.what;

    // Copying onto itself keeps the children.
    copy->CopyFrom(*copy);
    EXPECT_EQ(copy->mExchanges.mSize, 1);
    EXPECT_NE(copy->GetExchange(0), nullptr);
}

// ---- language resources ----

TEST_F(DialogEditRuntime, LanguageResourceWalksCollectCountReplaceAndMarkShared) {
    UseLanguage({11, 12, 13, 21, 30});
    DialogResource r;
    DialogResTestFill(r); // lines 11, 12 (exchange 1), 13 (exchange 2); text 1
    r.GetResText(1)->mLangResProxy.mLangID = 30;
    DialogItem* item = r.GetResItem(1);
    DialogExchange* exchange = r.GetResExchange(1);
    item->mDispTextProxy.mLangID = 21;
    exchange->mDispTextProxy.mLangID = 21;
    r.GetResLine(3)->mLangResProxy.mLangID = 12; // shared with line 2
    r.GetResExchange(2)->mDispTextProxy.mLangID = 99; // not in the database: not an id

    DArray<int32_t> ids;
    r.GetResLine(1)->CollectLangResIDs(ids, true, false);
    r.GetResText(1)->CollectLangResIDs(ids, true, false);
    EXPECT_EQ(DialogResTestList(ids), (std::vector<int32_t>{11}));
    ids.mSize = 0;
    r.CollectLangResIDsOfLines(ids, false, false);
    EXPECT_EQ(DialogResTestList(ids), (std::vector<int32_t>{11, 12})); // 12 once
    r.CollectLangResIDsOfLines(ids, false, false);
    EXPECT_EQ(ids.mSize, 2);
    ids.mSize = 0;
    r.CollectAllLangResIDs(ids, false);
    EXPECT_EQ(DialogResTestList(ids), (std::vector<int32_t>{21, 11, 12, 30}));

    DialogLangResCounts counts;
    item->CountLangResIDs(counts, false, true);
    EXPECT_EQ(counts[21], 2);
    EXPECT_EQ(counts[11], 1);
    counts.clear();
    item->CountLangResIDs(counts, true, true);
    EXPECT_EQ(counts.count(21), 0u);
    EXPECT_EQ(counts[12], 1);
    EXPECT_EQ(r.CountLangResUses(12), 2);
    EXPECT_EQ(r.CountLangResUses(21), 2);
    EXPECT_EQ(r.CountLangResUses(99), 0);

    // A line's replace answers what it held and changes only a match.
    struct Case {
        int32_t held, want, after;
    } cases[] = {{5, 5, 9}, {6, 6, 6}};
    for (const Case& c : cases) {
        DialogLine line;
        line.mLangResProxy.mLangID = c.held;
        EXPECT_EQ(line.ReplaceLangResID(5, 9), c.want);
        EXPECT_EQ(line.mLangResProxy.mLangID, c.after);
    }
    // The resource replaces in every kind and answers the texts' count.
    EXPECT_EQ(r.ReplaceLangResID(12, 13), 0);
    EXPECT_EQ(r.GetResLine(2)->mLangResProxy.mLangID, 13);
    EXPECT_EQ(r.GetResLine(3)->mLangResProxy.mLangID, 13);
    EXPECT_EQ(r.ReplaceLangResID(30, 11), 1);
    EXPECT_EQ(r.GetResText(1)->mLangResProxy.mLangID, 11);

    r.RefreshLangResProxies();
    EXPECT_EQ(r.GetResLine(2)->mLangResProxy.GetText(false), "line 13");

    r.MarkLangResourcesShared();
    LanguageDatabase* db = GetCurrentLanguageDatabase().GetObject();
    ASSERT_NE(db, nullptr);
    for (auto [id, shared] : std::vector<std::pair<int32_t, bool>>{{11, true}, {13, true}, {21, true}, {12, false}, {30, false}}) {
        EXPECT_EQ(db->FindResource(id)->mShared, shared) << id;
        EXPECT_EQ(db->FindResource(id)->mFlags.Test(0x1), shared) << id;
    }
}

// ---- style guides ----

TEST_F(DialogEditRuntime, StyleGuidesMergeOwnOverInheritedAndReportADuplicateOnce) {
    auto ref = [](const char* guide, int32_t uid) {
        StyleGuideRef r;
        if (guide) r.mhStyleGuide = Handle<StyleGuide>(ResourceAddress(guide));
        r.mPaletteClassGroupUID = uid;
        return r;
    };
    DialogResource r;
    DialogResTestFill(r);
    DialogItem* item = r.GetResItem(1);
    item->mName = "Chooser";
    item->SetOwnStyleGuides(new DCArray<StyleGuideRef>());
    for (const StyleGuideRef& own : {ref("a.style", 1), ref(nullptr, 2), ref("a.style", 3)})
        item->GetOwnStyleGuides()->PushBack(own);
    DialogStyleGuideMap inherited;
    inherited[Symbol("a.style").AsString()] = ref("a.style", 10);
    inherited[Symbol("b.style").AsString()] = ref("b.style", 11);

    DialogStyleGuideMap out;
    item->MergeStyleGuides(inherited, out);
    const String a = Symbol("a.style").AsString();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[a].mPaletteClassGroupUID, 1); // own first, and before the inherited one
    EXPECT_EQ(out["0"].mPaletteClassGroupUID, 2);
    EXPECT_EQ(out[Symbol("b.style").AsString()].mPaletteClassGroupUID, 11);
    EXPECT_EQ(ConsoleLinesWith(std::string(a.c_str()), "Dialog System"), 1);
    EXPECT_EQ(ConsoleLinesWith("Chooser", "Dialog System"), 1);

    // The resource's check passes the dialog's own guides down to the exchanges.
    r.CheckStyleGuides();
    EXPECT_EQ(ConsoleLinesWith("Chooser", "Dialog System"), 2);
    const DialogStyleGuideMap& effective = r.GetResExchange(1)->GetEffectiveStyleGuides();
    EXPECT_EQ(effective.size(), 2u); // the dialog's "0" and the item's a.style
    EXPECT_EQ(effective.count(a), 1u);
    r.UpdateStyleGuides(nullptr, 0);
    EXPECT_EQ(ConsoleLinesWith("Chooser", "Dialog System"), 3);
}

// ---- reports, scans and settings ----

TEST_F(DialogEditRuntime, LineReportRowsFollowTheTreeAndNumberNonEmptyRows) {
    UseLanguage({11, 12, 13, 14, 15});
    DialogResource r;
    DialogResTestFill(r); // choice item 1 > exchange 1 > lines 1 (11), 2 (12); solo 4 > 13
    r.mName = "town.dlg";
    // Enter item 2 > exchange 3 > line 4 (14), exit item 3 > exchange 4 > line 5 (15)
    // and line 6 (no language resource: no row).
    for (auto [item, x, lines] : std::vector<std::tuple<int32_t, int32_t, std::vector<int32_t>>>{{2, 3, {4}}, {3, 4, {5, 6}}}) {
        DialogResTestIDs(r.mResItems[item]->mExchanges, {x});
        DialogExchange* e = DialogResTestAdd(r, r.mResExchanges, x, 400 + uint32_t(x));
        for (int32_t line : lines) {
            e->mElems.PushBack({line, DialogExchange::eElem_Line});
            DialogResTestAdd(r, r.mResLines, line, 500 + uint32_t(line))->mLangResProxy.mLangID = line == 6 ? -1 : 10 + line;
        }
    }
    DCArray<String> rows;
    r.CollectLineReportRows(rows, "");
    ASSERT_EQ(rows.mSize, 5);
    const char* want[] = {"14\ttown.dlg\tP14\tline 14\t000010\tfalse", "11\ttown.dlg\tP11\tline 11\t000020\tfalse",
                          "12\ttown.dlg\tP12\tline 12\t000030\tfalse", "15\ttown.dlg\tP15\tline 15\t000040\tfalse",
                          "13\ttown.dlg\tP13\tline 13\t000050\tfalse"};
    for (int32_t i = 0; i < rows.mSize; ++i) EXPECT_EQ(rows[i], want[i]) << i;
    DCArray<String> filtered;
    r.CollectLineReportRows(filtered, "p13");
    ASSERT_EQ(filtered.mSize, 1);
    EXPECT_EQ(filtered[0], "13\ttown.dlg\tP13\tline 13\t000010\tfalse");
}

TEST_F(DialogEditRuntime, ScansSkipADlgThatFailsToLoad) {
    UseLanguage({11, 12, 13, 40});
    DialogResource town;
    DialogResTestFill(town);
    mGame->Put("town.dlg", scenetest::StreamBytesOf(&town, ::GetMetaClassDescription<DialogResource>()));
    DialogResource farm;
    DialogText* text = DialogResTestAdd(farm, farm.mResTexts, 1, 700);
    text->mName = "sign";
    text->mLangResProxy.mLangID = 40;
    DialogResTestIDs(farm.mTexts, {1});
    mGame->Put("farm.dlg", scenetest::StreamBytesOf(&farm, ::GetMetaClassDescription<DialogResource>()));
    mGame->Put("broken.dlg", std::vector<uint8_t>{'M', 'S', 'V', '5', 1, 2});

    DArray<int32_t> ids;
    DialogResourceScanLangResIDs(ids, true);
    std::vector<int32_t> got = DialogResTestList(ids);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int32_t>{11, 12, 13}));
    EXPECT_EQ(ConsoleLinesWith("Failed to load resource broken.dlg"), 1);

    DialogLangResCounts counts;
    DialogResourceScanLangResCounts(counts);
    EXPECT_EQ(counts[40], 1);
    EXPECT_EQ(counts[11], 1);

    Map<String, DArray<int32_t>> byResource;
    DialogResourceScanLangResIDsByResource(byResource, false);
    EXPECT_EQ(byResource.size(), 2u);
    EXPECT_EQ(DialogResTestList(byResource["farm.dlg"]), (std::vector<int32_t>{40}));
    EXPECT_EQ(byResource["town.dlg"].mSize, 3);
}

TEST_F(DialogEditRuntime, ToolDefaultsAreMergedInOrderAndSavedOnlyOnChange) {
    Ptr<ResourceConcreteLocation> location(mGame);
    ASSERT_TRUE(RegisterToolDialogDefaults(location));
    const auto* stored = mGame->Get("tool_dialog.prop");
    ASSERT_NE(stored, nullptr);
    PropertySet set;
    ASSERT_TRUE(PropertyResourceFile::Read(location, Symbol("tool_dialog.prop"), set));
    EXPECT_EQ(set.GetNumKeys(false), 6);
    DialogItem::EnumPlaybackMode mode;
    mode.mVal = 5;
    EXPECT_TRUE(set.GetKeyValue(Symbol("Default Item Playback Mode"), mode, false));
    EXPECT_EQ(mode.mVal, 0);
    for (auto [key, want] : std::vector<std::pair<const char*, bool>>{
             {"Default Branch Background Chore Persist Across Jumps", true},
             {"Dialog - Postfix Solo Items", true},
             {"Dialog - Postfix Text Items", true},
             {"Cut/Paste Between Editors Warning On", true},
             {"Suppress post-localization edit warning", false}}) {
        bool value = !want;
        EXPECT_TRUE(set.GetKeyValue(Symbol(key), value, false)) << key;
        EXPECT_EQ(value, want) << key;
    }
    // Nothing new: the file is not written again.
    ASSERT_TRUE(RegisterToolDialogDefaults(location));
    EXPECT_EQ(mGame->Get("tool_dialog.prop"), stored);

    // A stored set missing keys gains them and keeps its own values.
    PropertySet partial;
    partial.SetKeyValue(Symbol("Dialog - Postfix Solo Items"), false, true);
    Ptr<DataStream> bytes = PropertyResourceFile::StoredForm(partial, "tool_dialog.prop");
    ASSERT_TRUE(bytes);
    std::vector<uint8_t> data(size_t(bytes->GetSize()));
    ASSERT_TRUE(bytes->ReadExact(0, data.data(), uint32_t(data.size())));
    mGame->Put("tool_dialog.prop", data);
    ASSERT_TRUE(RegisterToolDialogDefaults(location));
    EXPECT_NE(mGame->Get("tool_dialog.prop"), stored);
    PropertySet merged;
    ASSERT_TRUE(PropertyResourceFile::Read(location, Symbol("tool_dialog.prop"), merged));
    EXPECT_EQ(merged.GetNumKeys(false), 6);
    bool postfix = true;
    EXPECT_TRUE(merged.GetKeyValue(Symbol("Dialog - Postfix Solo Items"), postfix, false));
    EXPECT_FALSE(postfix);
}

TEST_F(DialogEditRuntime, DefaultPropertySetsAreMadeOnceAndKeptLoaded) {
    RegisterDialogDefaultProps();
    DialogResource r;
    DialogResTestFill(r);
    for (DialogBase* e : std::vector<DialogBase*>{r.GetResDialog(1), r.GetResBranch(1), r.GetResItem(1),
                                                  r.GetResExchange(1), r.GetResLine(1)})
        EXPECT_NE(e->GetDefaultProps().GetObject(), nullptr) << e->mDialogElemType;
    PropertySet* itemProps = r.GetResItem(1)->GetDefaultProps().GetObject();
    bool visible = false;
    EXPECT_TRUE(itemProps->GetKeyValue(Symbol("dlg visible"), visible, false));
    EXPECT_TRUE(visible);
    int32_t index = -1;
    EXPECT_TRUE(itemProps->GetKeyValue(Symbol("dlg current exchange index"), index, false));
    EXPECT_EQ(index, 0);
    RegisterDialogDefaultProps(); // a set the cache holds stays
    EXPECT_EQ(r.GetResItem(1)->GetDefaultProps().GetObject(), itemProps);
    // The owner preference decides a new item's playback mode and a new branch's persistence.
    DialogItem::EnumPlaybackMode shuffle;
    shuffle.mVal = 4;
    mPrefs.SetKeyValue(Symbol("Default Item Playback Mode"), shuffle, true);
    mPrefs.SetKeyValue(Symbol("Default Branch Background Chore Persist Across Jumps"), false, true);
    DialogItem* item = r.AddNewSoloItem();
    EXPECT_EQ(item->mPlaybackMode.mVal, 4);
    EXPECT_FALSE(r.AddNewDialog()->GetStartBranch()->mPersistBGChore);
}

// ---- list editing of the containers ----

TEST(DialogResourceEditing, ContainersAddCopyFindAndRemoveTheirChildren) {
    DialogResource r;
    DialogResTestFill(r); // dialog 1 > branch 1 "start": items [1], enter [2], exit [3]
    DialogDialog* dialog = r.GetResDialog(1);
    DialogBranch* branch = r.GetResBranch(1);

    // Branch copies into the dialog: renamed while a branch of the name exists.
    DialogBranch* copy = dialog->AddBranchCopy(*branch);
    EXPECT_EQ(copy->mName, "start1");
    EXPECT_EQ(copy->mParentUID, int32_t(dialog->mUID));
    EXPECT_EQ(copy->mItems.mSize + copy->mEnterItems.mSize + copy->mExitItems.mSize, 3);
    EXPECT_EQ(dialog->AddBranch()->mName, "branch 1");
    EXPECT_EQ(dialog->mBranches.mSize, 3);

    // New items per list, named after the list; another kind adds nothing.
    struct Case {
        int32_t kind;
        const char* name;
    } cases[] = {{DialogBranch::eList_Enter, "Enter 1"}, {DialogBranch::eList_Exit, "Exit 1"}, {DialogBranch::eList_Items, "item 1"}};
    for (const Case& c : cases) {
        DialogItem* item = branch->AddNewItem(c.kind);
        ASSERT_NE(item, nullptr) << c.kind;
        EXPECT_EQ(item->mName, c.name);
        EXPECT_EQ(branch->GetItemListKind(item), c.kind);
        EXPECT_EQ(branch->FindItemInList(c.kind, String(c.name)), item);
        EXPECT_EQ(branch->GetItemInList(c.kind, 1), item);
        EXPECT_EQ(item->mParentUID, int32_t(branch->mUID));
    }
    EXPECT_EQ(branch->AddNewItem(3), nullptr);
    EXPECT_EQ(branch->AddItemCopy(*r.GetResItem(1), 7), nullptr);
    // A copy is renamed while any list holds the name ("item2" is an enter item).
    DialogItem* itemCopy = branch->AddItemCopy(*r.GetResItem(2), DialogBranch::eList_Items);
    EXPECT_EQ(itemCopy->mName, "item21");
    EXPECT_EQ(DialogResTestList(branch->mItems).size(), 3u);

    // Removals take the child out of the list and the resource, children first.
    const int32_t exchangeID = r.GetResItem(1)->mExchanges[0];
    EXPECT_TRUE(branch->RemoveItem(r.GetResItem(1)));
    EXPECT_EQ(r.GetResItem(1), nullptr);
    EXPECT_EQ(r.GetResExchange(exchangeID), nullptr);
    EXPECT_FALSE(branch->RemoveItem(r.GetResItem(4))); // a solo item
    EXPECT_TRUE(branch->RemoveLastItem(DialogBranch::eList_Exit));
    EXPECT_EQ(branch->mExitItems.mSize, 1);
    EXPECT_TRUE(dialog->RemoveLastBranch());
    EXPECT_TRUE(dialog->RemoveBranch(copy));
    EXPECT_EQ(DialogResTestList(dialog->mBranches), (std::vector<int32_t>{1}));
    EXPECT_EQ(r.mResBranches.size(), 1u);

    // Exchanges and lines.
    DialogItem* solo = r.GetResItem(4);
    DialogExchange* x = solo->AddNewExchange();
    EXPECT_EQ(x->mDialogElemType, DialogBase::eExchange);
    EXPECT_EQ(x->mParentUID, int32_t(solo->mUID));
    DialogLine* line = x->AddNewLine();
    line->mLangResProxy.mLangID = 70;
    const int32_t note = x->AddNote();
    x->AddLineCopy(*line);
    EXPECT_EQ(x->GetNumLines(), 2);
    EXPECT_EQ(x->GetLine(1)->mLangResProxy.mLangID, 70);
    EXPECT_NE(x->GetLine(1), line);
    DialogExchange* other = solo->AddNewExchange();
    other->AppendElementsOf(*x);
    ASSERT_EQ(other->mElems.mSize, 3);
    EXPECT_EQ(other->mElems[1].mType, DialogExchange::eElem_Note);
    EXPECT_NE(other->mNotes.GetNote(other->mElems[1].mID), nullptr);
    EXPECT_NE(other->GetLine(0), line);
    EXPECT_TRUE(x->RemoveLineAt(0));
    EXPECT_EQ(r.GetResLine(x->GetLine(0)->GetID()), x->GetLine(0));
    EXPECT_EQ(x->GetNumLines(), 1);
    EXPECT_TRUE(x->RemoveLastNote());
    EXPECT_EQ(x->mNotes.GetNote(note), nullptr);
    EXPECT_FALSE(x->RemoveLastNote());
    EXPECT_TRUE(x->RemoveLastLine());
    EXPECT_FALSE(x->RemoveLastLine());
    EXPECT_TRUE(solo->RemoveExchange(other));
    EXPECT_EQ(solo->mExchanges.mSize, 2);
    EXPECT_TRUE(solo->RemoveLastExchange());
    EXPECT_EQ(r.GetResExchange(solo->mExchanges[0]), r.GetResExchange(2));
}

TEST(DialogResourceEditing, TaskLookupsAndTheDeepCollectionReachEveryElement) {
    DialogResource r;
    DialogResTestFill(r);
    r.GetResItem(3)->mTaskID = 8;
    r.GetResItem(2)->mTaskID = 8;
    r.GetResDialog(1)->mTaskID = 5;
    EXPECT_EQ(r.FindResItemByTaskID(8), r.GetResItem(2)); // the smaller id
    EXPECT_EQ(r.FindResDialogByTaskID(5), r.GetResDialog(1));
    EXPECT_EQ(r.FindResDialogByTaskID(8), nullptr);

    // Every proxy once: four items, two exchanges, three lines and a text.
    std::vector<void*> found;
    MetaCollectObjectsArgs request;
    request.mpWantedType = ::GetMetaClassDescription<LanguageResourceProxy>();
    request.mpContext = &found;
    request.mpCollect = [](void* context, void* obj, MetaClassDescription*) {
        static_cast<std::vector<void*>*>(context)->push_back(obj);
    };
    r.CollectObjectsOfTypeDeep(request);
    EXPECT_EQ(found.size(), 10u);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(std::unique(found.begin(), found.end()), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), &r.GetResText(1)->mLangResProxy), found.end());
}
