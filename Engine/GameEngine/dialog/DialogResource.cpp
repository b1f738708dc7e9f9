// The older dialog resource: its element kinds, stored form, removal, sweep and load fix-ups.
#include "dialog/DialogResource.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "dialog/DialogItemInstance.h"
#include "dialog/ToolDatabase.h"
#include "meta/ContainerMeta.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "resource/ObjCacheMgr.h"

namespace {

// Whether the stream itself gave out (read past its data, a bad block).
bool DialogStreamFailed(MetaStreamInterface* s) {
    auto* meta = dynamic_cast<MetaStream*>(s);
    return meta && meta->HasFailed();
}

// The default member walk, answering done whatever it answered.
int DialogElementSerialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    (void)Meta::MetaOperation_Serialize(obj, desc, m, arg);
    return eMetaOp_Succeed;
}

int DialogAnswerDone(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

void DialogNoObject(void*) {}

// Takes every occurrence of id out of list, keeping the order of the rest.
void DialogRemoveID(DArray<int32_t>& list, int32_t id) {
    int32_t kept = 0;
    for (int32_t i = 0; i < list.mSize; ++i)
        if (list[i] != id) list[kept++] = list[i];
    list.mSize = kept;
}

bool DialogHasID(const DArray<int32_t>& list, int32_t id) {
    for (int32_t v : list)
        if (v == id) return true;
    return false;
}

int32_t DialogPopLast(DArray<int32_t>& list) { return list[--list.mSize]; }

// The record the object cache holds under name, without making one; null when none.
HandleObjectInfo* DialogCachedRecord(const String& name) {
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!cache || name.empty()) return nullptr;
    const ResourceAddress address{Symbol(name)};
    HandleObjectInfo* record = cache->FindRecord(address);
    return record != cache->GetEmptyRecord() ? record : nullptr;
}

Handle<PropertySet> DialogDefaultProps(const char* name) { return Handle<PropertySet>(DialogCachedRecord(name)); }

// Operation 28 on each child listed in ids (missing ones skipped), through the child
// kind's description.
template <class T>
void DialogCollectFrom(DialogResource* owner, const DArray<int32_t>& ids, T* (DialogResource::*get)(int32_t) const,
                       void* arg) {
    if (!owner) return;
    for (int32_t id : ids)
        if (T* child = (owner->*get)(id))
            (void)Meta::PerformOperation(child, ::GetMetaClassDescription<T>(), nullptr,
                                         ::MetaOperation_CollectObjectsOfType, arg);
}

// The members by the default walk; true when the request also asks for the children.
bool DialogCollectMembers(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    if (!obj || !arg) return false;
    (void)Meta::CollectObjectsOfTypeDefault(obj, desc, m, arg);
    return (static_cast<MetaCollectObjectsArgs*>(arg)->mFlags & DialogBase::eCollect_Children) != 0;
}

template <class T>
T* DialogFindNamed(const DialogResource& r, const DArray<int32_t>& ids, T* (DialogResource::*get)(int32_t) const,
                   const String& name, bool visibleOnly = false) {
    for (int32_t id : ids) {
        T* e = (r.*get)(id);
        if (e && e->mName.IsEqualNoCase(name) && (!visibleOnly || e->IsVisible())) return e;
    }
    return nullptr;
}

template <class T>
T* DialogChildAt(const DialogResource* owner, const DArray<int32_t>& ids, int32_t index,
                 T* (DialogResource::*get)(int32_t) const) {
    if (!owner || index < 0 || index >= ids.mSize) return nullptr;
    return (owner->*get)(ids[index]);
}

DialogItem::VisibilityHook gDialogItemVisibilityHook = nullptr;

void DialogLinkItems(DialogResource* owner, const DArray<int32_t>& ids, uint32_t parentUID) {
    for (int32_t id : ids) {
        if (DialogItem* item = owner->GetResItem(id)) {
            item->mParentUID = int32_t(parentUID);
            item->LinkChildren();
        }
    }
}

} // namespace

// ---- DialogBase ----

DialogBase::~DialogBase() {
    delete mpStyleGuides;
    ClearRule();
}

const String& DialogBase::GetName(bool) {
    static const String sEmpty;
    return sEmpty;
}

Rule* DialogBase::GetRule() {
    if (!mpRule) {
        mpRule = new Rule(); // bound to the game-logic set by its constructor
        mpRule->mFlags.Set(0x4);
        mFlags.Set(eFlag_HasRule);
    }
    return mpRule;
}

void DialogBase::ClearRule() {
    delete std::exchange(mpRule, nullptr);
    mFlags.Clear(eFlag_HasRule);
}

void DialogBase::UpdateRuleName() {
    Rule* rule = GetRule();
    String name;
    if (!rule->IsEmpty()) name = (mpOwner ? mpOwner->GetResourceName() : String()) + ":" + GetName(true);
    rule->mName = name;
}

