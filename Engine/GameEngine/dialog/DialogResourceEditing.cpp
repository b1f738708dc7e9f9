// The dialog resource's authoring side: new and copied elements, moves, unique names,
// language-resource bookkeeping, style-guide checks, line reports, scans of every "dlg"
// and the editor's default settings. Nothing at run time calls these.
#include <cstdio>
#include <string>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "dialog/DialogResource.h"
#include "meta/Meta.h"
#include "meta/MetaOperation.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertyResourceFile.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/ResourcePreferences.h"
#include "text/CurrentLanguageDatabase.h"

namespace {

// A boolean preference (own keys, then the parents); a missing key counts as true.
bool DialogEditPrefTrue(const char* key) {
    bool value = true;
    if (PropertySet* prefs = ResourcePreferences::Get()) (void)prefs->GetKeyValue(Symbol(key), value, true);
    return value;
}

bool DialogEditSwap(DArray<int32_t>& list, int32_t i, bool up) {
    const int32_t j = up ? i - 1 : i + 1;
    if (i < 0 || j < 0 || j >= list.mSize) return false;
    std::swap(list[i], list[j]);
    return true;
}

bool DialogEditListed(const DArray<int32_t>& list, int32_t id) {
    for (int32_t v : list)
        if (v == id) return true;
    return false;
}

template <class T> void DialogEditUniqueName(const std::vector<T*>& list, const String& base, String& out) {
    for (int32_t n = 1;; ++n) {
        String candidate = base + std::to_string(n).c_str();
        bool taken = false;
        for (const T* e : list)
            if (e && e->mName.IsEqualNoCase(candidate)) {
                taken = true;
                break;
            }
        if (!taken) {
            out = candidate;
            return;
        }
    }
}

template <class T>
std::vector<T*> DialogEditGather(const DialogResource& r, const DArray<int32_t>& ids, T* (DialogResource::*get)(int32_t) const) {
    std::vector<T*> out;
    for (int32_t id : ids)
        if (T* e = (r.*get)(id)) out.push_back(e);
    return out;
}

// The children listed in ids, missing ones skipped.
template <class T, class F>
void DialogEditEach(DialogResource* owner, const DArray<int32_t>& ids, T* (DialogResource::*get)(int32_t) const, F f) {
    if (!owner) return;
    for (int32_t id : ids)
        if (T* e = (owner->*get)(id)) f(*e);
}

template <class F> void DialogEditEachLine(const DialogExchange& x, F f) {
    if (!x.mpOwner) return;
    for (const DialogExchange::ExchangeElem& elem : x.mElems)
        if (elem.mType == DialogExchange::eElem_Line)
            if (DialogLine* line = x.mpOwner->GetResLine(elem.mID)) f(*line);
}

void DialogEditAppendID(DArray<int32_t>& ids, const LanguageResourceProxy& proxy) {
    if (proxy.HasResource()) ids.PushBack(proxy.mLangID);
}

void DialogEditCountID(DialogLangResCounts& counts, const LanguageResourceProxy& proxy) {
    if (proxy.HasResource()) ++counts[proxy.mLangID];
}

// The proxies an element holds, for the replace and refresh walks.
template <class F> void DialogEditEachProxy(DialogBase& e, F f) {
    if (auto* item = dynamic_cast<DialogItem*>(&e)) f(item->mDispTextProxy);
    else if (auto* x = dynamic_cast<DialogExchange*>(&e)) f(x->mDispTextProxy);
    else if (auto* line = dynamic_cast<DialogLine*>(&e)) f(line->mLangResProxy);
    else if (auto* text = dynamic_cast<DialogText*>(&e)) f(text->mLangResProxy);
}

template <class T, class F> void DialogEditEachElement(Map<int32_t, Ptr<T>>& map, F f) {
    for (auto& entry : map)
        if (T* e = entry.second.get()) f(*e);
}

template <class T> int32_t DialogEditReplaceIn(Map<int32_t, Ptr<T>>& map, int32_t from, int32_t to) {
    int32_t changed = 0;
    DialogEditEachElement(map, [&](T& e) {
        DialogEditEachProxy(e, [&](LanguageResourceProxy& proxy) {
            if (proxy.mLangID != from) return;
            proxy.mLangID = to;
            ++changed;
        });
    });
    return changed;
}

template <class T> void DialogEditRefreshIn(Map<int32_t, Ptr<T>>& map) {
    DialogEditEachElement(map, [](T& e) { DialogEditEachProxy(e, [](LanguageResourceProxy& proxy) { proxy.Refresh(); }); });
}

// The effective map of a container: its own guides over the inherited ones.
DialogStyleGuideMap DialogEditEffectiveGuides(DialogBase& e, const DialogStyleGuideMap& inherited) {
    if (!e.GetOwnStyleGuides()) return inherited;
    DialogStyleGuideMap out;
    e.MergeStyleGuides(inherited, out);
    return out;
}

// An empty property set kept loaded under name, unless the cache holds one already.
PropertySet* DialogEditMakeDefaultProps(const char* name) {
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!cache) return nullptr;
    const ResourceAddress address{Symbol(name)};
    if (cache->HasHandleObjectInfo(address)) return nullptr;
    auto* set = new PropertySet();
    Ptr<HandleObjectInfo> record = cache->CreateHandleObjectInfo(address, set, ::GetMetaClassDescription<PropertySet>());
    if (!record || record.get() == cache->GetEmptyRecord()) {
        delete set;
        return nullptr;
    }
    record->SetKeepLoaded(true);
    return set;
}

template <class F> void DialogEditScan(F f) {
    Set<Symbol> names;
    const String mask("*.dlg");
    (void)EnumerateResourceSymbols(names, &mask);
    for (const Symbol& name : names) {
        Handle<DialogResource> handle{ResourceAddress(name)};
        if (DialogResource* r = handle.GetObject()) f(*r, name);
    }
}

void DialogEditCollectAll(DialogResource& r, DArray<int32_t>& ids, bool excludeTexts) {
    r.CollectLangResIDsOfDialogs(ids, excludeTexts, false);
    r.CollectLangResIDsOfBranches(ids, excludeTexts, false);
    r.CollectLangResIDsOfItems(ids, excludeTexts, false);
    r.CollectLangResIDsOfExchanges(ids, excludeTexts, false);
    r.CollectLangResIDsOfLines(ids, excludeTexts, false);
    r.CollectLangResIDsOfTexts(ids, excludeTexts, false);
}

} // namespace

// ---- DialogBase ----

