// What the runtime asks of a loaded dialog resource: lookups by name, index and UID, ids,
// the child lookups of the element kinds, their names, visibility, default property sets,
// background chores and the collection of objects through the children.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "dialog/DialogResource.h"
#include "dialog/support/DialogLanguageLines.h"
#include "dialog/support/DialogResourceFixture.h"
#include "meta/Meta.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "scene/support/LogicWorld.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "text/CurrentLanguageDatabase.h"
#include "text/LanguageResource.h"

namespace {

// Items are available unless named "hidden" (any case) while this hook is installed.
bool DialogLookupHiddenByName(DialogItem& item) { return !item.mName.IsEqualNoCase("hidden"); }

struct DialogLookupHook {
    DialogLookupHook() { DialogItem::SetVisibilityHook(&DialogLookupHiddenByName); }
    ~DialogLookupHook() { DialogItem::SetVisibilityHook(nullptr); }
};

template <class T> T* DialogLookupNamed(DialogResource& r, Map<int32_t, Ptr<T>>& map, int32_t id, const char* name) {
    T* e = DialogResTestAdd(r, map, id, 1000 + uint32_t(id));
    e->mName = name;
    return e;
}

DialogExchange* DialogLookupExchange(DialogResource& r, int32_t id, std::initializer_list<DialogExchange::ExchangeElem> elems) {
    DialogExchange* x = DialogResTestAdd(r, r.mResExchanges, id, 400 + uint32_t(id));
    for (const auto& e : elems) x->mElems.PushBack(e);
    return x;
}

} // namespace

// ---- resource lookups ----