DialogBase* DialogBase::GetParent() const { return mpOwner ? mpOwner->GetElement(uint32_t(mParentUID)) : nullptr; }

Handle<Chore> DialogBase::GetBackgroundChore(bool inherit) const {
    if (!mhBackgroundChore.IsEmpty() && mhBackgroundChore.GetObject()) return mhBackgroundChore;
    if (inherit && mpOwner && mParentUID != 0)
        if (DialogBase* parent = GetParent()) return parent->GetBackgroundChore(false);
    return Handle<Chore>();
}

Handle<DialogResource> DialogBase::GetResourceHandle() const {
    return Handle<DialogResource>(mpOwner ? DialogCachedRecord(mpOwner->GetResourceName()) : nullptr);
}

bool DialogBase::IsDependentVisBranchVisible() const {
    if (mDependentVisBranch.empty()) return true;
    DialogResource* resource = GetResourceHandle().GetObject();
    if (!resource) return false;
    DialogBranch* branch = nullptr;
    for (auto& entry : resource->GetResBranches()) {
        if (DialogBranch* b = entry.second.get(); b && b->mName.IsEqualNoCase(mDependentVisBranch)) {
            branch = b;
            break;
        }
    }
    if (!branch) return false;
    // An element met again while its own visibility is being decided (a branch that lists
    // it, or items naming each other's branches) counts as not visible.
    static std::vector<const DialogBase*> sDeciding;
    if (std::find(sDeciding.begin(), sDeciding.end(), this) != sDeciding.end()) return false;
    sDeciding.push_back(this);
    bool visible = false;
    // Enter and exit items do not count.
    for (int32_t id : branch->mItems) {
        DialogItem* item = resource->GetResItem(id);
        if (item && item->IsVisible() && !item->mbFallbackModeOn) {
            visible = true;
            break;
        }
    }
    sDeciding.pop_back();
    return visible;
}

void DialogBase::CopyFrom(const DialogBase& other) {
    if (!mpOwner) mpOwner = other.mpOwner;
    mDialogElemType = other.mDialogElemType;
    if (other.mpRule) *GetRule() = *other.mpRule;
    mhBackgroundChore = other.mhBackgroundChore;
    mDependentVisBranch = other.mDependentVisBranch;
}

void DialogBase::SetOwnStyleGuides(DCArray<StyleGuideRef>* list) {
    if (list != mpStyleGuides) delete mpStyleGuides;
    mpStyleGuides = list;
}

int DialogBase::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    auto* e = static_cast<DialogBase*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!e || !s) return eMetaOp_Fail;
    // An empty rule is never stored.
    if (e->mFlags.Test(eFlag_HasRule) && (!e->mpRule || e->mpRule->IsEmpty())) e->ClearRule();
    if (s->IsWrite()) e->mbHasStyleGuides = e->mpStyleGuides != nullptr;
    (void)Meta::MetaOperation_Serialize(obj, desc, m, arg);
    if (e->mFlags.Test(eFlag_HasRule)) {
        Rule* rule = e->GetRule();
        (void)Meta::PerformOperation(rule, ::GetMetaClassDescription<Rule>(), nullptr, ::MetaOperation_Serialize, s);
    }
    if (e->mbHasStyleGuides) {
        if (!s->IsWrite()) e->SetOwnStyleGuides(new DCArray<StyleGuideRef>());
        if (e->mpStyleGuides)
            (void)Meta::PerformOperation(e->mpStyleGuides, ::GetMetaClassDescription<DCArray<StyleGuideRef>>(), nullptr,
                                         ::MetaOperation_Serialize, s);
    }
    if (!s->IsWrite() && (e->mUID == 0 || e->mUID == 0xFFFFFFFFu) && !IsSqlLocalDatabaseOnly())
        s->SetStreamFlags(s->GetStreamFlags() | MetaStreamInterface::eStreamFlag_Corrected);
    return eMetaOp_Succeed;
}

MetaClassDescription* DialogBase::GetMetaClassDescription() const { return ::GetMetaClassDescription<DialogBase>(); }

void DialogBase::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, DialogBase, mDialogElemType, MemberFlag_EnumIntValue);
    GE_META_MEMBER_AS(d, DialogBase, mUID, MetaULong, 0);
    GE_META_MEMBER(d, DialogBase, mhBackgroundChore, 0);
    GE_META_MEMBER(d, DialogBase, mbHasStyleGuides, 0);
    GE_META_MEMBER(d, DialogBase, mDependentVisBranch, 0);
    GE_META_MEMBER(d, DialogBase, mDescriptiveName, 0);
    GE_META_MEMBER(d, DialogBase, mFlags, 0);
    GE_META_MEMBER_AS(d, DialogBase, mTaskID, MetaULong, 0);
    d.InstallOperation(::MetaOperation_Serialize, &DialogBase::MetaOperation_Serialize);
    // The base makes and frees nothing; its kinds do.
    d.mLifecycle.mpNew = nullptr;
    d.mLifecycle.mpDelete = &DialogNoObject;
    d.mLifecycle.mpDestroy = &DialogNoObject;
}