void DialogBase::CollectLangResIDs(DArray<int32_t>&, bool, bool) {}
void DialogBase::CountLangResIDs(DialogLangResCounts&, bool, bool) {}

void DialogBase::UpdateStyleGuides(PropertySet*, int32_t, bool checkResource) {
    if (checkResource && mpOwner) mpOwner->CheckStyleGuides();
}

bool DialogBase::MoveChild(int32_t, bool) { return true; }

bool DialogBase::Move(bool up) {
    if (DialogBase* parent = GetParent()) return parent->MoveChild(GetID(), up);
    return mpOwner && mpOwner->MoveTopLevelElement(mUID, up);
}

void DialogBase::MergeStyleGuides(const DialogStyleGuideMap& inherited, DialogStyleGuideMap& out) {
    if (mpStyleGuides) {
        for (StyleGuideRef& ref : *mpStyleGuides) {
            ref.ApplyOverride();
            const String key = ref.mhStyleGuide.GetObjectName().AsString();
            if (out.find(key) == out.end()) {
                out[key] = ref;
                continue;
            }
            DialogSystemReport("Style guide " + key + " is set twice on \"" + GetName(false) + "\"");
        }
    }
    for (const auto& [key, ref] : inherited)
        if (out.find(key) == out.end()) out[key] = ref;
}

// ---- dialogs and branches ----

DialogDialog::DialogDialog(DialogResource* owner, const String& name) : DialogBase(owner), mName(name) {
    mDialogElemType = eDialog;
    if (DialogBranch* start = AddBranch()) start->mName = "START";
}

void DialogDialog::CopyFrom(const DialogDialog& other) {
    if (&other == this) return;
    RemoveChildren();
    DialogBase::CopyFrom(other);
    mName = other.mName;
    if (!mpOwner) return;
    DialogEditEach(other.mpOwner, other.mBranches, &DialogResource::GetResBranch, [&](const DialogBranch& source) {
        DialogBranch* copy = nullptr;
        mBranches.PushBack(mpOwner->AddResBranchCopy(source, &copy));
        copy->mParentUID = int32_t(mUID);
    });
}

DialogBranch* DialogDialog::AddBranch() {
    if (!mpOwner) return nullptr;
    std::vector<DialogBranch*> existing;
    for (int32_t id : mBranches)
        if (DialogBranch* b = mpOwner->GetResBranch(id)) existing.push_back(b);
    String name;
    DialogEditUniqueName(existing, String("branch "), name);
    const int32_t id = mpOwner->NextFreeBranchID();
    auto* branch = new DialogBranch(mpOwner);
    branch->mName = name;
    branch->mParentUID = int32_t(mUID);
    mpOwner->SetResBranch(id, branch);
    mBranches.PushBack(id);
    return branch;
}

int32_t DialogDialog::IndexOfBranch(const DialogBranch* branch) const {
    for (int32_t i = 0; mpOwner && branch && i < mBranches.mSize; ++i)
        if (mpOwner->GetResBranch(mBranches[i]) == branch) return i;
    return -1;
}

bool DialogDialog::MoveBranch(const DialogBranch* branch, bool up) {
    return DialogEditSwap(mBranches, IndexOfBranch(branch), up);
}

void DialogDialog::CollectLangResIDs(DArray<int32_t>& ids, bool excludeTexts, bool recurse) {
    if (recurse)
        DialogEditEach(mpOwner, mBranches, &DialogResource::GetResBranch,
                       [&](DialogBranch& b) { b.CollectLangResIDs(ids, excludeTexts, true); });
}

void DialogDialog::CountLangResIDs(DialogLangResCounts& counts, bool excludeTexts, bool recurse) {
    if (recurse)
        DialogEditEach(mpOwner, mBranches, &DialogResource::GetResBranch,
                       [&](DialogBranch& b) { b.CountLangResIDs(counts, excludeTexts, true); });
}

void DialogDialog::UpdateStyleGuides(PropertySet* props, int32_t value, bool checkResource) {
    DialogBase::UpdateStyleGuides(props, value, checkResource);
    DialogEditEach(mpOwner, mBranches, &DialogResource::GetResBranch,
                   [&](DialogBranch& b) { b.UpdateStyleGuides(props, value, false); });
}

void DialogDialog::CheckStyleGuides(const DialogStyleGuideMap& inherited) {
    const DialogStyleGuideMap effective = DialogEditEffectiveGuides(*this, inherited);
    DialogEditEach(mpOwner, mBranches, &DialogResource::GetResBranch, [&](DialogBranch& b) { b.CheckStyleGuides(effective); });
}

bool DialogDialog::HasValidUIDs() {
    bool valid = mUID != 0;
    DialogEditEach(mpOwner, mBranches, &DialogResource::GetResBranch, [&](DialogBranch& b) { valid = b.HasValidUIDs() && valid; });
    return valid;
}

bool DialogDialog::MoveChild(int32_t childID, bool up) {
    if (!HasBranchID(childID) || !mpOwner) return false;
    (void)MoveBranch(mpOwner->GetResBranch(childID), up);
    return true;
}

int32_t DialogDialog::GetID() const { return mpOwner ? mpOwner->GetResDialogID(this) : 0; }

void DialogDialog::CreateDefaultProps() { (void)DialogEditMakeDefaultProps("Default_Dialog_Dialog.prop"); }

DialogBranch::DialogBranch(DialogResource* owner) : DialogBase(owner) {
    mDialogElemType = eBranch;
    mPersistBGChore = DialogEditPrefTrue("Default Branch Background Chore Persist Across Jumps");
}

void DialogBranch::CopyFrom(const DialogBranch& other) {
    if (&other == this) return;
    RemoveChildren();
    DialogBase::CopyFrom(other);
    mName = other.mName;
    mEnterScript = other.mEnterScript;
    mExitScript = other.mExitScript;
    mPersistBGChore = other.mPersistBGChore;
    if (!mpOwner) return;
    for (auto [from, to] : {std::pair{&other.mEnterItems, &mEnterItems}, std::pair{&other.mExitItems, &mExitItems},
                            std::pair{&other.mItems, &mItems}}) {
        DArray<int32_t>* list = to; // clang before 16 cannot capture a structured binding
        DialogEditEach(other.mpOwner, *from, &DialogResource::GetResItem, [&](const DialogItem& source) {
            DialogItem* copy = nullptr;
            list->PushBack(mpOwner->AddResItemCopy(source, &copy));
            copy->mParentUID = int32_t(mUID);
        });
    }
}

