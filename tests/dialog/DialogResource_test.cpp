// The older dialog resource: its stored form, element sections, removal, sweep and the
// fix-ups run after a load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dialog/DialogResource.h"
#include "dialog/support/DialogResourceFixture.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"
#include "meta/support/MemoryMetaStream.h"
#include "meta/Meta.h"
#include "scene/support/SceneFixture.h"
#include "stream/ResourceAddress.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"

namespace {

MetaClassDescription* DialogResTestDesc() { return ::GetMetaClassDescription<DialogResource>(); }

} // namespace

TEST(DialogResourceStoredForm, NewResourceStoresCountersListsAndSixZeroCounts) {
    DialogResource fresh;
    ByteBuilder expected;
    for (int i = 0; i < 7; ++i) expected.U32(1);
    for (int i = 0; i < 3; ++i) expected.Block(ByteBuilder().U32(0));
    expected.U32(0xFFFFFFFFu).Block(ByteBuilder().Str("")).U32(0);
    for (int i = 0; i < 6; ++i) expected.U32(0);
    const std::vector<uint8_t> bytes = MainSectionOf(&fresh, DialogResTestDesc());
    EXPECT_EQ(bytes, expected.Get());

    DialogResource back;
    ASSERT_EQ(ReadSection(&back, DialogResTestDesc(), bytes), eMetaOp_Succeed);
    EXPECT_TRUE(back.mResDialogs.empty() && back.mResBranches.empty() && back.mResItems.empty() &&
                back.mResExchanges.empty() && back.mResLines.empty() && back.mResTexts.empty());
    EXPECT_EQ(back.mProjectID, -1);
}

TEST(DialogResourceStoredForm, MemberOrdersFollowTheStoredFormat) {
    auto names = [](MetaClassDescription* d) {
        std::vector<std::string> out;
        for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) out.push_back(m->mpName);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(DialogResTestDesc()),
              (V{"miNextDialogID", "miNextBranchID", "miNextItemID", "miNextExchangeID", "miNextLineID", "miNextTextID",
                 "miNextChoreID", "mDialogs", "mSoloItems", "mTexts", "mProjectID", "mResourcePath", "mTaskID",
                 "mResDialogs", "mResBranches", "mResItems", "mResExchanges", "mResLines", "mResTexts"}));
    EXPECT_EQ(names(::GetMetaClassDescription<DialogBase>()),
              (V{"mDialogElemType", "mUID", "mhBackgroundChore", "mbHasStyleGuides", "mDependentVisBranch",
                 "mDescriptiveName", "mFlags", "mTaskID"}));
    EXPECT_EQ(names(::GetMetaClassDescription<DialogDialog>()), (V{"Baseclass_DialogBase", "mName", "mBranches"}));
    EXPECT_EQ(names(::GetMetaClassDescription<DialogBranch>()),
              (V{"Baseclass_DialogBase", "mName", "mItems", "mEnterItemID", "mExitItemID", "mEnterItems", "mExitItems",
                 "mEnterScript", "mExitScript", "mPersistBGChore"}));
    EXPECT_EQ(names(::GetMetaClassDescription<DialogItem>()),
              (V{"Baseclass_DialogBase", "mExchanges", "mName", "mDispTextProxy", "mPlaybackMode", "mEnterScript",
                 "mExitScript", "mExitTrigger", "mBranchLink", "mbSpoken", "mbFallbackModeOn", "mFallbackInput",
                 "mbResetCurExchangeOnBranchReEntry", "mbAllowAutoActing", "mbCutscene", "mhTexture", "mUserData"}));
    EXPECT_EQ(names(::GetMetaClassDescription<DialogExchange>()),
              (V{"Baseclass_DialogBase", "mElems", "mBranchLink", "mEnterScript", "mExitScript", "mDispTextProxy",
                 "mExitTrigger", "mhChore", "mhTexture", "mNotes"}));
    EXPECT_EQ(names(::GetMetaClassDescription<DialogLine>()), (V{"Baseclass_DialogBase", "mLangResProxy"}));
    EXPECT_EQ(names(::GetMetaClassDescription<DialogText>()), (V{"Baseclass_DialogBase", "mName", "mLangResProxy"}));
    EXPECT_EQ(names(::GetMetaClassDescription<DialogItem::EnumPlaybackMode>()), (V{"mVal", "Baseclass_EnumBase"}));
    EXPECT_EQ(::GetMetaClassDescription<DialogItem::EnumPlaybackMode>()->mFlags & 0x8008u, 0x8008u);
}