// ---- the six kinds ----

void DialogDialog::RemoveChildren() {
    while (mBranches.mSize > 0) {
        int32_t id = DialogPopLast(mBranches);
        if (mpOwner) mpOwner->RemoveResBranch(id);
    }
}

void DialogDialog::LinkChildren() {
    if (!mpOwner) return;
    for (int32_t id : mBranches) {
        if (DialogBranch* branch = mpOwner->GetResBranch(id)) {
            branch->mParentUID = int32_t(mUID);
            branch->LinkChildren();
        }
    }
}

bool DialogDialog::HasBranchID(int32_t id) const { return DialogHasID(mBranches, id); }

DialogBranch* DialogDialog::GetBranch(int32_t index) const {
    return DialogChildAt(mpOwner, mBranches, index, &DialogResource::GetResBranch);
}

DialogBranch* DialogDialog::FindBranch(const String& name) const {
    return mpOwner ? DialogFindNamed(*mpOwner, mBranches, &DialogResource::GetResBranch, name) : nullptr;
}

Handle<PropertySet> DialogDialog::GetDefaultProps() { return DialogDefaultProps("Default_Dialog_Dialog.prop"); }

int DialogDialog::MetaOperation_CollectObjectsOfType(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                     void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    auto* dialog = static_cast<DialogDialog*>(obj);
    if (DialogCollectMembers(obj, desc, m, arg))
        DialogCollectFrom(dialog->mpOwner, dialog->mBranches, &DialogResource::GetResBranch, arg);
    return eMetaOp_Succeed;
}

MetaClassDescription* DialogDialog::GetMetaClassDescription() const { return ::GetMetaClassDescription<DialogDialog>(); }

void DialogDialog::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DialogDialog, DialogBase);
    GE_META_MEMBER(d, DialogDialog, mName, 0);
    GE_META_MEMBER(d, DialogDialog, mBranches, 0);
    d.InstallOperation(MetaOperation_Op4, &DialogAnswerDone);
    d.InstallOperation(::MetaOperation_CollectObjectsOfType, &DialogDialog::MetaOperation_CollectObjectsOfType);
}

void DialogBranch::RemoveChildren() {
    for (DArray<int32_t>* list : {&mItems, &mEnterItems, &mExitItems}) {
        while (list->mSize > 0) {
            int32_t id = DialogPopLast(*list);
            if (mpOwner) mpOwner->RemoveResItem(id);
        }
    }
}

void DialogBranch::LinkChildren() {
    if (!mpOwner) return;
    DialogLinkItems(mpOwner, mItems, mUID);
    DialogLinkItems(mpOwner, mEnterItems, mUID);
    DialogLinkItems(mpOwner, mExitItems, mUID);
}

bool DialogBranch::HasItemID(int32_t id) const {
    return DialogHasID(mItems, id) || DialogHasID(mEnterItems, id) || DialogHasID(mExitItems, id);
}

MetaClassDescription* DialogBranch::GetMetaClassDescription() const { return ::GetMetaClassDescription<DialogBranch>(); }

DialogItem* DialogBranch::GetItem(int32_t index) const {
    return DialogChildAt(mpOwner, mItems, index, &DialogResource::GetResItem);
}

DialogItem* DialogBranch::GetEnterItem(int32_t index) const {
    return DialogChildAt(mpOwner, mEnterItems, index, &DialogResource::GetResItem);
}

DialogItem* DialogBranch::GetExitItem(int32_t index) const {
    return DialogChildAt(mpOwner, mExitItems, index, &DialogResource::GetResItem);
}

Handle<PropertySet> DialogBranch::GetDefaultProps() { return DialogDefaultProps("Default_Dialog_Branch.prop"); }

int DialogBranch::MetaOperation_CollectObjectsOfType(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                     void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    auto* branch = static_cast<DialogBranch*>(obj);
    if (DialogCollectMembers(obj, desc, m, arg))
        for (const DArray<int32_t>* list : {&branch->mItems, &branch->mEnterItems, &branch->mExitItems})
            DialogCollectFrom(branch->mpOwner, *list, &DialogResource::GetResItem, arg);
    return eMetaOp_Succeed;
}