bool DialogBranch::MoveItem(const DialogItem* item, bool up) {
    if (!mpOwner || !item) return false;
    for (DArray<int32_t>* list : {&mItems, &mEnterItems, &mExitItems}) {
        int32_t index = -1;
        for (int32_t i = 0; i < list->mSize && index < 0; ++i)
            if (mpOwner->GetResItem((*list)[i]) == item) index = i;
        if (DialogEditSwap(*list, index, up)) return true;
    }
    return false;
}

// Enter items, exit items, then the choice items.
#define DIALOG_EDIT_EACH_BRANCH_ITEM(branch, f)                                                  \
    for (const DArray<int32_t>* list : {&(branch).mEnterItems, &(branch).mExitItems, &(branch).mItems}) \
    DialogEditEach((branch).mpOwner, *list, &DialogResource::GetResItem, f)

void DialogBranch::CollectLangResIDs(DArray<int32_t>& ids, bool excludeTexts, bool recurse) {
    if (recurse) DIALOG_EDIT_EACH_BRANCH_ITEM(*this, [&](DialogItem& i) { i.CollectLangResIDs(ids, excludeTexts, true); });
}

void DialogBranch::CountLangResIDs(DialogLangResCounts& counts, bool excludeTexts, bool recurse) {
    if (recurse) DIALOG_EDIT_EACH_BRANCH_ITEM(*this, [&](DialogItem& i) { i.CountLangResIDs(counts, excludeTexts, true); });
}

void DialogBranch::UpdateStyleGuides(PropertySet* props, int32_t value, bool checkResource) {
    DialogBase::UpdateStyleGuides(props, value, checkResource);
    DIALOG_EDIT_EACH_BRANCH_ITEM(*this, [&](DialogItem& i) { i.UpdateStyleGuides(props, value, false); });
}

void DialogBranch::CheckStyleGuides(const DialogStyleGuideMap& inherited) {
    const DialogStyleGuideMap effective = DialogEditEffectiveGuides(*this, inherited);
    DIALOG_EDIT_EACH_BRANCH_ITEM(*this, [&](DialogItem& i) { i.CheckStyleGuides(effective); });
}

bool DialogBranch::HasValidUIDs() {
    bool valid = mUID != 0;
    DIALOG_EDIT_EACH_BRANCH_ITEM(*this, [&](DialogItem& i) { valid = i.HasValidUIDs() && valid; });
    return valid;
}

#undef DIALOG_EDIT_EACH_BRANCH_ITEM

bool DialogBranch::MoveChild(int32_t childID, bool up) {
    if (!HasItemID(childID) || !mpOwner) return false;
    (void)MoveItem(mpOwner->GetResItem(childID), up);
    return true;
}

int32_t DialogBranch::GetID() const { return mpOwner ? mpOwner->GetResBranchID(this) : 0; }

void DialogBranch::CreateDefaultProps() { (void)DialogEditMakeDefaultProps("Default_Dialog_Branch.prop"); }

// ---- items and exchanges ----

DialogItem::DialogItem(DialogResource* owner, const String& name) : DialogBase(owner), mName(name) {
    mDialogElemType = eItem;
    if (PropertySet* prefs = ResourcePreferences::Get())
        (void)prefs->GetKeyValue(Symbol("Default Item Playback Mode"), mPlaybackMode, true);
}

void DialogItem::CopyFrom(const DialogItem& other) {
    if (&other == this) return;
    RemoveChildren();
    DialogBase::CopyFrom(other);
    mName = other.mName;
    mDispTextProxy = other.mDispTextProxy;
    mPlaybackMode = other.mPlaybackMode;
    mEnterScript = other.mEnterScript;
    mExitScript = other.mExitScript;
    mExitTrigger = other.mExitTrigger;
    mBranchLink = other.mBranchLink;
    mbSpoken = other.mbSpoken;
    mbFallbackModeOn = other.mbFallbackModeOn;
    mFallbackInput = other.mFallbackInput;
    mbResetCurExchangeOnBranchReEntry = other.mbResetCurExchangeOnBranchReEntry;
    mbAllowAutoActing = other.mbAllowAutoActing;
    mbCutscene = other.mbCutscene;
    mhTexture = other.mhTexture;
    if (!mpOwner) return;
    DialogEditEach(other.mpOwner, other.mExchanges, &DialogResource::GetResExchange, [&](const DialogExchange& source) {
        DialogExchange* copy = nullptr;
        mExchanges.PushBack(mpOwner->AddResExchangeCopy(source, &copy));
        copy->mParentUID = int32_t(mUID);
    });
}

void DialogItem::CollectLangResIDs(DArray<int32_t>& ids, bool excludeTexts, bool recurse) {
    if (!excludeTexts) DialogEditAppendID(ids, mDispTextProxy);
    if (recurse)
        DialogEditEach(mpOwner, mExchanges, &DialogResource::GetResExchange,
                       [&](DialogExchange& x) { x.CollectLangResIDs(ids, excludeTexts, true); });
}

void DialogItem::CountLangResIDs(DialogLangResCounts& counts, bool excludeTexts, bool recurse) {
    if (!excludeTexts) DialogEditCountID(counts, mDispTextProxy);
    if (recurse)
        DialogEditEach(mpOwner, mExchanges, &DialogResource::GetResExchange,
                       [&](DialogExchange& x) { x.CountLangResIDs(counts, excludeTexts, true); });
}

void DialogItem::CheckStyleGuides(const DialogStyleGuideMap& inherited) {
    const DialogStyleGuideMap effective = DialogEditEffectiveGuides(*this, inherited);
    DialogEditEach(mpOwner, mExchanges, &DialogResource::GetResExchange, [&](DialogExchange& x) { x.CheckStyleGuides(effective); });
}

bool DialogItem::HasValidUIDs() {
    bool valid = mUID != 0;
    DialogEditEach(mpOwner, mExchanges, &DialogResource::GetResExchange,
                   [&](DialogExchange& x) { valid = x.HasValidUIDs() && valid; });
    return valid;
}

int32_t DialogItem::FindExchangeIndex(const DialogExchange* exchange) const {
    for (int32_t i = 0; mpOwner && exchange && i < mExchanges.mSize; ++i)
        if (mpOwner->GetResExchange(mExchanges[i]) == exchange) return i;
    return -1;
}

bool DialogItem::MoveExchange(const DialogExchange* exchange, bool up) {
    return DialogEditSwap(mExchanges, FindExchangeIndex(exchange), up);
}

bool DialogItem::MoveChild(int32_t childID, bool up) {
    if (!HasExchangeID(childID) || !mpOwner) return false;
    (void)MoveExchange(mpOwner->GetResExchange(childID), up);
    return true;
}