TEST(DialogResourceLookups, NamesIgnoreCaseTakeTheFirstListedAndSkipIdsWithoutElements) {
    DialogLookupHook hook;
    DialogResource r;
    DialogLookupNamed(r, r.mResDialogs, 1, "Intro");
    DialogDialog* second = DialogLookupNamed(r, r.mResDialogs, 2, "INTRO");
    DialogResTestIDs(r.mDialogs, {9, 2, 1}); // 9 names no dialog
    EXPECT_EQ(r.FindDialog("intro"), second);
    EXPECT_EQ(r.FindDialog("other"), nullptr);

    DialogItem* hidden = DialogLookupNamed(r, r.mResItems, 1, "hidden");
    DialogLookupNamed(r, r.mResItems, 2, "Hello");
    DialogResTestIDs(r.mSoloItems, {8, 1, 2}); // 8 names no item
    EXPECT_EQ(r.FindSoloItem("HIDDEN", false), hidden);
    EXPECT_EQ(r.FindSoloItem("HIDDEN", true), nullptr);
    EXPECT_EQ(r.FindSoloItem("hello", true), r.GetResItem(2));

    DialogText* greeting = DialogLookupNamed(r, r.mResTexts, 4, "greeting");
    DialogLookupNamed(r, r.mResTexts, 5, "Greeting");
    DialogResTestIDs(r.mTexts, {7, 4, 5});
    EXPECT_EQ(r.FindText("GREETING"), greeting); // texts answer IsVisible false; not asked
    EXPECT_FALSE(greeting->IsVisible());

    // Index lookups: an id without an element and an index outside the list give null.
    struct Case {
        const char* what;
        DialogBase* got;
        DialogBase* want;
    } cases[] = {
        {"dialog id without element", r.GetDialog(0), nullptr},
        {"dialog 1", r.GetDialog(1), second},
        {"dialog past end", r.GetDialog(3), nullptr},
        {"dialog negative", r.GetDialog(-1), nullptr},
        {"solo item 1", r.GetSoloItem(1), hidden},
        {"solo item past end", r.GetSoloItem(3), nullptr},
        {"text 0 without element", r.GetText(0), nullptr},
        {"text 2", r.GetText(2), r.GetResText(5)},
        {"text past end", r.GetText(3), nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_TRUE(r.SanityCheck());
}

TEST(DialogResourceLookups, AVisibleSoloItemAfterAnInvisibleOneOfTheSameName) {
    DialogLookupHook hook;
    DialogResource r;
    // Both are named "Ask" for the lookup; the hook hides the first through its user data.
    DialogItem::SetVisibilityHook([](DialogItem& item) { return item.mUserData != Symbol("off"); });
    DialogItem* off = DialogLookupNamed(r, r.mResItems, 1, "Ask");
    off->mUserData = Symbol("off");
    DialogItem* on = DialogLookupNamed(r, r.mResItems, 2, "ask");
    DialogResTestIDs(r.mSoloItems, {1, 2});
    EXPECT_EQ(r.FindSoloItem("ASK", true), on);
    EXPECT_EQ(r.FindSoloItem("ASK", false), off);
    // Without a hook the item's runtime state decides; with no runtime set to hold it, no
    // item is visible.
    DialogItem::SetVisibilityHook(nullptr);
    EXPECT_EQ(r.FindSoloItem("ASK", true), nullptr);
}

TEST(DialogResourceLookups, UIDLookupsFollowKindOrderThenAscendingIds) {
    DialogResource r;
    DialogResTestAdd(r, r.mResDialogs, 1, 5);
    DialogBranch* branch = DialogResTestAdd(r, r.mResBranches, 3, 50);
    DialogResTestAdd(r, r.mResLines, 1, 50);
    DialogBranch* zero = DialogResTestAdd(r, r.mResBranches, 4, 0);
    DialogResTestAdd(r, r.mResTexts, 1, 0);
    DialogItem* late = DialogResTestAdd(r, r.mResItems, 7, 9);
    DialogItem* early = DialogResTestAdd(r, r.mResItems, 3, 9);
    DialogExchange* exchange = DialogResTestAdd(r, r.mResExchanges, 2, 60);

    EXPECT_EQ(r.GetElement(50), branch);
    EXPECT_EQ(r.GetElement(0), zero);
    EXPECT_EQ(r.GetElement(60), exchange);
    EXPECT_EQ(r.GetElement(61), nullptr);
    EXPECT_EQ(r.FindResItemByUID(9), early);
    EXPECT_EQ(r.FindResLineByUID(50), r.GetResLine(1));
    EXPECT_EQ(r.FindResTextByUID(0), r.GetResText(1));

    EXPECT_EQ(r.GetResItemID(late), 7);
    EXPECT_EQ(r.GetResExchangeID(exchange), 2);
    EXPECT_EQ(r.GetResBranchID(zero), 4);
    DialogItem stranger;
    EXPECT_EQ(r.GetResItemID(&stranger), 0);
    EXPECT_EQ(r.GetResItemID(nullptr), 0);

    // A child finds its parent by UID through the owner; a UID no element has gives none.
    early->mParentUID = 50;
    EXPECT_EQ(early->GetParent(), branch);
    early->mParentUID = 51;
    EXPECT_EQ(early->GetParent(), nullptr);
}

TEST(DialogResourceLookups, NextFreeIdsSkipUsedIdsWrapAndAreTakenOnlyWhenStored) {
    DialogResource r;
    DialogResTestAdd(r, r.mResDialogs, 1, 1);
    DialogResTestAdd(r, r.mResDialogs, 2, 2);
    EXPECT_EQ(r.NextFreeDialogID(), 3);
    EXPECT_EQ(r.miNextDialogID, 3);
    EXPECT_EQ(r.NextFreeDialogID(), 3);

    r.miNextDialogID = INT32_MAX;
    DialogResTestAdd(r, r.mResDialogs, INT32_MAX, 3);
    EXPECT_EQ(r.NextFreeDialogID(), 3);
    // A counter below 1 (a damaged file) never hands out 0.
    r.miNextDialogID = 0;
    EXPECT_EQ(r.NextFreeDialogID(), 3);

    // Each kind asks its own map and keeps its own counter.
    DialogResource kinds;
    DialogResTestAdd(kinds, kinds.mResBranches, 1, 1);
    DialogResTestAdd(kinds, kinds.mResItems, 1, 1);
    DialogResTestAdd(kinds, kinds.mResItems, 2, 1);
    DialogResTestAdd(kinds, kinds.mResExchanges, 1, 1);
    for (int32_t id : {1, 2, 3}) DialogResTestAdd(kinds, kinds.mResLines, id, 1);
    for (int32_t id : {1, 2, 3, 4}) DialogResTestAdd(kinds, kinds.mResTexts, id, 1);
    EXPECT_EQ(kinds.NextFreeBranchID(), 2);
    EXPECT_EQ(kinds.NextFreeItemID(), 3);
    EXPECT_EQ(kinds.NextFreeExchangeID(), 2);
    EXPECT_EQ(kinds.NextFreeLineID(), 4);
    EXPECT_EQ(kinds.NextFreeTextID(), 5);
    EXPECT_EQ(kinds.NextFreeDialogID(), 1);
    EXPECT_EQ((std::vector<int32_t>{kinds.miNextDialogID, kinds.miNextBranchID, kinds.miNextItemID,
                                    kinds.miNextExchangeID, kinds.miNextLineID, kinds.miNextTextID}),
              (std::vector<int32_t>{1, 2, 3, 2, 4, 5}));
}

// ---- element queries ----

TEST(DialogElementQueries, StartBranchAndChildLookupsSkipIdsWithoutElements) {
    DialogResource r;
    DialogDialog* dialog = DialogResTestAdd(r, r.mResDialogs, 1, 1);
    DialogLookupNamed(r, r.mResBranches, 1, "Intro");
    DialogBranch* start = DialogLookupNamed(r, r.mResBranches, 2, "start");
    DialogLookupNamed(r, r.mResBranches, 3, "End");
    DialogBranch* upper = DialogLookupNamed(r, r.mResBranches, 4, "START");
    DialogResTestIDs(dialog->mBranches, {1, 2, 3});
    EXPECT_EQ(dialog->GetStartBranch(), start);
    DialogResTestIDs(dialog->mBranches, {4, 2});
    EXPECT_EQ(dialog->GetStartBranch(), upper);
    DialogResTestIDs(dialog->mBranches, {9, 2, 4});
    EXPECT_EQ(dialog->FindBranch("START"), start);
    EXPECT_EQ(dialog->FindBranch("intro"), nullptr); // not in this dialog
    EXPECT_EQ(dialog->GetBranch(0), nullptr);
    EXPECT_EQ(dialog->GetBranch(2), upper);
    EXPECT_EQ(dialog->GetBranch(3), nullptr);

    DialogBranch* branch = r.GetResBranch(1);
    for (int32_t id : {1, 2, 3}) DialogResTestAdd(r, r.mResItems, id, 300 + uint32_t(id));
    DialogResTestIDs(branch->mItems, {1});
    DialogResTestIDs(branch->mEnterItems, {2, 8});
    DialogResTestIDs(branch->mExitItems, {3});
    for (int32_t id : {1, 2, 3, 8}) EXPECT_TRUE(branch->HasItemID(id)) << id;
    EXPECT_FALSE(branch->HasItemID(4));
    EXPECT_EQ(branch->GetItem(0), r.GetResItem(1));
    EXPECT_EQ(branch->GetEnterItem(0), r.GetResItem(2));
    EXPECT_EQ(branch->GetEnterItem(1), nullptr);
    EXPECT_EQ(branch->GetExitItem(0), r.GetResItem(3));
    EXPECT_EQ(branch->GetItem(1), nullptr);

    DialogItem* item = r.GetResItem(1);
    DialogExchange* exchange = DialogLookupExchange(r, 5, {});
    DialogResTestIDs(item->mExchanges, {6, 5});
    EXPECT_TRUE(item->HasExchangeID(6));
    EXPECT_EQ(item->GetExchange(0), nullptr);
    EXPECT_EQ(item->GetExchange(1), exchange);
    EXPECT_EQ(item->GetExchange(2), nullptr);

    // Dialogs, branches, items without a hook or runtime set, lines and texts: their
    // visibility.
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_FALSE(branch->IsVisible());
    EXPECT_FALSE(item->IsVisible());
}

TEST(DialogElementQueries, ExchangeLinesCountOnlyLineElements) {
    DialogResource r;
    for (int32_t id : {1, 2, 3}) DialogResTestAdd(r, r.mResLines, id, 500 + uint32_t(id));
    DialogExchange* x = DialogLookupExchange(r, 1,
                                             {{7, DialogExchange::eElem_Note},
                                              {2, DialogExchange::eElem_Line},
                                              {8, DialogExchange::eElem_Note},
                                              {3, DialogExchange::eElem_Line}});
    EXPECT_EQ(x->GetNumLines(), 2);
    EXPECT_EQ(x->GetLine(0), r.GetResLine(2));
    EXPECT_EQ(x->GetLine(1), r.GetResLine(3));
    EXPECT_EQ(x->GetLine(2), nullptr);
    EXPECT_TRUE(x->HasLineID(3));
    EXPECT_FALSE(x->HasLineID(7)); // a note's id

    DArray<int32_t> ids;
    DialogResTestIDs(ids, {99, 98, 97});
    x->GetElemIDs(DialogExchange::eElem_Note, ids);
    EXPECT_EQ(DialogResTestList(ids), (std::vector<int32_t>{7, 8}));
    x->GetElemIDs(DialogExchange::eElem_Line, ids);
    EXPECT_EQ(DialogResTestList(ids), (std::vector<int32_t>{2, 3}));

    // A line id the resource does not hold gives null, not a neighbour.
    x->mElems[3].mID = 9;
    EXPECT_EQ(x->GetLine(1), nullptr);
    EXPECT_FALSE(r.GetResLine(1)->IsVisible());
}

TEST(DialogElementQueries, CollectionFollowsChildrenOnlyWhenAsked) {
    DialogResource r;
    DialogResTestFill(r);
    // A second exchange on item 1, with its own note, after a missing one.
    DialogExchange* second = DialogLookupExchange(r, 3, {});
    second->mNotes.AddNote();
    DialogResTestIDs(r.mResItems[1]->mExchanges, {1, 8, 3});

    struct DialogCollected {
        std::vector<void*> objects;
    };
    auto collect = [](DialogBase* from, MetaClassDescription* wanted, uint32_t flags) {
        DialogCollected out;
        MetaCollectObjectsArgs args;
        args.mpWantedType = wanted;
        args.mFlags = flags;
        args.mpContext = &out;
        args.mpCollect = [](void* ctx, void* obj, MetaClassDescription*) {
            static_cast<DialogCollected*>(ctx)->objects.push_back(obj);
        };
        EXPECT_EQ(Meta::PerformOperation(from->GetObjectPtr(), from->GetMetaClassDescription(), nullptr,
                                         MetaOperation_CollectObjectsOfType, &args),
                  eMetaOp_Succeed);
        return out.objects;
    };
    MetaClassDescription* notes = ::GetMetaClassDescription<NoteCollection>();
    MetaClassDescription* proxies = ::GetMetaClassDescription<LanguageResourceProxy>();
    DialogItem* item = r.mResItems[1].get();
    EXPECT_EQ(collect(item, notes, DialogBase::eCollect_Children),
              (std::vector<void*>{&r.mResExchanges[1]->mNotes, &second->mNotes}));
    EXPECT_TRUE(collect(item, notes, 0).empty());
    // From the dialog down to the lines: each container's own proxy first, then its children.
    DialogBranch* branch = r.mResBranches[1].get();
    const std::vector<void*> want{&r.mResItems[1]->mDispTextProxy, &r.mResExchanges[1]->mDispTextProxy,
                                  &r.mResLines[1]->mLangResProxy,   &r.mResLines[2]->mLangResProxy,
                                  &second->mDispTextProxy,          &r.mResItems[2]->mDispTextProxy, // enter item
                                  &r.mResItems[3]->mDispTextProxy}; // exit item
    EXPECT_EQ(collect(r.mResDialogs[1].get(), proxies, DialogBase::eCollect_Children), want);
    EXPECT_EQ(collect(branch, proxies, 0), std::vector<void*>{});
    EXPECT_EQ(collect(r.mResExchanges[1].get(), proxies, 0),
              std::vector<void*>{&r.mResExchanges[1]->mDispTextProxy});
}

// ---- queries that need the object cache and a language ----

namespace {

// A resource runtime with a current language database of a few lines.
class DialogElementCache : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        sDialogLookupPrefs = &mPrefs;
        ResourcePreferences::SetGetter([] { return sDialogLookupPrefs; });
        DialogTestPutEnglishLines(mGame, {{1, "Pick me"}, {2, "From the exchange"}, {3, "Spoken first"}, {4, "Spoken second"}});
    }
    void TearDown() override {
        ReleaseCurrentLanguageDatabase();
        SceneFixture::TearDown();
        ResourcePreferences::SetGetter(nullptr);
        sDialogLookupPrefs = nullptr;
        PropertySet::ProcessPendingChanges();
    }

    static inline PropertySet* sDialogLookupPrefs = nullptr;
    PropertySet mPrefs;
};

} // namespace