int DialogBranch::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    auto* b = static_cast<DialogBranch*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!b || !s) return eMetaOp_Fail;
    (void)Meta::MetaOperation_Serialize(obj, desc, m, arg);
    if (s->IsWrite()) return eMetaOp_Succeed;
    // Older branches stored one enter and one exit item.
    for (auto [legacy, list] : {std::pair{&b->mEnterItemID, &b->mEnterItems}, std::pair{&b->mExitItemID, &b->mExitItems}}) {
        if (*legacy == 0) continue;
        if (!DialogHasID(*list, *legacy)) list->PushBack(*legacy);
        *legacy = 0;
        s->SetStreamFlags(s->GetStreamFlags() | MetaStreamInterface::eStreamFlag_Corrected);
    }
    return eMetaOp_Succeed;
}

void DialogBranch::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DialogBranch, DialogBase);
    GE_META_MEMBER(d, DialogBranch, mName, 0);
    GE_META_MEMBER(d, DialogBranch, mItems, 0);
    GE_META_MEMBER(d, DialogBranch, mEnterItemID, 0);
    GE_META_MEMBER(d, DialogBranch, mExitItemID, 0);
    GE_META_MEMBER(d, DialogBranch, mEnterItems, 0);
    GE_META_MEMBER(d, DialogBranch, mExitItems, 0);
    GE_META_MEMBER(d, DialogBranch, mEnterScript, 0);
    GE_META_MEMBER(d, DialogBranch, mExitScript, 0);
    GE_META_MEMBER(d, DialogBranch, mPersistBGChore, 0);
    d.InstallOperation(MetaOperation_Op4, &DialogAnswerDone);
    d.InstallOperation(::MetaOperation_CollectObjectsOfType, &DialogBranch::MetaOperation_CollectObjectsOfType);
    d.InstallOperation(::MetaOperation_Serialize, &DialogBranch::MetaOperation_Serialize);
    d.mLifecycle.mpNew = nullptr;
    d.mLifecycle.mpConstruct = nullptr;
}

void DialogItem::EnumPlaybackMode::BuildMetaClass(MetaClassDescription& d) {
    MetaEnum::Build<EnumPlaybackMode>(d)
        .AddEnum("sequential_looping", 0)
        .AddEnum("sequential_repeat_final", 1)
        .AddEnum("sequential_die_off", 2)
        .AddEnum("shuffle_repeat_all", 3)
        .AddEnum("shuffle_repeat_final", 4)
        .AddEnum("shuffle_die_off", 5)
        .AddEnum("first_then_shuffle_repeat_remaining", 6);
}

void DialogItem::RemoveChildren() {
    while (mExchanges.mSize > 0) {
        int32_t id = DialogPopLast(mExchanges);
        if (mpOwner) mpOwner->RemoveResExchange(id);
    }
}

void DialogItem::LinkChildren() {
    if (!mpOwner) return;
    for (int32_t id : mExchanges) {
        if (DialogExchange* exchange = mpOwner->GetResExchange(id)) {
            exchange->mParentUID = int32_t(mUID);
            exchange->LinkChildren();
        }
    }
}

bool DialogItem::HasExchangeID(int32_t id) const { return DialogHasID(mExchanges, id); }

DialogExchange* DialogItem::GetExchange(int32_t index) const {
    return DialogChildAt(mpOwner, mExchanges, index, &DialogResource::GetResExchange);
}

const String& DialogItem::GetName(bool refresh) {
    // An automatic name ("Item 3") stands in for the texts the item shows.
    String lower = mName;
    lower.ToLower();
    const size_t hit = lower.find("item ");
    const bool automatic = hit != String::npos && hit + 5 < lower.size() && lower[hit + 5] >= '1' && lower[hit + 5] <= '9';
    if (!mName.empty() && !automatic) return mName;
    mShownName = mDispTextProxy.GetText(refresh);
    if (!mShownName.empty()) return mShownName;
    if (DialogExchange* exchange = GetExchange(0)) {
        mShownName = exchange->mDispTextProxy.GetText(refresh);
        if (!mShownName.empty()) return mShownName;
        if (DialogLine* line = exchange->GetLine(0)) {
            mShownName = line->mLangResProxy.GetText(refresh);
            return mShownName;
        }
    }
    return mName;
}

Handle<PropertySet> DialogItem::GetDefaultProps() { return DialogDefaultProps("Default_Dialog_Item.prop"); }

bool DialogItem::IsVisible() {
    if (gDialogItemVisibilityHook) return gDialogItemVisibilityHook(*this);
    DialogItemInstance probe(this, String(), -1, 0);
    return probe.IsAvailable();
}

void DialogItem::SetVisibilityHook(VisibilityHook hook) { gDialogItemVisibilityHook = hook; }

int DialogItem::MetaOperation_CollectObjectsOfType(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                   void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    auto* item = static_cast<DialogItem*>(obj);
    if (DialogCollectMembers(obj, desc, m, arg))
        DialogCollectFrom(item->mpOwner, item->mExchanges, &DialogResource::GetResExchange, arg);
    return eMetaOp_Succeed;
}