int32_t DialogItem::GetID() const { return mpOwner ? mpOwner->GetResItemID(this) : 0; }

void DialogItem::CreateDefaultProps() {
    PropertySet* set = DialogEditMakeDefaultProps("Default_Dialog_Item.prop");
    if (!set) return;
    set->SetKeyValue(Symbol("dlg visible"), true, true);
    set->SetKeyValue(Symbol("dlg current exchange index"), int32_t(0), true);
    set->SetKeyValue(Symbol("dlg visited"), false, true);
    set->SetKeyValue(Symbol("dlg used exchange IDs"), DCArray<MetaULong>(), true);
}

DialogExchange::DialogExchange(DialogResource* owner) : DialogBase(owner) { mDialogElemType = eExchange; }

void DialogExchange::CopyFrom(const DialogExchange& other) {
    if (&other == this) return;
    RemoveChildren();
    DialogBase::CopyFrom(other);
    mOwnID = mpOwner ? mpOwner->GetResExchangeID(this) : 0;
    mBranchLink = other.mBranchLink;
    mEnterScript = other.mEnterScript;
    mExitScript = other.mExitScript;
    mDispTextProxy = other.mDispTextProxy;
    mNotes = other.mNotes;
    mExitTrigger = other.mExitTrigger;
    mhChore = other.mhChore;
    for (const ExchangeElem& elem : other.mElems) {
        if (elem.mType == eElem_Note) {
            mElems.PushBack(elem);
            continue;
        }
        if (elem.mType != eElem_Line || !mpOwner || !other.mpOwner) continue;
        const DialogLine* source = other.mpOwner->GetResLine(elem.mID);
        if (!source) continue;
        DialogLine* copy = nullptr;
        mElems.PushBack({mpOwner->AddResLineCopy(*source, &copy), eElem_Line});
        copy->mParentUID = int32_t(mUID);
    }
}

void DialogExchange::CollectLangResIDs(DArray<int32_t>& ids, bool excludeTexts, bool recurse) {
    if (!excludeTexts) DialogEditAppendID(ids, mDispTextProxy);
    if (recurse) DialogEditEachLine(*this, [&](DialogLine& line) { line.CollectLangResIDs(ids, excludeTexts, true); });
}

void DialogExchange::CountLangResIDs(DialogLangResCounts& counts, bool excludeTexts, bool recurse) {
    if (!excludeTexts) DialogEditCountID(counts, mDispTextProxy);
    if (recurse) DialogEditEachLine(*this, [&](DialogLine& line) { line.CountLangResIDs(counts, excludeTexts, true); });
}

void DialogExchange::CheckStyleGuides(const DialogStyleGuideMap& inherited) {
    mStyleGuides.clear();
    MergeStyleGuides(inherited, mStyleGuides);
}

bool DialogExchange::HasValidUIDs() {
    bool valid = mUID != 0;
    DialogEditEachLine(*this, [&](DialogLine& line) { valid = line.HasValidUIDs() && valid; });
    return valid;
}

int32_t DialogExchange::GetID() const { return mpOwner ? mpOwner->GetResExchangeID(this) : 0; }

void DialogExchange::CreateDefaultProps() { (void)DialogEditMakeDefaultProps("Default_Dialog_Exchange.prop"); }

// ---- lines and texts ----

void DialogLine::CopyFrom(const DialogLine& other) {
    if (&other == this) return;
    DialogBase::CopyFrom(other);
    mLangResProxy = other.mLangResProxy;
}

void DialogLine::CollectLangResIDs(DArray<int32_t>& ids, bool, bool) { DialogEditAppendID(ids, mLangResProxy); }

void DialogLine::CountLangResIDs(DialogLangResCounts& counts, bool, bool) { DialogEditCountID(counts, mLangResProxy); }

int32_t DialogLine::GetID() const { return mpOwner ? mpOwner->GetResLineID(this) : 0; }

int32_t DialogLine::ReplaceLangResID(int32_t oldID, int32_t newID) {
    const int32_t held = mLangResProxy.mLangID;
    if (held == oldID) mLangResProxy.mLangID = newID;
    return held;
}

String DialogLine::GetReportRow(int32_t counter, int32_t width, const String& prefixFilter) {
    LanguageResource* resource = mLangResProxy.GetResource();
    if (!resource) return String();
    const String prefix = mLangResProxy.GetPrefix(true);
    if (!prefixFilter.empty() && (prefix.size() < prefixFilter.size() ||
                                  !String(prefix.substr(0, prefixFilter.size()).c_str()).IsEqualNoCase(prefixFilter)))
        return String();
    std::string number = std::to_string(counter);
    if (width > 0 && int32_t(number.size()) < width) number.insert(0, size_t(width) - number.size(), '0');
    String row = std::to_string(mLangResProxy.mLangID).c_str();
    row += "\t";
    row += mpOwner ? mpOwner->GetResourceName() : String();
    row += "\t" + prefix + "\t" + mLangResProxy.GetText(false) + "\t" + number.c_str() + "\t";
    row += resource->IsShared() ? "true" : "false";
    return row;
}

void DialogLine::CreateDefaultProps() { (void)DialogEditMakeDefaultProps("Default_Dialog_Line.prop"); }

void DialogText::CopyFrom(const DialogText& other) {
    if (&other == this) return;
    DialogBase::CopyFrom(other);
    mName = other.mName;
    mLangResProxy = other.mLangResProxy;
}

void DialogText::CollectLangResIDs(DArray<int32_t>& ids, bool excludeTexts, bool) {
    if (!excludeTexts) DialogEditAppendID(ids, mLangResProxy);
}

void DialogText::CountLangResIDs(DialogLangResCounts& counts, bool excludeTexts, bool) {
    if (!excludeTexts) DialogEditCountID(counts, mLangResProxy);
}

int32_t DialogText::GetID() const { return mpOwner ? mpOwner->GetResTextID(this) : 0; }

// ---- DialogResource: the registry side ----

int32_t DialogResource::CreateResDialog(DialogDialog** out) {
    const int32_t id = NextFreeDialogID();
    auto* dialog = new DialogDialog(this);
    Store(mResDialogs, id, dialog);
    if (out) *out = dialog;
    return id;
}

int32_t DialogResource::CreateResItem(DialogItem** out, const String& name) {
    const int32_t id = NextFreeItemID();
    auto* item = new DialogItem(this, name);
    Store(mResItems, id, item);
    if (out) *out = item;
    return id;
}