TEST(DialogResourceStoredForm, FullFixtureRoundTripsByteForByte) {
    DialogResource source;
    DialogResTestFill(source);
    const std::vector<uint8_t> first = MainSectionOf(&source, DialogResTestDesc());
    // Lines lose their rules on writing; the branch and the text keep theirs.
    EXPECT_FALSE(source.mResLines[2]->mFlags.Test(DialogBase::eFlag_HasRule));
    EXPECT_TRUE(source.mResBranches[1]->mFlags.Test(DialogBase::eFlag_HasRule));

    DialogResource back;
    ASSERT_EQ(ReadSection(&back, DialogResTestDesc(), first), eMetaOp_Succeed);
    EXPECT_EQ(MainSectionOf(&back, DialogResTestDesc()), first);
    EXPECT_EQ(DialogResTestKeys(back.mResItems), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(DialogResTestKeys(back.mResLines), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(back.mResLines[3]->mLangResProxy.mLangID, 13);
    EXPECT_FALSE(back.mResLines[2]->mFlags.Test(DialogBase::eFlag_HasRule));
    EXPECT_EQ(back.mResItems[2]->mPlaybackMode.mVal, 3);
    EXPECT_EQ(back.mResExchanges[1]->mElems.GetSize(), 3);
    EXPECT_EQ(back.mResExchanges[1]->mNotes.mNotes.size(), 1u);
    EXPECT_NE(back.mResDialogs[1]->GetOwnStyleGuides(), nullptr);
    EXPECT_EQ(back.mResourcePath, "dialogs/");
    for (auto& [id, line] : back.mResLines) EXPECT_EQ(line->mpOwner, &back);

    // Fix-ups: parents are the containers' UIDs; rules named ":" and the element's name
    // (the resource's name comes after the load).
    EXPECT_EQ(back.mResBranches[1]->mParentUID, 100);
    for (int32_t id : {1, 2, 3}) EXPECT_EQ(back.mResItems[id]->mParentUID, 200) << id;
    EXPECT_EQ(back.mResItems[4]->mParentUID, 0);
    EXPECT_EQ(back.mResExchanges[1]->mParentUID, 301);
    EXPECT_EQ(back.mResExchanges[2]->mParentUID, 304);
    EXPECT_EQ(back.mResLines[2]->mParentUID, 401);
    EXPECT_EQ(back.mResLines[3]->mParentUID, 402);
    back.mResBranches[1]->GetRule()->mName = "stale";
    back.mResTexts[1]->GetRule()->mName = "stale";
    DialogResource reread;
    ASSERT_EQ(ReadSection(&reread, DialogResTestDesc(), MainSectionOf(&back, DialogResTestDesc())), eMetaOp_Succeed);
    EXPECT_EQ(reread.mResBranches[1]->GetRule()->mName, ":start");
    EXPECT_EQ(reread.mResTexts[1]->GetRule()->mName, ":greeting");
}

TEST(DialogResourceSections, LaterRecordOfOneIdWinsAndMapsAndArraysStoreTheirShapes) {
    // Two text records under id 1: the later stays, the earlier is deleted (no leak).
    DialogResource two;
    DialogResTestIDs(two.mTexts, {1});
    DialogText* a = DialogResTestAdd(two, two.mResTexts, 1, 1);
    a->mName = "first";
    DialogText* b = DialogResTestAdd(two, two.mResTexts, 2, 2);
    b->mName = "second";
    std::vector<uint8_t> bytes = MainSectionOf(&two, DialogResTestDesc());
    // The text section's ids are the last two u32 before the records: make both 1.
    const std::vector<uint8_t> idTwo = ByteBuilder().U32(1).U32(2).Get();
    auto at = std::search(bytes.begin(), bytes.end(), idTwo.begin(), idTwo.end());
    ASSERT_NE(at, bytes.end());
    at[4] = 1;
    DialogResource back;
    ASSERT_EQ(ReadSection(&back, DialogResTestDesc(), bytes), eMetaOp_Succeed);
    ASSERT_EQ(back.mResTexts.size(), 1u);
    EXPECT_EQ(back.mResTexts[1]->mName, "second");

    // A map of ids read by its own operation: 4 + 4 x count bytes, null pointers.
    Map<int32_t, Ptr<DialogDialog>> ids;
    ByteBuilder mapBytes;
    mapBytes.U32(3).U32(5).U32(2).U32(9).U32(0xABCDEF);
    MemoryMetaStream reader(MetaStreamInterface::eMode_Read);
    reader.mBytes = mapBytes.Get();
    MetaClassDescription* mapDesc = ::GetMetaClassDescription<Map<int32_t, Ptr<DialogDialog>>>();
    ASSERT_EQ(Meta::PerformOperation(&ids, mapDesc, nullptr, MetaOperation_Serialize, &reader), eMetaOp_Succeed);
    EXPECT_EQ(reader.GetBytesLeft(), 4u);
    EXPECT_EQ(DialogResTestKeys(ids), (std::vector<int32_t>{2, 5, 9}));
    for (auto& [key, p] : ids) EXPECT_EQ(p.get(), nullptr);
    ids.RemoveElement(5);
    EXPECT_EQ(ids.size(), 3u);
    ids.RemoveElement(1);
    EXPECT_EQ(DialogResTestKeys(ids), (std::vector<int32_t>{2, 9}));

    // The exchange's element array: count, then mID and mType of each.
    DArray<DialogExchange::ExchangeElem> elems;
    elems.PushBack({7, 1});
    elems.PushBack({9, 2});
    MemoryMetaStream writer(MetaStreamInterface::eMode_Write);
    ASSERT_EQ(Meta::PerformOperation(&elems, ::GetMetaClassDescription<DArray<DialogExchange::ExchangeElem>>(), nullptr,
                                     MetaOperation_Serialize, &writer),
              eMetaOp_Succeed);
    EXPECT_EQ(writer.mBytes, ByteBuilder().U32(2).U32(7).U32(1).U32(9).U32(2).Get());
}

namespace {

// Writes obj alone and reads it into fresh; the read stream's flags.
uint32_t DialogResTestReadFlags(void* obj, void* fresh, MetaClassDescription* desc) {
    MemoryMetaStream writer(MetaStreamInterface::eMode_Write);
    EXPECT_EQ(Meta::PerformOperation(obj, desc, nullptr, MetaOperation_Serialize, &writer), eMetaOp_Succeed);
    MemoryMetaStream reader = MemoryMetaStream::ReaderOf(writer);
    EXPECT_EQ(Meta::PerformOperation(fresh, desc, nullptr, MetaOperation_Serialize, &reader), eMetaOp_Succeed);
    EXPECT_EQ(reader.GetBytesLeft(), 0u);
    return reader.GetStreamFlags();
}

} // namespace

TEST(DialogElementBase, EmptyRuleStyleGuidePresenceAndMissingUIDs) {
    MetaClassDescription* textDesc = ::GetMetaClassDescription<DialogText>();
    DialogText empty;
    empty.mUID = 1;
    empty.GetRule();               // no conditions, no actions: not stored
    empty.mbHasStyleGuides = true; // stale: written from the list's presence
    DialogText back;
    EXPECT_EQ(DialogResTestReadFlags(&empty, &back, textDesc), 0u);
    EXPECT_FALSE(empty.mFlags.Test(DialogBase::eFlag_HasRule));
    EXPECT_EQ(back.FindRule(), nullptr);
    EXPECT_FALSE(back.mbHasStyleGuides);
    EXPECT_EQ(back.GetOwnStyleGuides(), nullptr);

    // mUID 0 and 0xFFFFFFFF mark the stream as corrected, 1 does not.
    for (uint32_t uid : {0u, 0xFFFFFFFFu, 1u}) {
        DialogText text;
        text.mUID = uid;
        DialogText read;
        EXPECT_EQ(DialogResTestReadFlags(&text, &read, textDesc) & MetaStreamInterface::eStreamFlag_Corrected,
                  uid == 1 ? 0u : 1u)
            << uid;
        EXPECT_EQ(read.mUID, uid);
    }

    // With "SQL Use Only Local Database" set no id marks the stream.
    static PropertySet sDialogResLocalOnlyPrefs;
    sDialogResLocalOnlyPrefs.SetKeyValue(Symbol("SQL Use Only Local Database"), true, true);
    ResourcePreferences::SetGetter([] { return &sDialogResLocalOnlyPrefs; });
    for (uint32_t uid : {0u, 0xFFFFFFFFu}) {
        DialogText text;
        text.mUID = uid;
        DialogText read;
        EXPECT_EQ(DialogResTestReadFlags(&text, &read, textDesc) & MetaStreamInterface::eStreamFlag_Corrected, 0u)
            << uid;
    }
    ResourcePreferences::SetGetter(nullptr);

    // UpdateRuleName: "<resource>:<name>", empty for an empty rule.
    DialogResource town;
    town.mName = "town.dlg";
    DialogText greeting;
    greeting.mpOwner = &town;
    greeting.mName = "greeting";
    greeting.GetRule()->mName = "old";
    greeting.UpdateRuleName();
    EXPECT_EQ(greeting.GetRule()->mName, "");
    greeting.GetRule()->mConditions.GetItem("cond", true);
    greeting.UpdateRuleName();
    EXPECT_EQ(greeting.GetRule()->mName, "town.dlg:greeting");
    EXPECT_TRUE(greeting.GetRule()->mFlags.Test(0x4));
}

TEST(DialogElementBase, OlderBranchEnterAndExitIdsMoveIntoTheLists) {
    struct Case {
        int32_t enterID;
        std::vector<int32_t> storedEnter;
        int32_t exitID;
        std::vector<int32_t> wantEnter;
        std::vector<int32_t> wantExit;
        bool flagged;
    };
    const Case cases[] = {
        {7, {}, 0, {7}, {}, true},
        {7, {7}, 0, {7}, {}, true},
        {0, {3}, 8, {3}, {8}, true},
        {0, {3}, 0, {3}, {}, false},
    };
    for (const Case& c : cases) {
        DialogBranch stored;
        stored.mUID = 5;
        stored.mEnterItemID = c.enterID;
        stored.mExitItemID = c.exitID;
        for (int32_t id : c.storedEnter) stored.mEnterItems.PushBack(id);
        DialogBranch back;
        const uint32_t flags = DialogResTestReadFlags(&stored, &back, ::GetMetaClassDescription<DialogBranch>());
        EXPECT_EQ(DialogResTestList(back.mEnterItems), c.wantEnter) << c.enterID;
        EXPECT_EQ(DialogResTestList(back.mExitItems), c.wantExit) << c.exitID;
        EXPECT_EQ(back.mEnterItemID, 0);
        EXPECT_EQ(back.mExitItemID, 0);
        EXPECT_EQ((flags & MetaStreamInterface::eStreamFlag_Corrected) != 0, c.flagged) << c.enterID << c.exitID;
    }
}

TEST(DialogResourceRemoval, ChildrenGoInTheirOrderAndAbsentIdsAreIgnored) {
    // Deleting elements record their ids here, in order.
    static std::vector<std::string> sGone;
    struct TracedItem : DialogItem {
        ~TracedItem() override { sGone.push_back("item" + std::to_string(mUID)); }
    };
    struct TracedLine : DialogLine {
        ~TracedLine() override { sGone.push_back("line" + std::to_string(mUID)); }
    };
    sGone.clear();
    DialogResource r;
    DialogBranch* branch = DialogResTestAdd(r, r.mResBranches, 1, 1);
    for (int32_t id : {1, 2, 3, 4}) {
        auto* item = new TracedItem();
        item->mpOwner = &r;
        item->mUID = uint32_t(id);
        r.mResItems[id] = item;
    }
    DialogResTestIDs(branch->mItems, {1, 2});
    DialogResTestIDs(branch->mEnterItems, {3});
    DialogResTestIDs(branch->mExitItems, {4});
    r.RemoveResBranch(1);
    EXPECT_EQ(sGone, (std::vector<std::string>{"item2", "item1", "item3", "item4"}));
    EXPECT_TRUE(r.mResBranches.empty() && r.mResItems.empty());

    sGone.clear();
    DialogExchange* x = DialogResTestAdd(r, r.mResExchanges, 1, 1);
    for (int32_t id : {1, 2}) {
        auto* line = new TracedLine();
        line->mpOwner = &r;
        line->mUID = uint32_t(id);
        r.mResLines[id] = line;
    }
    int32_t note = x->mNotes.AddNote();
    x->mElems.PushBack({1, DialogExchange::eElem_Line});
    x->mElems.PushBack({note, DialogExchange::eElem_Note});
    x->mElems.PushBack({2, DialogExchange::eElem_Line});
    x->RemoveChildren();
    EXPECT_EQ(sGone, (std::vector<std::string>{"line2", "line1"}));
    EXPECT_TRUE(x->mElems.IsEmpty());
    EXPECT_TRUE(x->mNotes.mNotes.empty());

    // A dialog leaves its map before its subtree goes; absent ids change nothing.
    DialogDialog* dialog = DialogResTestAdd(r, r.mResDialogs, 3, 3);
    DialogResTestIDs(r.mDialogs, {3, 9, 3});
    DialogResTestIDs(r.mSoloItems, {8});
    r.RemoveResItem(8);
    r.RemoveResText(8);
    r.RemoveResLine(8);
    EXPECT_EQ(DialogResTestList(r.mSoloItems), (std::vector<int32_t>{8}));
    DialogBranch* under = DialogResTestAdd(r, r.mResBranches, 2, 2);
    (void)under;
    DialogResTestIDs(dialog->mBranches, {2, 2});
    r.RemoveResDialog(3);
    EXPECT_EQ(DialogResTestList(r.mDialogs), (std::vector<int32_t>{9}));
    EXPECT_TRUE(r.mResDialogs.empty() && r.mResBranches.empty());
}

TEST(DialogResourceRemoval, SweepKeepsExactlyWhatTheListsReach) {
    DialogResource r;
    // Dialogs 1, 2, 3 with mDialogs [3, 1]: 2 goes with its branch 2.
    for (int32_t id : {1, 2, 3}) DialogResTestIDs(DialogResTestAdd(r, r.mResDialogs, id, uint32_t(id))->mBranches, {id});
    DialogResTestIDs(r.mDialogs, {3, 1});
    for (int32_t id : {1, 2, 3, 4}) DialogResTestAdd(r, r.mResBranches, id, 10 + uint32_t(id));
    // Branch 4 is listed by no dialog: it goes with its item 5, exchange 3 and line 4.
    DialogResTestIDs(r.mResBranches[4]->mItems, {5});
    DialogResTestIDs(r.mResBranches[1]->mItems, {1});
    for (int32_t id : {1, 5, 6, 7}) DialogResTestAdd(r, r.mResItems, id, 20 + uint32_t(id));
    DialogResTestIDs(r.mSoloItems, {6}); // item 6 solo; item 7 unlisted
    DialogResTestIDs(r.mResItems[1]->mExchanges, {1});
    DialogResTestIDs(r.mResItems[5]->mExchanges, {3});
    DialogResTestIDs(r.mResItems[7]->mExchanges, {2});
    for (int32_t id : {1, 2, 3}) DialogResTestAdd(r, r.mResExchanges, id, 30 + uint32_t(id));
    r.mResExchanges[1]->mElems.PushBack({1, DialogExchange::eElem_Line});
    r.mResExchanges[1]->mElems.PushBack({2, DialogExchange::eElem_Note}); // line 2 named only by a note
    r.mResExchanges[3]->mElems.PushBack({4, DialogExchange::eElem_Line});
    for (int32_t id : {1, 2, 4}) DialogResTestAdd(r, r.mResLines, id, 40 + uint32_t(id));
    for (int32_t id : {1, 2}) DialogResTestAdd(r, r.mResTexts, id, 50 + uint32_t(id));
    DialogResTestIDs(r.mTexts, {2});

    r.RemoveUnreferencedElements();
    using V = std::vector<int32_t>;
    EXPECT_EQ(DialogResTestKeys(r.mResDialogs), (V{1, 3}));
    EXPECT_EQ(DialogResTestList(r.mDialogs), (V{3, 1}));
    EXPECT_EQ(DialogResTestKeys(r.mResBranches), (V{1, 3}));
    EXPECT_EQ(DialogResTestKeys(r.mResItems), (V{1, 6}));
    EXPECT_EQ(DialogResTestKeys(r.mResExchanges), (V{1}));
    EXPECT_EQ(DialogResTestKeys(r.mResLines), (V{1}));
    EXPECT_EQ(DialogResTestKeys(r.mResTexts), (V{2}));

    // A reachable resource comes out unchanged.
    DialogResource full;
    DialogResTestFill(full);
    const std::vector<uint8_t> before = MainSectionOf(&full, DialogResTestDesc());
    full.RemoveUnreferencedElements();
    EXPECT_EQ(MainSectionOf(&full, DialogResTestDesc()), before);
}

TEST(DialogResourceBadInput, DamagedCountsAreRefusedAndDanglingIdsSkipped) {
    DialogResource fresh;
    const std::vector<uint8_t> empty = MainSectionOf(&fresh, DialogResTestDesc());
    struct Case {
        size_t fromEnd; // where the count stands, counted back from the end of the section
        uint32_t count;
    };
    for (const Case& c : {Case{4, 0x7FFFFFFFu}, Case{4, 4000000000u}, Case{24, 0xFFFFFFFFu}, Case{12, 2u}}) {
        std::vector<uint8_t> bytes = empty;
        std::memcpy(bytes.data() + bytes.size() - c.fromEnd, &c.count, 4);
        DialogResource back;
        EXPECT_EQ(ReadSection(&back, DialogResTestDesc(), bytes), eMetaOp_Fail) << c.count;
        EXPECT_TRUE(back.mResDialogs.empty() && back.mResExchanges.empty() && back.mResTexts.empty()) << c.count;
    }

    // Ids listed with no element: every walk passes them by.
    DialogResource dangling;
    DialogResTestIDs(DialogResTestAdd(dangling, dangling.mResDialogs, 1, 1)->mBranches, {9});
    DialogResTestIDs(dangling.mDialogs, {5, 1});
    DialogResTestIDs(dangling.mSoloItems, {6});
    DialogResTestIDs(dangling.mTexts, {7});
    DialogResource back;
    ASSERT_EQ(ReadSection(&back, DialogResTestDesc(), MainSectionOf(&dangling, DialogResTestDesc())), eMetaOp_Succeed);
    EXPECT_EQ(DialogResTestKeys(back.mResDialogs), (std::vector<int32_t>{1}));
    EXPECT_EQ(DialogResTestList(back.mDialogs), (std::vector<int32_t>{5, 1}));
    back.RemoveResDialog(5);
    EXPECT_EQ(DialogResTestList(back.mDialogs), (std::vector<int32_t>{5, 1}));
}

// Handles need the object cache to keep their names.
class DialogLineCopy : public scenetest::SceneFixture {};

TEST_F(DialogLineCopy, SharesTheOwnerAndCopiesRuleChoreBranchAndText) {
    DialogResource town;
    DialogLine source;
    source.mpOwner = &town;
    source.mUID = 41;
    source.mParentUID = 7;
    source.mDescriptiveName = "first words";
    source.mTaskID = 3;
    source.mDependentVisBranch = "square";
    source.mhBackgroundChore = Handle<Chore>(ResourceAddress("crowd.chore"));
    source.SetOwnStyleGuides(new DCArray<StyleGuideRef>());
    source.GetRule()->mConditions.GetItem("cond", true);
    source.mLangResProxy.mLangID = 42;

    // Through the description, as a property set or a container copies a line.
    MetaClassDescription* lineDesc = ::GetMetaClassDescription<DialogLine>();
    ASSERT_NE(lineDesc->mLifecycle.mpCopyConstruct, nullptr);
    alignas(DialogLine) unsigned char place[sizeof(DialogLine)];
    lineDesc->mLifecycle.mpCopyConstruct(place, &source);
    auto* copy = reinterpret_cast<DialogLine*>(place);
    EXPECT_EQ(copy->mpOwner, &town);
    EXPECT_EQ(copy->mDialogElemType, DialogBase::eLine);
    EXPECT_EQ(copy->mDependentVisBranch, "square");
    EXPECT_EQ(copy->mhBackgroundChore.GetObjectName(), Symbol("crowd.chore"));
    EXPECT_EQ(copy->mLangResProxy.mLangID, 42);
    ASSERT_NE(copy->FindRule(), nullptr);
    EXPECT_NE(copy->FindRule(), source.FindRule()); // a rule of its own
    EXPECT_FALSE(copy->FindRule()->IsEmpty());
    EXPECT_TRUE(copy->mFlags.Test(DialogBase::eFlag_HasRule));
    // Ids, name, task and style guides are the new line's own.
    EXPECT_EQ(copy->mUID, 0u);
    EXPECT_EQ(copy->mParentUID, 0);
    EXPECT_EQ(copy->mDescriptiveName, "");
    EXPECT_EQ(copy->mTaskID, 0u);
    EXPECT_EQ(copy->GetOwnStyleGuides(), nullptr);
    copy->~DialogLine();

    // A line without a rule copies none; texts are never copied by description.
    DialogLine bare;
    DialogLine bareCopy(bare);
    EXPECT_EQ(bareCopy.FindRule(), nullptr);
    EXPECT_FALSE(bareCopy.mFlags.Test(DialogBase::eFlag_HasRule));
    EXPECT_EQ(::GetMetaClassDescription<DialogText>()->mLifecycle.mpCopyConstruct, nullptr);
}

TEST(DialogResourceStoredForm, UsedExchangeIdArrayDescriptionAndStoredForm) {
    using UsedIds = DCArray<MetaULong>;
    MetaClassDescription* d = ::GetMetaClassDescription<UsedIds>();
    EXPECT_EQ(std::string(d->GetTypeName().c_str()), "DCArray<unsignedlong>"); // names are kept without blanks
    EXPECT_TRUE(d->mFlags & MetaFlag_ContainerType);
    std::vector<std::string> members;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) {
        members.push_back(m->mpName);
        if (members.size() > 1) {
            EXPECT_EQ(std::string(m->GetMemberClassDescription()->GetTypeName().c_str()), "int") << m->mpName;
        }
    }
    EXPECT_EQ(members, (std::vector<std::string>{"Baseclass_ContainerInterface", "mSize", "mCapacity"}));
    std::set<int> ops;
    for (MetaOperationDescription* op = d->mpFirstOperation; op; op = op->mpNext) ops.insert(op->mId);
    EXPECT_EQ(ops, (std::set<int>{MetaOperation_Serialize, MetaOperation_ObjectCrc, MetaOperation_Equivalence,
                                  MetaOperation_FromString, MetaOperation_ToString,
                                  MetaOperation_PreloadDependantResources}));
    EXPECT_NE(d->mLifecycle.mpNew, nullptr);
    EXPECT_NE(d->mLifecycle.mpConstruct, nullptr);
    EXPECT_NE(d->mLifecycle.mpCopyConstruct, nullptr);
    EXPECT_NE(d->mLifecycle.mpDestroy, nullptr);

    // Count, then each id as a u32; reading appends.
    UsedIds ids;
    ids.PushBack(MetaULong(5));
    ids.PushBack(MetaULong(0xFFFFFFFFu));
    MemoryMetaStream writer(MetaStreamInterface::eMode_Write);
    ASSERT_EQ(Meta::PerformOperation(&ids, d, nullptr, MetaOperation_Serialize, &writer), eMetaOp_Succeed);
    EXPECT_EQ(writer.mBytes, ByteBuilder().U32(2).U32(5).U32(0xFFFFFFFFu).Get());
    UsedIds back;
    back.PushBack(MetaULong(9));
    MemoryMetaStream reader = MemoryMetaStream::ReaderOf(writer);
    ASSERT_EQ(Meta::PerformOperation(&back, d, nullptr, MetaOperation_Serialize, &reader), eMetaOp_Succeed);
    ASSERT_EQ(back.GetSize(), 3);
    EXPECT_EQ(uint32_t(back[0]), 9u);
    EXPECT_EQ(uint32_t(back[1]), 5u);
    EXPECT_EQ(uint32_t(back[2]), 0xFFFFFFFFu);
}