MetaClassDescription* DialogItem::GetMetaClassDescription() const { return ::GetMetaClassDescription<DialogItem>(); }

void DialogItem::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DialogItem, DialogBase);
    GE_META_MEMBER(d, DialogItem, mExchanges, 0);
    GE_META_MEMBER(d, DialogItem, mName, 0);
    GE_META_MEMBER(d, DialogItem, mDispTextProxy, 0);
    GE_META_MEMBER(d, DialogItem, mPlaybackMode, 0);
    GE_META_MEMBER(d, DialogItem, mEnterScript, 0);
    GE_META_MEMBER(d, DialogItem, mExitScript, 0);
    GE_META_MEMBER(d, DialogItem, mExitTrigger, 0);
    GE_META_MEMBER(d, DialogItem, mBranchLink, 0);
    GE_META_MEMBER(d, DialogItem, mbSpoken, 0);
    GE_META_MEMBER(d, DialogItem, mbFallbackModeOn, 0);
    GE_META_MEMBER(d, DialogItem, mFallbackInput, 0);
    GE_META_MEMBER(d, DialogItem, mbResetCurExchangeOnBranchReEntry, 0);
    GE_META_MEMBER(d, DialogItem, mbAllowAutoActing, 0);
    GE_META_MEMBER(d, DialogItem, mbCutscene, 0);
    GE_META_MEMBER(d, DialogItem, mhTexture, 0);
    GE_META_MEMBER(d, DialogItem, mUserData, 0);
    d.InstallOperation(MetaOperation_Op4, &DialogAnswerDone);
    d.InstallOperation(::MetaOperation_CollectObjectsOfType, &DialogItem::MetaOperation_CollectObjectsOfType);
    d.InstallOperation(::MetaOperation_Serialize, &DialogElementSerialize);
}

void DialogExchange::ExchangeElem::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, ExchangeElem, mID, 0);
    GE_META_MEMBER(d, ExchangeElem, mType, MemberFlag_EnumIntValue);
}

void DialogExchange::RemoveChildren() {
    for (int32_t i = mElems.mSize - 1; i >= 0; --i) {
        if (i >= mElems.mSize || mElems[i].mType != eElem_Line) continue;
        int32_t id = mElems[i].mID;
        // Out of the list before the removal, so the walk never sees it again.
        for (int32_t j = i; j + 1 < mElems.mSize; ++j) mElems[j] = mElems[j + 1];
        --mElems.mSize;
        if (mpOwner) mpOwner->RemoveResLine(id);
    }
    mElems.mSize = 0;
    mNotes.ClearNotes();
}

void DialogExchange::LinkChildren() {
    if (!mpOwner) return;
    for (const ExchangeElem& elem : mElems) {
        if (elem.mType != eElem_Line) continue;
        if (DialogLine* line = mpOwner->GetResLine(elem.mID)) line->mParentUID = int32_t(mUID);
    }
}

bool DialogExchange::HasLineID(int32_t id) const {
    for (const ExchangeElem& elem : mElems)
        if (elem.mType == eElem_Line && elem.mID == id) return true;
    return false;
}

MetaClassDescription* DialogExchange::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DialogExchange>();
}

void DialogExchange::GetElemIDs(int32_t type, DArray<int32_t>& out) const {
    out.mSize = 0;
    for (const ExchangeElem& elem : mElems)
        if (elem.mType == type) out.PushBack(elem.mID);
}

int32_t DialogExchange::GetNumLines() const {
    int32_t n = 0;
    for (const ExchangeElem& elem : mElems) n += elem.mType == eElem_Line;
    return n;
}

DialogLine* DialogExchange::GetLine(int32_t index) const {
    if (!mpOwner || index < 0) return nullptr;
    for (const ExchangeElem& elem : mElems)
        if (elem.mType == eElem_Line && index-- == 0) return mpOwner->GetResLine(elem.mID);
    return nullptr;
}

const String& DialogExchange::GetName(bool refresh) {
    mShownName = mDispTextProxy.GetText(refresh);
    if (mShownName.empty() && GetNumLines() > 0)
        if (DialogLine* line = GetLine(0)) mShownName = line->mLangResProxy.GetText(refresh);
    return mShownName;
}

bool DialogExchange::IsVisible() {
    if (!mFlags.Test(eFlag_HasRule)) return true;
    return GetRule()->EvaluateConditions();
}

Handle<PropertySet> DialogExchange::GetDefaultProps() { return DialogDefaultProps("Default_Dialog_Exchange.prop"); }