int32_t DialogResource::CreateResText(DialogText** out, const String& name) {
    const int32_t id = NextFreeTextID();
    auto* text = new DialogText(this, name);
    Store(mResTexts, id, text);
    if (out) *out = text;
    return id;
}

namespace {

// Stores a new element of this owner under the kind's next free id, then copies source in.
template <class T>
int32_t DialogEditAddCopy(DialogResource* owner, Map<int32_t, Ptr<T>>& map, int32_t id, const T& source, T** out) {
    auto* e = new T();
    e->mpOwner = owner;
    Ptr<T>& slot = map[id];
    delete slot.get();
    slot = e;
    e->CopyFrom(source);
    if (out) *out = e;
    return id;
}

} // namespace

int32_t DialogResource::AddResDialogCopy(const DialogDialog& source, DialogDialog** out) {
    return DialogEditAddCopy(this, mResDialogs, NextFreeDialogID(), source, out);
}
int32_t DialogResource::AddResBranchCopy(const DialogBranch& source, DialogBranch** out) {
    return DialogEditAddCopy(this, mResBranches, NextFreeBranchID(), source, out);
}
int32_t DialogResource::AddResItemCopy(const DialogItem& source, DialogItem** out) {
    return DialogEditAddCopy(this, mResItems, NextFreeItemID(), source, out);
}
int32_t DialogResource::AddResExchangeCopy(const DialogExchange& source, DialogExchange** out) {
    return DialogEditAddCopy(this, mResExchanges, NextFreeExchangeID(), source, out);
}
int32_t DialogResource::AddResLineCopy(const DialogLine& source, DialogLine** out) {
    return DialogEditAddCopy(this, mResLines, NextFreeLineID(), source, out);
}
int32_t DialogResource::AddResTextCopy(const DialogText& source, DialogText** out) {
    return DialogEditAddCopy(this, mResTexts, NextFreeTextID(), source, out);
}

template <class T>
bool DialogResource::MoveListed(const Map<int32_t, Ptr<T>>& map, DArray<int32_t>& list, const T* e, bool up) {
    const int32_t id = IDOf(map, e);
    if (id == 0) return false;
    for (int32_t i = 0; i < list.mSize; ++i)
        if (list[i] == id) return DialogEditSwap(list, i, up);
    return false;
}

bool DialogResource::MoveTopLevelElement(uint32_t uid, bool up) {
    if (DialogDialog* dialog = FindResDialogByUID(uid)) return MoveResDialog(dialog, up);
    if (DialogItem* item = FindResItemByUID(uid)) return MoveSoloItem(item, up);
    if (DialogText* text = FindResTextByUID(uid)) return MoveResText(text, up);
    return false;
}

void DialogResource::MakeUniqueDialogName(const std::vector<DialogDialog*>& list, const String& base, String& out) {
    DialogEditUniqueName(list, base, out);
}
void DialogResource::MakeUniqueItemName(const std::vector<DialogItem*>& list, const String& base, String& out) {
    DialogEditUniqueName(list, base, out);
}
void DialogResource::MakeUniqueTextName(const std::vector<DialogText*>& list, const String& base, String& out) {
    DialogEditUniqueName(list, base, out);
}

template <class T> void DialogResource::CountIn(const Map<int32_t, Ptr<T>>& map, DialogLangResCounts& counts) {
    for (const auto& entry : map)
        if (T* e = entry.second.get()) e->CountLangResIDs(counts, false, false);
}

template <class T>
void DialogResource::CollectIn(const Map<int32_t, Ptr<T>>& map, DArray<int32_t>& ids, bool excludeTexts, bool recurse) {
    DArray<int32_t> gathered;
    for (const auto& entry : map)
        if (T* e = entry.second.get()) e->CollectLangResIDs(gathered, excludeTexts, recurse);
    for (int32_t id : gathered)
        if (!DialogEditListed(ids, id)) ids.PushBack(id);
}

bool DialogResource::MoveResDialog(const DialogDialog* e, bool up) { return MoveListed(mResDialogs, mDialogs, e, up); }
bool DialogResource::MoveSoloItem(const DialogItem* e, bool up) { return MoveListed(mResItems, mSoloItems, e, up); }
bool DialogResource::MoveResText(const DialogText* e, bool up) { return MoveListed(mResTexts, mTexts, e, up); }
void DialogResource::CountLangResIDsOfDialogs(DialogLangResCounts& c) { CountIn(mResDialogs, c); }
void DialogResource::CountLangResIDsOfBranches(DialogLangResCounts& c) { CountIn(mResBranches, c); }
void DialogResource::CountLangResIDsOfItems(DialogLangResCounts& c) { CountIn(mResItems, c); }
void DialogResource::CountLangResIDsOfExchanges(DialogLangResCounts& c) { CountIn(mResExchanges, c); }
void DialogResource::CountLangResIDsOfLines(DialogLangResCounts& c) { CountIn(mResLines, c); }
void DialogResource::CountLangResIDsOfTexts(DialogLangResCounts& c) { CountIn(mResTexts, c); }
void DialogResource::CollectLangResIDsOfDialogs(DArray<int32_t>& ids, bool ex, bool rec) { CollectIn(mResDialogs, ids, ex, rec); }
void DialogResource::CollectLangResIDsOfBranches(DArray<int32_t>& ids, bool ex, bool rec) { CollectIn(mResBranches, ids, ex, rec); }
void DialogResource::CollectLangResIDsOfItems(DArray<int32_t>& ids, bool ex, bool rec) { CollectIn(mResItems, ids, ex, rec); }
void DialogResource::CollectLangResIDsOfExchanges(DArray<int32_t>& ids, bool ex, bool rec) { CollectIn(mResExchanges, ids, ex, rec); }
void DialogResource::CollectLangResIDsOfLines(DArray<int32_t>& ids, bool ex, bool rec) { CollectIn(mResLines, ids, ex, rec); }
void DialogResource::CollectLangResIDsOfTexts(DArray<int32_t>& ids, bool ex, bool rec) { CollectIn(mResTexts, ids, ex, rec); }

// ---- DialogResource: editing ----

DialogDialog* DialogResource::AddNewDialog() {
    String name;
    MakeUniqueDialogName(DialogEditGather(*this, mDialogs, &DialogResource::GetResDialog), "dialog ", name);
    DialogDialog* dialog = nullptr;
    mDialogs.PushBack(CreateResDialog(&dialog));
    dialog->mName = name;
    return dialog;
}

DialogItem* DialogResource::AddNewSoloItem() {
    String name;
    MakeUniqueItemName(DialogEditGather(*this, mSoloItems, &DialogResource::GetResItem), "item ", name);
    DialogItem* item = nullptr;
    mSoloItems.PushBack(CreateResItem(&item, name));
    return item;
}

