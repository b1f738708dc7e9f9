// The older dialog resource: its stored form, element sections, removal, sweep and the
// fix-ups run after a load.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialog/DialogResource.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"
#include "meta/support/MemoryMetaStream.h"
#include "meta/Meta.h"

namespace {

template <class T> T* DialogResTestAdd(DialogResource& r, Map<int32_t, Ptr<T>>& map, int32_t id, uint32_t uid) {
    T* e = new T();
    e->mpOwner = &r;
    e->mUID = uid;
    map[id] = e;
    return e;
}

void DialogResTestIDs(DArray<int32_t>& list, std::initializer_list<int32_t> ids) {
    list.mSize = 0;
    for (int32_t id : ids) list.PushBack(id);
}

std::vector<int32_t> DialogResTestList(const DArray<int32_t>& list) { return std::vector<int32_t>(list.begin(), list.end()); }

template <class T> std::vector<int32_t> DialogResTestKeys(const Map<int32_t, Ptr<T>>& map) {
    std::vector<int32_t> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
}

// Every kind: dialog 1 > branch 1 > items 1 (choice), 2 (enter), 3 (exit) > exchange 1 >
// lines 1, 2 and note; solo item 4 > exchange 2 > line 3; text 1; rules on the branch, a
// line and the text; own style guides on the dialog.
void DialogResTestFill(DialogResource& r) {
    DialogDialog* dialog = DialogResTestAdd(r, r.mResDialogs, 1, 100);
    dialog->mDialogElemType = DialogBase::eDialog;
    dialog->mName = "Intro";
    DialogResTestIDs(dialog->mBranches, {1});
    dialog->SetOwnStyleGuides(new DCArray<StyleGuideRef>());
    dialog->GetOwnStyleGuides()->PushBack(StyleGuideRef());
    DialogBranch* branch = DialogResTestAdd(r, r.mResBranches, 1, 200);
    branch->mDialogElemType = DialogBase::eBranch;
    branch->mName = "start";
    branch->mEnterScript = "print(1)";
    branch->mPersistBGChore = true;
    DialogResTestIDs(branch->mItems, {1});
    DialogResTestIDs(branch->mEnterItems, {2});
    DialogResTestIDs(branch->mExitItems, {3});
    branch->GetRule()->mConditions.GetItem("cond", true);
    branch->GetRule()->mName = ":start"; // as a load names it, so the fixture reads back as written
    for (int32_t id : {1, 2, 3, 4}) {
        DialogItem* item = DialogResTestAdd(r, r.mResItems, id, 300 + uint32_t(id));
        item->mDialogElemType = DialogBase::eItem;
        item->mName = "item" + std::to_string(id);
        item->mPlaybackMode.mVal = 3;
        item->mUserData = Symbol("user");
    }
    DialogResTestIDs(r.mResItems[1]->mExchanges, {1});
    DialogResTestIDs(r.mResItems[4]->mExchanges, {2});
    for (int32_t id : {1, 2}) {
        DialogExchange* x = DialogResTestAdd(r, r.mResExchanges, id, 400 + uint32_t(id));
        x->mDialogElemType = DialogBase::eExchange;
        x->mBranchLink = "end";
    }
    DialogExchange* x1 = r.mResExchanges[1].get();
    int32_t note = x1->mNotes.AddNote();
    x1->mElems.PushBack({1, DialogExchange::eElem_Line});
    x1->mElems.PushBack({note, DialogExchange::eElem_Note});
    x1->mElems.PushBack({2, DialogExchange::eElem_Line});
    r.mResExchanges[2]->mElems.PushBack({3, DialogExchange::eElem_Line});
    for (int32_t id : {1, 2, 3}) {
        DialogLine* line = DialogResTestAdd(r, r.mResLines, id, 500 + uint32_t(id));
        line->mLangResProxy.mLangID = 10 + id;
    }
    r.mResLines[2]->GetRule()->mConditions.GetItem("cond", true);
    DialogText* text = DialogResTestAdd(r, r.mResTexts, 1, 600);
    text->mName = "greeting";
    text->GetRule()->mConditions.GetItem("cond", true);
    text->GetRule()->mName = ":greeting";
    DialogResTestIDs(r.mDialogs, {1});
    DialogResTestIDs(r.mSoloItems, {4});
    DialogResTestIDs(r.mTexts, {1});
    r.mProjectID = 7;
    r.mResourcePath = "dialogs/";
    r.mTaskID = 9;
}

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