int DialogExchange::MetaOperation_CollectObjectsOfType(void* obj, MetaClassDescription* desc,
                                                       MetaMemberDescription* m, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    auto* exchange = static_cast<DialogExchange*>(obj);
    if (DialogCollectMembers(obj, desc, m, arg) && exchange->mpOwner) {
        for (const ExchangeElem& elem : exchange->mElems) {
            if (elem.mType != eElem_Line) continue;
            if (DialogLine* line = exchange->mpOwner->GetResLine(elem.mID))
                (void)Meta::PerformOperation(line, ::GetMetaClassDescription<DialogLine>(), nullptr,
                                             ::MetaOperation_CollectObjectsOfType, arg);
        }
    }
    return eMetaOp_Succeed;
}

void DialogExchange::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DialogExchange, DialogBase);
    GE_META_MEMBER(d, DialogExchange, mElems, 0);
    GE_META_MEMBER(d, DialogExchange, mBranchLink, 0);
    GE_META_MEMBER(d, DialogExchange, mEnterScript, 0);
    GE_META_MEMBER(d, DialogExchange, mExitScript, 0);
    GE_META_MEMBER(d, DialogExchange, mDispTextProxy, 0);
    GE_META_MEMBER(d, DialogExchange, mExitTrigger, 0);
    GE_META_MEMBER(d, DialogExchange, mhChore, 0);
    GE_META_MEMBER(d, DialogExchange, mhTexture, 0);
    GE_META_MEMBER(d, DialogExchange, mNotes, 0);
    d.InstallOperation(MetaOperation_Op4, &DialogAnswerDone);
    d.InstallOperation(::MetaOperation_CollectObjectsOfType, &DialogExchange::MetaOperation_CollectObjectsOfType);
    d.InstallOperation(::MetaOperation_Serialize, &DialogElementSerialize);
}

DialogLine::DialogLine(const DialogLine& other) : DialogBase(other.mpOwner) {
    CopyFrom(other);
    mLangResProxy = other.mLangResProxy;
}

MetaClassDescription* DialogLine::GetMetaClassDescription() const { return ::GetMetaClassDescription<DialogLine>(); }

Handle<PropertySet> DialogLine::GetDefaultProps() { return DialogDefaultProps("Default_Dialog_Line.prop"); }

void DialogLine::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DialogLine, DialogBase);
    GE_META_MEMBER(d, DialogLine, mLangResProxy, 0);
    d.InstallOperation(::MetaOperation_Serialize, &DialogElementSerialize);
}

MetaClassDescription* DialogText::GetMetaClassDescription() const { return ::GetMetaClassDescription<DialogText>(); }

void DialogText::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DialogText, DialogBase);
    GE_META_MEMBER(d, DialogText, mName, 0);
    GE_META_MEMBER(d, DialogText, mLangResProxy, 0);
    d.InstallOperation(MetaOperation_Op4, &DialogAnswerDone);
    d.mLifecycle.mpNew = nullptr;
    d.mLifecycle.mpConstruct = nullptr;
}

// ---- DialogResource ----

namespace {

const bool kDialogResourceDescriptionInstalled = DialogResourceType::SetBuilder(&MetaDetail::Build<DialogResource>);

template <class T> void DialogWriteSection(Map<int32_t, Ptr<T>>& map, MetaStreamInterface* s) {
    for (auto& entry : map) {
        int32_t id = entry.first;
        s->Serialize4Bytes(&id);
    }
    for (auto& entry : map) {
        T* e = entry.second.get();
        if (!e) continue;
        MetaClassDescription* desc = e->GetMetaClassDescription();
        (void)Meta::PerformOperation(e->GetObjectPtr(), desc, nullptr, ::MetaOperation_Serialize, s);
    }
}

// Reads count ids, then count records, into map (a later record of one id replaces, and
// deletes, the earlier). False when the count is negative or cannot fit, the stream
// fails or an element cannot be made; nothing read is then kept.
template <class T>
bool DialogReadSection(DialogResource* owner, Map<int32_t, Ptr<T>>& map, int32_t count, MetaStreamInterface* s) {
    if (count < 0) return false;
    if (count == 0) return true;
    if (!ContainerMeta::CountFits(s, count, 4)) return false;
    DArray<int32_t> ids;
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        if (!s->Serialize4Bytes(&id) || !ids.PushBack(id)) return false;
    }
    // Each record takes at least one byte.
    if (!ContainerMeta::CountFits(s, count, 1)) return false;
    MetaClassDescription* desc = ::GetMetaClassDescription<T>();
    DArray<T*> read;
    bool ok = true;
    for (int32_t i = 0; ok && i < count; ++i) {
        T* e = new (std::nothrow) T();
        if (!e) {
            ok = false;
            break;
        }
        (void)Meta::PerformOperation(e, desc, nullptr, ::MetaOperation_Serialize, s);
        e->mpOwner = owner;
        if (!read.PushBack(e)) {
            delete e;
            ok = false;
        }
        if (DialogStreamFailed(s)) ok = false;
    }
    if (!ok) {
        for (T* e : read) delete e;
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        Ptr<T>& slot = map[ids[i]];
        delete slot.get();
        slot = read[i];
    }
    return true;
}