DialogText* DialogResource::AddNewText() {
    String name;
    MakeUniqueTextName(DialogEditGather(*this, mTexts, &DialogResource::GetResText), "text ", name);
    DialogText* text = nullptr;
    mTexts.PushBack(CreateResText(&text, name));
    return text;
}

namespace {

// The source's name, or that name followed by 1, 2, ... while taken answers true.
template <class F> String DialogEditFreeCopyName(const String& source, F taken) {
    String name = source;
    for (int32_t n = 1; taken(name); ++n) name = source + std::to_string(n).c_str();
    return name;
}

} // namespace

DialogDialog* DialogResource::AddDialogCopy(const DialogDialog& source) {
    const String name = DialogEditFreeCopyName(source.mName, [&](const String& n) { return FindDialog(n) != nullptr; });
    DialogDialog* copy = nullptr;
    mDialogs.PushBack(AddResDialogCopy(source, &copy));
    copy->mName = name;
    return copy;
}

DialogItem* DialogResource::AddSoloItemCopy(const DialogItem& source) {
    const bool postfix = DialogEditPrefTrue("Dialog - Postfix Solo Items");
    const String name = DialogEditFreeCopyName(
        source.mName, [&](const String& n) { return postfix && FindSoloItem(n, false) != nullptr; });
    DialogItem* copy = nullptr;
    mSoloItems.PushBack(AddResItemCopy(source, &copy));
    copy->mName = name;
    return copy;
}

DialogText* DialogResource::AddTextCopy(const DialogText& source) {
    const bool postfix = DialogEditPrefTrue("Dialog - Postfix Text Items");
    const String name =
        DialogEditFreeCopyName(source.mName, [&](const String& n) { return postfix && FindText(n) != nullptr; });
    DialogText* copy = nullptr;
    mTexts.PushBack(AddResTextCopy(source, &copy));
    copy->mName = name;
    return copy;
}

void DialogResource::RemoveDialogByName(const String& name) {
    if (DialogDialog* dialog = FindDialog(name)) RemoveResDialog(GetResDialogID(dialog));
}

void DialogResource::RemoveDialogByUID(uint32_t uid) {
    if (DialogDialog* dialog = FindResDialogByUID(uid)) RemoveResDialog(GetResDialogID(dialog));
}

void DialogResource::RemoveSoloItemByName(const String& name) {
    if (DialogItem* item = FindSoloItem(name, false)) RemoveResItem(GetResItemID(item));
}

void DialogResource::RemoveItemByUID(uint32_t uid) {
    if (DialogItem* item = FindResItemByUID(uid)) RemoveResItem(GetResItemID(item));
}

void DialogResource::RemoveTextByName(const String& name) {
    if (DialogText* text = FindText(name)) RemoveResText(GetResTextID(text));
}

void DialogResource::DeleteAllElements() {
    DeleteAllResDialogs();
    DeleteAllResBranches();
    DeleteAllResItems();
    DeleteAllResExchanges();
    DeleteAllResLines();
    DeleteAllResTexts();
}

void DialogResource::CountAllLangResIDs(DialogLangResCounts& counts) {
    CountLangResIDsOfDialogs(counts);
    CountLangResIDsOfBranches(counts);
    CountLangResIDsOfItems(counts);
    CountLangResIDsOfExchanges(counts);
    CountLangResIDsOfLines(counts);
    CountLangResIDsOfTexts(counts);
}

void DialogResource::CollectAllLangResIDs(DArray<int32_t>& ids, bool excludeTexts) {
    DialogEditCollectAll(*this, ids, excludeTexts);
}

int32_t DialogResource::CountLangResUses(int32_t langID) {
    // One table per kind, as each kind's count is asked on its own.
    int32_t total = 0;
    auto uses = [&](auto& map) {
        DialogLangResCounts counts(11);
        counts.max_load_factor(1.0f);
        CountIn(map, counts);
        auto it = counts.find(langID);
        total += it == counts.end() ? 0 : it->second;
    };
    uses(mResDialogs);
    uses(mResBranches);
    uses(mResItems);
    uses(mResExchanges);
    uses(mResLines);
    uses(mResTexts);
    return total;
}

int32_t DialogResource::ReplaceLangResID(int32_t from, int32_t to) {
    (void)DialogEditReplaceIn(mResDialogs, from, to);
    (void)DialogEditReplaceIn(mResBranches, from, to);
    (void)DialogEditReplaceIn(mResItems, from, to);
    (void)DialogEditReplaceIn(mResExchanges, from, to);
    (void)DialogEditReplaceIn(mResLines, from, to);
    return DialogEditReplaceIn(mResTexts, from, to);
}

void DialogResource::RefreshLangResProxies() {
    DialogEditRefreshIn(mResDialogs);
    DialogEditRefreshIn(mResBranches);
    DialogEditRefreshIn(mResItems);
    DialogEditRefreshIn(mResExchanges);
    DialogEditRefreshIn(mResLines);
}

void DialogResource::MarkLangResourcesShared() {
    DArray<int32_t> ids;
    DialogEditCollectAll(*this, ids, false);
    Handle<LanguageDatabase> current = GetCurrentLanguageDatabase();
    LanguageDatabase* db = current.GetObject();
    if (!db) return;
    for (int32_t id : ids) {
        if (LanguageResource* resource = db->FindResource(id)) {
            resource->mShared = true;
            resource->mFlags.Set(0x1);
        }
    }
}

DialogDialog* DialogResource::FindResDialogByTaskID(uint32_t taskID) const {
    for (const auto& entry : mResDialogs)
        if (DialogDialog* e = entry.second.get(); e && e->mTaskID == taskID) return e;
    return nullptr;
}

DialogItem* DialogResource::FindResItemByTaskID(uint32_t taskID) const {
    for (const auto& entry : mResItems)
        if (DialogItem* e = entry.second.get(); e && e->mTaskID == taskID) return e;
    return nullptr;
}

int32_t DialogResource::NextChoreID() {
    miNextChoreID = miNextChoreID == INT32_MAX ? 1 : miNextChoreID + 1;
    return miNextChoreID;
}

void DialogResource::CheckStyleGuides() {
    const DialogStyleGuideMap none;
    for (DialogDialog* dialog : DialogEditGather(*this, mDialogs, &DialogResource::GetResDialog)) dialog->CheckStyleGuides(none);
    for (DialogItem* item : DialogEditGather(*this, mSoloItems, &DialogResource::GetResItem)) item->CheckStyleGuides(none);
}