TEST_F(DialogElementCache, ItemNamesStandInForAutomaticNamesOnly) {
    // An item with one exchange of one line; -1 is "no text".
    struct Case {
        const char* name;
        int32_t itemText, exchangeText, lineText;
        bool exchange, line;
        const char* shown;
    } cases[] = {
        {"Item 3", 1, 2, 3, true, true, "Pick me"},
        {"Item 3", -1, 2, 3, true, true, "From the exchange"},
        {"Item 3", -1, -1, 3, true, true, "Spoken first"},
        {"Item 3", -1, -1, -1, true, true, ""}, // the first line even when empty
        {"Item 3", -1, -1, -1, true, false, "Item 3"},
        {"Item 3", -1, -1, -1, false, false, "Item 3"},
        {"the ITEM 9 choice", 1, -1, -1, false, false, "Pick me"},
        {"item 0", 1, 2, 3, true, true, "item 0"},
        {"item x", 1, 2, 3, true, true, "item x"},
        {"item ", 1, 2, 3, true, true, "item "},
        {"item3", 1, 2, 3, true, true, "item3"},
        {"Greeting", 1, 2, 3, true, true, "Greeting"},
        {"", 1, 2, 3, true, true, "Pick me"},
        {"", -1, -1, -1, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogResource r;
        DialogItem* item = DialogLookupNamed(r, r.mResItems, 1, c.name);
        item->mDispTextProxy.mLangID = c.itemText;
        if (c.exchange) {
            DialogExchange* x = DialogLookupExchange(r, 1, {});
            x->mDispTextProxy.mLangID = c.exchangeText;
            DialogResTestIDs(item->mExchanges, {1});
            if (c.line) {
                DialogResTestAdd(r, r.mResLines, 1, 1)->mLangResProxy.mLangID = c.lineText;
                x->mElems.PushBack({1, DialogExchange::eElem_Line});
            }
        }
        EXPECT_EQ(item->GetName(true), c.shown);
    }
}

TEST_F(DialogElementCache, ExchangeLineAndTextNames) {
    DialogResource r;
    DialogResTestAdd(r, r.mResLines, 1, 1)->mLangResProxy.mLangID = 3;
    DialogResTestAdd(r, r.mResLines, 2, 2)->mLangResProxy.mLangID = 4;
    DialogExchange* x = DialogLookupExchange(r, 1, {{5, DialogExchange::eElem_Note}, {1, DialogExchange::eElem_Line},
                                                    {2, DialogExchange::eElem_Line}});
    EXPECT_EQ(x->GetName(true), "Spoken first");
    x->mDispTextProxy.mLangID = 2;
    EXPECT_EQ(x->GetName(true), "From the exchange");
    // Without refresh the cached texts stand (the display text was never resolved here).
    DialogExchange* cold = DialogLookupExchange(r, 2, {});
    cold->mDispTextProxy.mLangID = 2;
    EXPECT_EQ(cold->GetName(false), "");
    EXPECT_EQ(cold->GetName(true), "From the exchange");
    DialogExchange* bare = DialogLookupExchange(r, 3, {{5, DialogExchange::eElem_Note}});
    EXPECT_EQ(bare->GetName(true), "");

    EXPECT_EQ(r.GetResLine(1)->GetName(true), ""); // a line has no name, whatever it says
    DialogText* text = DialogLookupNamed(r, r.mResTexts, 1, "greeting");
    text->mLangResProxy.mLangID = 1;
    EXPECT_EQ(text->GetName(true), "greeting");
    EXPECT_EQ(text->GetLangResProxy().GetText(true), "Pick me");
}

TEST_F(DialogElementCache, BackgroundChoreInheritsOneLevelOnly) {
    Chore chore;
    mGame->Put("crowd.chore", scenetest::StreamBytesOf(&chore, ::GetMetaClassDescription<Chore>()));
    DialogResource r;
    DialogDialog* dialog = DialogResTestAdd(r, r.mResDialogs, 1, 100);
    dialog->mhBackgroundChore = Handle<Chore>(ResourceAddress("crowd.chore"));
    DialogBranch* branch = DialogResTestAdd(r, r.mResBranches, 1, 200);
    DialogItem* item = DialogResTestAdd(r, r.mResItems, 1, 300);
    DialogResTestIDs(dialog->mBranches, {1});
    DialogResTestIDs(branch->mItems, {1});
    DialogResTestIDs(r.mDialogs, {1});
    dialog->LinkChildren();

    EXPECT_EQ(dialog->GetBackgroundChore(false).GetObjectName(), Symbol("crowd.chore"));
    EXPECT_EQ(branch->GetBackgroundChore(true).GetObjectName(), Symbol("crowd.chore"));
    EXPECT_TRUE(branch->GetBackgroundChore(false).IsEmpty());
    EXPECT_TRUE(item->GetBackgroundChore(true).IsEmpty()) << "one level only";
    // A chore that cannot be had counts as none; the parent's is taken instead.
    item->mhBackgroundChore = Handle<Chore>(ResourceAddress("gone.chore"));
    branch->mhBackgroundChore = Handle<Chore>(ResourceAddress("crowd.chore"));
    EXPECT_EQ(item->GetBackgroundChore(true).GetObjectName(), Symbol("crowd.chore"));
    EXPECT_TRUE(item->GetBackgroundChore(false).IsEmpty());
    item->mParentUID = 999; // names no element
    EXPECT_TRUE(item->GetBackgroundChore(true).IsEmpty());
}

TEST_F(DialogElementCache, DefaultPropsComeFromTheCacheWithoutLoading) {
    DialogResource r;
    DialogBase* elements[] = {DialogResTestAdd(r, r.mResDialogs, 1, 1), DialogResTestAdd(r, r.mResBranches, 1, 2),
                              DialogResTestAdd(r, r.mResItems, 1, 3), DialogResTestAdd(r, r.mResExchanges, 1, 4),
                              DialogResTestAdd(r, r.mResLines, 1, 5), DialogResTestAdd(r, r.mResTexts, 1, 6)};
    const char* names[] = {"Default_Dialog_Dialog.prop", "Default_Dialog_Branch.prop", "Default_Dialog_Item.prop",
                           "Default_Dialog_Exchange.prop", "Default_Dialog_Line.prop", "Default_Dialog_Text.prop"};
    const auto before = HandleObjectInfo::GetRecordCount();
    for (DialogBase* e : elements) EXPECT_TRUE(e->GetDefaultProps().IsEmpty()) << e->mUID;
    EXPECT_EQ(HandleObjectInfo::GetRecordCount(), before) << "asking makes no record";

    PropertySet empty;
    std::vector<Handle<PropertySet>> held;
    for (const char* name : names) {
        mGame->Put(name, scenetest::StreamBytesOf(&empty, ::GetMetaClassDescription<PropertySet>()));
        held.emplace_back(ResourceAddress(name));
    }
    for (size_t i = 0; i < 6; ++i) {
        Handle<PropertySet> props = elements[i]->GetDefaultProps();
        if (i == 5) {
            EXPECT_TRUE(props.IsEmpty()) << "texts have none";
            continue;
        }
        EXPECT_EQ(props.GetHandleObjectInfo(), held[i].GetHandleObjectInfo()) << names[i];
        EXPECT_FALSE(props.GetHandleObjectInfo()->GetFlags() & HandleObjectInfo::Loaded) << "not loaded";
    }
}

TEST_F(DialogElementCache, DependentBranchVisibilityLooksUpTheLoadedResource) {
    DialogLookupHook hook;
    // Branches: intro (a visible item), fallback (visible fallback items only), edges
    // (visible enter and exit items only), hidden (an invisible item), missing (an id without item).
    DialogResource source;
    DialogDialog* dialog = DialogResTestAdd(source, source.mResDialogs, 1, 1);
    DialogResTestIDs(source.mDialogs, {1});
    struct BranchSpec {
        const char* name;
        std::vector<const char*> items, enter, exit;
        bool fallback;
    } specs[] = {
        {"intro", {"hidden", "ask"}, {}, {}, false},
        {"fallback", {"ask", "hidden"}, {}, {}, true},
        {"edges", {}, {"enter"}, {"exit"}, false},
        {"shy", {"hidden"}, {}, {}, false},
    };
    int32_t nextItem = 1;
    int32_t branchID = 1;
    for (const BranchSpec& s : specs) {
        DialogBranch* b = DialogLookupNamed(source, source.mResBranches, branchID, s.name);
        dialog->mBranches.PushBack(branchID++);
        auto add = [&](const std::vector<const char*>& names, DArray<int32_t>& list) {
            for (const char* n : names) {
                DialogLookupNamed(source, source.mResItems, nextItem, n)->mbFallbackModeOn = s.fallback;
                list.PushBack(nextItem++);
            }
        };
        add(s.items, b->mItems);
        add(s.enter, b->mEnterItems);
        add(s.exit, b->mExitItems);
    }
    mGame->Put("town.dlg", scenetest::StreamBytesOf(&source, ::GetMetaClassDescription<DialogResource>()));
    Handle<DialogResource> town(ResourceAddress("town.dlg"));
    DialogResource* loaded = town.GetObject();
    ASSERT_NE(loaded, nullptr);
    DialogItem* asker = loaded->GetResItem(2);
    ASSERT_NE(asker, nullptr);
    EXPECT_EQ(asker->GetResourceHandle().GetHandleObjectInfo(), town.GetHandleObjectInfo());

    struct Case {
        const char* branch;
        bool visible;
    } cases[] = {{"", true},        {"Intro", true}, {"INTRO", true}, {"nowhere", false},
                 {"fallback", false}, {"edges", false}, {"shy", false}};
    for (const Case& c : cases) {
        asker->mDependentVisBranch = c.branch;
        EXPECT_EQ(asker->IsDependentVisBranchVisible(), c.visible) << c.branch;
    }

    // An element of a resource the cache does not hold.
    DialogResource loose;
    DialogItem* outside = DialogResTestAdd(loose, loose.mResItems, 1, 1);
    outside->mDependentVisBranch = "intro";
    EXPECT_TRUE(outside->GetResourceHandle().IsEmpty());
    EXPECT_FALSE(outside->IsDependentVisBranchVisible());
    outside->mDependentVisBranch = "";
    EXPECT_TRUE(outside->IsDependentVisBranchVisible());
}

// ---- exchange visibility through its rule ----

class DialogExchangeRule : public scenetest::LogicWorld {};

TEST_F(DialogExchangeRule, AnExchangeWithARuleIsVisibleByItsConditionsWithoutOneAlways) {
    DialogResource r;
    DialogExchange* x = DialogLookupExchange(r, 1, {});
    EXPECT_TRUE(x->IsVisible());
    EXPECT_EQ(x->FindRule(), nullptr) << "asking makes no rule";
    Item(x->GetRule()->mConditions, "", "unlocked", true);
    Logic().SetKeyValue(Symbol("unlocked"), false, true);
    EXPECT_FALSE(x->IsVisible());
    Logic().SetKeyValue(Symbol("unlocked"), true, true);
    EXPECT_TRUE(x->IsVisible());
}