template <class T> void DialogNameRules(Map<int32_t, Ptr<T>>& map) {
    for (auto& entry : map)
        if (T* e = entry.second.get(); e && e->mFlags.Test(DialogBase::eFlag_HasRule)) e->UpdateRuleName();
}

int DialogResourceSetName(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    static_cast<DialogResource*>(obj)->mName = *static_cast<const String*>(arg);
    return eMetaOp_Succeed;
}

} // namespace

void DialogResource::RegisterDescription() {
    (void)kDialogResourceDescriptionInstalled;
    DialogResourceType::SetBuilder(&MetaDetail::Build<DialogResource>);
}

void DialogSystemReport(const String& text) {
    if (ConsoleBase* console = GetEngineConsole()) console->WriteMessage(0, "Dialog System", (text + "\n").c_str());
}

DialogResource::~DialogResource() { DeleteAllElements(); }

template <class T> void DialogResource::Erase(Map<int32_t, Ptr<T>>& map, int32_t id) {
    auto it = map.find(id);
    if (it == map.end()) return;
    T* e = it->second.get();
    map.erase(it);
    if (!e) return;
    e->RemoveChildren();
    delete e;
}

void DialogResource::RemoveResDialog(int32_t id) {
    if (!GetResDialog(id)) return;
    Erase(mResDialogs, id);
    DialogRemoveID(mDialogs, id);
}

void DialogResource::RemoveResBranch(int32_t id) { Erase(mResBranches, id); }

void DialogResource::RemoveResItem(int32_t id) {
    if (!GetResItem(id)) return;
    Erase(mResItems, id);
    DialogRemoveID(mSoloItems, id);
}

void DialogResource::RemoveResExchange(int32_t id) { Erase(mResExchanges, id); }

void DialogResource::RemoveResLine(int32_t id) { Erase(mResLines, id); }

void DialogResource::RemoveResText(int32_t id) {
    if (!GetResText(id)) return;
    Erase(mResTexts, id);
    DialogRemoveID(mTexts, id);
}

DialogBase* DialogResource::GetElement(uint32_t uid) const {
    if (DialogBase* e = FindResDialogByUID(uid)) return e;
    if (DialogBase* e = FindResBranchByUID(uid)) return e;
    if (DialogBase* e = FindResItemByUID(uid)) return e;
    if (DialogBase* e = FindResExchangeByUID(uid)) return e;
    if (DialogBase* e = FindResLineByUID(uid)) return e;
    return FindResTextByUID(uid);
}

DialogDialog* DialogResource::FindDialog(const String& name) const {
    return DialogFindNamed(*this, mDialogs, &DialogResource::GetResDialog, name);
}

DialogItem* DialogResource::FindSoloItem(const String& name, bool visibleOnly) const {
    return DialogFindNamed(*this, mSoloItems, &DialogResource::GetResItem, name, visibleOnly);
}

DialogText* DialogResource::FindText(const String& name) const {
    return DialogFindNamed(*this, mTexts, &DialogResource::GetResText, name);
}

void DialogResource::RemoveUnreferencedElements() {
    DArray<int32_t> ids;
    auto sweep = [&](auto& map, auto referenced, auto remove) {
        ids.mSize = 0;
        for (auto& entry : map)
            if (!referenced(entry.first)) ids.PushBack(entry.first);
        for (int32_t id : ids) (this->*remove)(id);
    };
    sweep(mResDialogs, [&](int32_t id) { return DialogHasID(mDialogs, id); }, &DialogResource::RemoveResDialog);
    sweep(mResBranches, [&](int32_t id) {
        for (auto& [key, d] : mResDialogs)
            if (d && d->HasBranchID(id)) return true;
        return false;
    }, &DialogResource::RemoveResBranch);
    sweep(mResItems, [&](int32_t id) {
        for (auto& [key, b] : mResBranches)
            if (b && b->HasItemID(id)) return true;
        return DialogHasID(mSoloItems, id);
    }, &DialogResource::RemoveResItem);
    sweep(mResExchanges, [&](int32_t id) {
        for (auto& [key, item] : mResItems)
            if (item && item->HasExchangeID(id)) return true;
        return false;
    }, &DialogResource::RemoveResExchange);
    sweep(mResLines, [&](int32_t id) {
        for (auto& [key, x] : mResExchanges)
            if (x && x->HasLineID(id)) return true;
        return false;
    }, &DialogResource::RemoveResLine);
    sweep(mResTexts, [&](int32_t id) { return DialogHasID(mTexts, id); }, &DialogResource::RemoveResText);
}