void DialogResource::UpdateStyleGuides(PropertySet* props, int32_t value) {
    CheckStyleGuides();
    for (DialogDialog* dialog : DialogEditGather(*this, mDialogs, &DialogResource::GetResDialog))
        dialog->UpdateStyleGuides(props, value, false);
    for (DialogItem* item : DialogEditGather(*this, mSoloItems, &DialogResource::GetResItem))
        item->UpdateStyleGuides(props, value, false);
}

void DialogResource::CollectObjectsOfTypeDeep(MetaCollectObjectsArgs& request) {
    (void)Meta::PerformOperation(this, ::GetMetaClassDescription<DialogResource>(), nullptr,
                                 ::MetaOperation_CollectObjectsOfType, &request);
    auto each = [&](auto& map) {
        DialogEditEachElement(map, [&](DialogBase& e) {
            (void)Meta::PerformOperation(e.GetObjectPtr(), e.GetMetaClassDescription(), nullptr,
                                         ::MetaOperation_CollectObjectsOfType, &request);
        });
    };
    each(mResDialogs);
    each(mResBranches);
    each(mResItems);
    each(mResExchanges);
    each(mResLines);
    each(mResTexts);
}

void DialogResource::CollectLineReportRows(DCArray<String>& rows, const String& prefixFilter) {
    int32_t counter = 10;
    auto report = [&](DialogItem& item) {
        DialogEditEach(this, item.mExchanges, &DialogResource::GetResExchange, [&](DialogExchange& x) {
            DialogEditEachLine(x, [&](DialogLine& line) {
                String row = line.GetReportRow(counter, 6, prefixFilter);
                if (row.empty()) return;
                rows.PushBack(row);
                counter += 10;
            });
        });
    };
    for (DialogDialog* dialog : DialogEditGather(*this, mDialogs, &DialogResource::GetResDialog))
        DialogEditEach(this, dialog->mBranches, &DialogResource::GetResBranch, [&](DialogBranch& b) {
            for (const DArray<int32_t>* list : {&b.mEnterItems, &b.mItems, &b.mExitItems})
                DialogEditEach(this, *list, &DialogResource::GetResItem, report);
        });
    DialogEditEach(this, mSoloItems, &DialogResource::GetResItem, report);
}

// ---- scans and settings ----

void DialogResourceScanLangResIDs(DArray<int32_t>& ids, bool excludeTexts) {
    DialogEditScan([&](DialogResource& r, const Symbol&) { DialogEditCollectAll(r, ids, excludeTexts); });
}

void DialogResourceScanLangResCounts(DialogLangResCounts& counts) {
    DialogEditScan([&](DialogResource& r, const Symbol&) { r.CountAllLangResIDs(counts); });
}

void DialogResourceScanLangResIDsByResource(Map<String, DArray<int32_t>>& byResource, bool excludeTexts) {
    DialogEditScan([&](DialogResource& r, const Symbol& name) {
        DialogEditCollectAll(r, byResource[name.DisplayText()], excludeTexts);
    });
}

bool RegisterToolDialogDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    defaults.SetKeyValue(Symbol("Default Item Playback Mode"), DialogItem::EnumPlaybackMode(), true);
    defaults.SetKeyValue(Symbol("Default Branch Background Chore Persist Across Jumps"), true, true);
    defaults.SetKeyValue(Symbol("Dialog - Postfix Solo Items"), true, true);
    defaults.SetKeyValue(Symbol("Dialog - Postfix Text Items"), true, true);
    defaults.SetKeyValue(Symbol("Cut/Paste Between Editors Warning On"), true, true);
    defaults.SetKeyValue(Symbol("Suppress post-localization edit warning"), false, true);
    return MergeDefaultsIntoPropertyResource(location, "tool_dialog.prop", defaults);
}

void RegisterDialogDefaultProps() {
    DialogDialog::CreateDefaultProps();
    DialogBranch::CreateDefaultProps();
    DialogItem::CreateDefaultProps();
    DialogExchange::CreateDefaultProps();
    DialogLine::CreateDefaultProps();
}

// ---- list editing of the containers ----

namespace {

// Takes the id at index out of list, keeping the order of the rest.
void DialogEditTakeAt(DArray<int32_t>& list, int32_t index) {
    for (int32_t j = index; j + 1 < list.mSize; ++j) list[j] = list[j + 1];
    --list.mSize;
}

template <class T>
int32_t DialogEditIndexOf(const DialogResource* owner, const DArray<int32_t>& list, const T* e,
                          T* (DialogResource::*get)(int32_t) const) {
    for (int32_t i = 0; owner && e && i < list.mSize; ++i)
        if ((owner->*get)(list[i]) == e) return i;
    return -1;
}

} // namespace

DialogBranch* DialogDialog::AddBranchCopy(const DialogBranch& source) {
    if (!mpOwner) return nullptr;
    const String name = DialogEditFreeCopyName(source.mName, [&](const String& n) { return FindBranch(n) != nullptr; });
    DialogBranch* copy = nullptr;
    mBranches.PushBack(mpOwner->AddResBranchCopy(source, &copy));
    copy->mName = name;
    copy->mParentUID = int32_t(mUID);
    return copy;
}

bool DialogDialog::RemoveBranchAt(int32_t index) {
    if (!mpOwner || index < 0 || index >= mBranches.mSize) return false;
    const int32_t id = mBranches[index];
    DialogEditTakeAt(mBranches, index);
    mpOwner->RemoveResBranch(id);
    return true;
}

bool DialogDialog::RemoveBranch(const DialogBranch* branch) { return RemoveBranchAt(IndexOfBranch(branch)); }

bool DialogDialog::RemoveLastBranch() { return RemoveBranchAt(mBranches.mSize - 1); }

DArray<int32_t>* DialogBranch::GetItemList(int32_t kind) {
    switch (kind) {
    case eList_Enter: return &mEnterItems;
    case eList_Exit: return &mExitItems;
    case eList_Items: return &mItems;
    default: return nullptr;
    }
}

DialogItem* DialogBranch::AddNewItem(int32_t kind) {
    DArray<int32_t>* list = GetItemList(kind);
    if (!list || !mpOwner) return nullptr;
    String name;
    DialogEditUniqueName(DialogEditGather(*mpOwner, *list, &DialogResource::GetResItem),
                         String(kind == eList_Enter ? "Enter " : kind == eList_Exit ? "Exit " : "item "), name);
    DialogItem* item = nullptr;
    list->PushBack(mpOwner->CreateResItem(&item, name));
    item->mParentUID = int32_t(mUID);
    return item;
}

