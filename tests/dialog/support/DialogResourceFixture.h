#pragma once
// A dialog resource with every element kind, built in memory, and small helpers for the
// tests and the fuzz seeds of the dialog resource.
#include <initializer_list>
#include <string>
#include <vector>

#include "dialog/DialogResource.h"

template <class T> inline T* DialogResTestAdd(DialogResource& r, Map<int32_t, Ptr<T>>& map, int32_t id, uint32_t uid) {
    T* e = new T();
    e->mpOwner = &r;
    e->mUID = uid;
    map[id] = e;
    return e;
}

inline void DialogResTestIDs(DArray<int32_t>& list, std::initializer_list<int32_t> ids) {
    list.mSize = 0;
    for (int32_t id : ids) list.PushBack(id);
}

inline std::vector<int32_t> DialogResTestList(const DArray<int32_t>& list) { return std::vector<int32_t>(list.begin(), list.end()); }

template <class T> inline std::vector<int32_t> DialogResTestKeys(const Map<int32_t, Ptr<T>>& map) {
    std::vector<int32_t> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
}

// Every kind: dialog 1 > branch 1 > items 1 (choice), 2 (enter), 3 (exit) > exchange 1 >
// lines 1, 2 and note; solo item 4 > exchange 2 > line 3; text 1; rules on the branch, a
// line and the text; own style guides on the dialog.
inline void DialogResTestFill(DialogResource& r) {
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