int DialogResource::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    auto* r = static_cast<DialogResource*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!r || !s) return eMetaOp_Fail;
    (void)Meta::MetaOperation_Serialize(obj, desc, m, arg);
    const bool writing = s->IsWrite();
    int32_t counts[6] = {int32_t(r->mResDialogs.size()),   int32_t(r->mResBranches.size()),
                         int32_t(r->mResItems.size()),     int32_t(r->mResExchanges.size()),
                         int32_t(r->mResLines.size()),     int32_t(r->mResTexts.size())};
    for (int32_t& count : counts)
        if (!s->Serialize4Bytes(&count)) return eMetaOp_Fail;
    if (writing) {
        // Lines are stored without rules.
        for (auto& entry : r->mResLines)
            if (DialogLine* line = entry.second.get(); line && line->mFlags.Test(DialogBase::eFlag_HasRule))
                line->GetRule()->Reset();
        DialogWriteSection(r->mResDialogs, s);
        DialogWriteSection(r->mResBranches, s);
        DialogWriteSection(r->mResItems, s);
        DialogWriteSection(r->mResExchanges, s);
        DialogWriteSection(r->mResLines, s);
        DialogWriteSection(r->mResTexts, s);
        return DialogStreamFailed(s) ? eMetaOp_Fail : eMetaOp_Succeed;
    }
    const bool read = !DialogStreamFailed(s) && DialogReadSection(r, r->mResDialogs, counts[0], s) &&
                      DialogReadSection(r, r->mResBranches, counts[1], s) &&
                      DialogReadSection(r, r->mResItems, counts[2], s) &&
                      DialogReadSection(r, r->mResExchanges, counts[3], s) &&
                      DialogReadSection(r, r->mResLines, counts[4], s) &&
                      DialogReadSection(r, r->mResTexts, counts[5], s);
    if (!read) return eMetaOp_Fail;
    r->RemoveUnreferencedElements();
    for (int32_t id : r->mDialogs)
        if (DialogDialog* dialog = r->GetResDialog(id)) dialog->LinkChildren();
    for (int32_t id : r->mSoloItems)
        if (DialogItem* item = r->GetResItem(id)) item->LinkChildren();
    DialogNameRules(r->mResDialogs);
    DialogNameRules(r->mResBranches);
    DialogNameRules(r->mResItems);
    DialogNameRules(r->mResExchanges);
    DialogNameRules(r->mResLines);
    DialogNameRules(r->mResTexts);
    return eMetaOp_Succeed;
}

int DialogResource::MetaOperation_SetObjectName(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                void* arg) {
    return DialogResourceSetName(obj, desc, m, arg);
}

void DialogResource::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, DialogResource, miNextDialogID, 0);
    GE_META_MEMBER(d, DialogResource, miNextBranchID, 0);
    GE_META_MEMBER(d, DialogResource, miNextItemID, 0);
    GE_META_MEMBER(d, DialogResource, miNextExchangeID, 0);
    GE_META_MEMBER(d, DialogResource, miNextLineID, 0);
    GE_META_MEMBER(d, DialogResource, miNextTextID, 0);
    GE_META_MEMBER(d, DialogResource, miNextChoreID, 0);
    GE_META_MEMBER(d, DialogResource, mDialogs, 0);
    GE_META_MEMBER(d, DialogResource, mSoloItems, 0);
    GE_META_MEMBER(d, DialogResource, mTexts, 0);
    GE_META_MEMBER(d, DialogResource, mProjectID, 0);
    GE_META_MEMBER(d, DialogResource, mResourcePath, 0);
    GE_META_MEMBER_AS(d, DialogResource, mTaskID, MetaULong, 0);
    GE_META_MEMBER(d, DialogResource, mResDialogs, MetaFlag_NotSerialized);
    GE_META_MEMBER(d, DialogResource, mResBranches, MetaFlag_NotSerialized);
    GE_META_MEMBER(d, DialogResource, mResItems, MetaFlag_NotSerialized);
    GE_META_MEMBER(d, DialogResource, mResExchanges, MetaFlag_NotSerialized);
    GE_META_MEMBER(d, DialogResource, mResLines, MetaFlag_NotSerialized);
    GE_META_MEMBER(d, DialogResource, mResTexts, MetaFlag_NotSerialized);
    d.InstallOperation(MetaOperation_Op16, &DialogAnswerDone);
    d.InstallOperation(::MetaOperation_Serialize, &DialogResource::MetaOperation_Serialize);
    d.InstallOperation(::MetaOperation_SetObjectName, &DialogResource::MetaOperation_SetObjectName);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d) + 24; // and the six counts
}