DialogItem* DialogBranch::AddItemCopy(const DialogItem& source, int32_t kind) {
    DArray<int32_t>* list = GetItemList(kind);
    if (!list || !mpOwner) return nullptr;
    auto taken = [&](const String& n) {
        for (int32_t k : {eList_Enter, eList_Exit, eList_Items})
            if (FindItemInList(k, n)) return true;
        return false;
    };
    const String name = DialogEditFreeCopyName(source.mName, taken);
    DialogItem* copy = nullptr;
    list->PushBack(mpOwner->AddResItemCopy(source, &copy));
    copy->mName = name;
    copy->mParentUID = int32_t(mUID);
    return copy;
}

int32_t DialogBranch::GetItemListKind(const DialogItem* item) const {
    if (DialogEditIndexOf(mpOwner, mEnterItems, item, &DialogResource::GetResItem) >= 0) return eList_Enter;
    if (DialogEditIndexOf(mpOwner, mExitItems, item, &DialogResource::GetResItem) >= 0) return eList_Exit;
    return eList_Items;
}

DialogItem* DialogBranch::FindItemInList(int32_t kind, const String& name) {
    DArray<int32_t>* list = GetItemList(kind);
    if (!list || !mpOwner) return nullptr;
    for (DialogItem* item : DialogEditGather(*mpOwner, *list, &DialogResource::GetResItem))
        if (item->mName.IsEqualNoCase(name)) return item;
    return nullptr;
}

DialogItem* DialogBranch::GetItemInList(int32_t kind, int32_t index) {
    DArray<int32_t>* list = GetItemList(kind);
    if (!list || !mpOwner || index < 0 || index >= list->mSize) return nullptr;
    return mpOwner->GetResItem((*list)[index]);
}

bool DialogBranch::RemoveItemAt(int32_t kind, int32_t index) {
    DArray<int32_t>* list = GetItemList(kind);
    if (!list || !mpOwner || index < 0 || index >= list->mSize) return false;
    const int32_t id = (*list)[index];
    DialogEditTakeAt(*list, index);
    mpOwner->RemoveResItem(id);
    return true;
}

bool DialogBranch::RemoveItem(const DialogItem* item) {
    for (int32_t kind : {eList_Items, eList_Enter, eList_Exit})
        if (int32_t i = DialogEditIndexOf(mpOwner, *GetItemList(kind), item, &DialogResource::GetResItem); i >= 0)
            return RemoveItemAt(kind, i);
    return false;
}

bool DialogBranch::RemoveLastItem(int32_t kind) {
    DArray<int32_t>* list = GetItemList(kind);
    return list && RemoveItemAt(kind, list->mSize - 1);
}

DialogExchange* DialogItem::AddNewExchange() {
    if (!mpOwner) return nullptr;
    const int32_t id = mpOwner->NextFreeExchangeID();
    auto* exchange = new DialogExchange(mpOwner);
    mpOwner->SetResExchange(id, exchange);
    exchange->mParentUID = int32_t(mUID);
    mExchanges.PushBack(id);
    return exchange;
}

DialogExchange* DialogItem::AddExchangeCopy(const DialogExchange& source) {
    if (!mpOwner) return nullptr;
    DialogExchange* copy = nullptr;
    mExchanges.PushBack(mpOwner->AddResExchangeCopy(source, &copy));
    copy->mParentUID = int32_t(mUID);
    return copy;
}

bool DialogItem::RemoveExchangeAt(int32_t index) {
    if (!mpOwner || index < 0 || index >= mExchanges.mSize) return false;
    const int32_t id = mExchanges[index];
    DialogEditTakeAt(mExchanges, index);
    mpOwner->RemoveResExchange(id);
    return true;
}

bool DialogItem::RemoveExchange(const DialogExchange* exchange) { return RemoveExchangeAt(FindExchangeIndex(exchange)); }

bool DialogItem::RemoveLastExchange() { return RemoveExchangeAt(mExchanges.mSize - 1); }

DialogLine* DialogExchange::AddNewLine() {
    if (!mpOwner) return nullptr;
    const int32_t id = mpOwner->NextFreeLineID();
    auto* line = new DialogLine(mpOwner);
    mpOwner->SetResLine(id, line);
    line->mParentUID = int32_t(mUID);
    mElems.PushBack({id, eElem_Line});
    return line;
}

DialogLine* DialogExchange::AddLineCopy(const DialogLine& source) {
    if (!mpOwner) return nullptr;
    DialogLine* copy = nullptr;
    mElems.PushBack({mpOwner->AddResLineCopy(source, &copy), eElem_Line});
    copy->mParentUID = int32_t(mUID);
    return copy;
}

bool DialogExchange::RemoveLineAt(int32_t index) {
    if (!mpOwner || index < 0) return false;
    for (int32_t i = 0; i < mElems.mSize; ++i) {
        if (mElems[i].mType != eElem_Line || index-- != 0) continue;
        const int32_t id = mElems[i].mID;
        for (int32_t j = i; j + 1 < mElems.mSize; ++j) mElems[j] = mElems[j + 1];
        --mElems.mSize;
        mpOwner->RemoveResLine(id);
        return true;
    }
    return false;
}

bool DialogExchange::RemoveLastLine() { return RemoveLineAt(GetNumLines() - 1); }

int32_t DialogExchange::AddNote() {
    const int32_t id = mNotes.AddNote();
    mElems.PushBack({id, eElem_Note});
    return id;
}

bool DialogExchange::RemoveLastNote() {
    for (int32_t i = mElems.mSize - 1; i >= 0; --i) {
        if (mElems[i].mType != eElem_Note) continue;
        const int32_t id = mElems[i].mID;
        for (int32_t j = i; j + 1 < mElems.mSize; ++j) mElems[j] = mElems[j + 1];
        --mElems.mSize;
        (void)mNotes.RemoveNote(id);
        return true;
    }
    return false;
}

void DialogExchange::AppendElementsOf(const DialogExchange& other) {
    if (&other == this) return;
    for (const ExchangeElem& elem : other.mElems) {
        if (elem.mType == eElem_Line) {
            if (const DialogLine* line = other.mpOwner ? other.mpOwner->GetResLine(elem.mID) : nullptr) AddLineCopy(*line);
        } else if (elem.mType == eElem_Note) {
            if (const Note* note = other.mNotes.GetNote(elem.mID)) {
                Note* copy = nullptr;
                const int32_t id = mNotes.AddNote(&copy);
                if (copy) *copy = *note;
                mElems.PushBack({id, eElem_Note});
            }
        }
    }
}
