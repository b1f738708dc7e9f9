// Parents, children, the forwarding chain and the set's own handle.
#include <algorithm>
#include <unordered_map>

#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"

namespace {

MetaClassDescription* SetDescription() { return GetMetaClassDescription<PropertySet>(); }

// The set a record holds, or null.
PropertySet* SetOf(HandleObjectInfo* info) {
    if (!info || !info->GetObject() || info->GetObjectDescription() != SetDescription()) return nullptr;
    return static_cast<PropertySet*>(info->GetObject());
}

// Children whose parent's record holds no set right now, by that record: they rejoin the
// set the record holds next, whoever loads it. A child leaves when it drops the parent
// or goes; the record lives at least as long, since the child's handle holds it.
std::unordered_map<HandleObjectInfo*, std::vector<PropertySet*>>& WaitingChildren() {
    static auto* waiting = new std::unordered_map<HandleObjectInfo*, std::vector<PropertySet*>>;
    return *waiting;
}

void StopWaiting(HandleObjectInfo* record, PropertySet* child) {
    auto it = WaitingChildren().find(record);
    if (it == WaitingChildren().end()) return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), child), list.end());
    if (list.empty()) WaitingChildren().erase(it);
}

bool SameRecord(const HandleBase& a, const HandleBase& b) {
    return a.GetHandleObjectInfo() && a.GetHandleObjectInfo() == b.GetHandleObjectInfo();
}

// The record that holds a set learns it here, so the set can answer its own handle.
int AttachSetToHandle(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    static_cast<PropertySet*>(obj)->AttachToRecord(static_cast<HandleObjectInfo*>(arg));
    return eMetaOp_Succeed;
}

} // namespace

void PropertySet::InstallHandleOperations(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_AttachToHandle, &AttachSetToHandle);
}

// ---------------------------------------------------------------- own handle

void PropertySet::AttachToRecord(HandleObjectInfo* record) {
    if (record == mpOwnerRecord) return;
    ReleaseOwnRecord();
    mpOwnerRecord = record;
    // Children of the set this record held before (or that named it while it held none)
    // hear of this one's changes again.
    auto it = record ? WaitingChildren().find(record) : WaitingChildren().end();
    if (it == WaitingChildren().end()) return;
    std::vector<PropertySet*> children = std::move(it->second);
    WaitingChildren().erase(it);
    for (PropertySet* child : children)
        if (child != this) AddChild(child);
}

HandleObjectInfo* PropertySet::LiveOwnRecord() const {
    return mpOwnerRecord && mpOwnerRecord->GetObject() == this ? mpOwnerRecord : nullptr;
}

void PropertySet::ReleaseOwnRecord() {
    HandleObjectInfo* record = mhOwnRecord.GetHandleObjectInfo();
    if (!record) return;
    // The record outlives the set while handles hold it; it must not point here.
    if (record->GetObject() == this) record->SetObject(nullptr);
    if (mpOwnerRecord == record) mpOwnerRecord = nullptr;
    mhOwnRecord.Clear();
}

Handle<PropertySet> PropertySet::GetOwnerHandle() {
    if (mpOwnerRecord && mpOwnerRecord->GetObject() == this) return Handle<PropertySet>(mpOwnerRecord);
    if (mhOwnRecord.IsEmpty()) {
        HandleObjectInfo* record = HandleObjectInfo::Create(ResourceAddress(), SetDescription(), nullptr);
        if (!record) return Handle<PropertySet>();
        record->SetObject(this);
        // The set is not the record's to delete: no purge may unload it.
        record->SetKeepLoaded(true);
        mhOwnRecord.SetObjectInfo(record);
        mPropertyFlags |= eBuiltInMemory;
    }
    mpOwnerRecord = mhOwnRecord.GetHandleObjectInfo();
    return mhOwnRecord;
}

bool PropertySet::IsHeldBy(const HandleBase& handle) const {
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    return info && (info == mpOwnerRecord || info->GetObject() == this);
}

// ---------------------------------------------------------------- parent access

size_t PropertySet::ParentCount() const { return mParentList.size(); }

PropertySet* PropertySet::ParentAt(size_t i, bool load, Walk* walk) {
    if (i >= mParentList.size()) return nullptr;
    HandleObjectInfo* info = mParentList[i].GetHandleObjectInfo();
    if (!info) return nullptr;
    info->StampLastUse();
    bool loadedNow = false;
    if (!info->GetObject()) {
        if (!load || info->GetObjectName().IsEmpty() || !info->HasFlags(HandleObjectInfo::kMaskMustLoad))
            return nullptr;
        // A load may purge the cache: the sets asking must not be unloaded under them.
        Walk self;
        if (!walk) {
            self.Enter(this);
            walk = &self;
        }
        walk->HoldEntered(1);
        info->Load();
        walk->HoldEntered(-1);
        loadedNow = true;
    }
    PropertySet* parent = SetOf(info);
    // A parent loaded (again) learns its children on first access.
    if (parent && loadedNow) parent->AddChild(this);
    return parent == this ? nullptr : parent;
}

PropertySet* PropertySet::ForwardTarget() {
    PropertySet* target = this;
    for (int depth = 0; depth < kMaxParentDepth; ++depth) {
        PropertySet* next = SetOf(target->mhForward.GetHandleObjectInfo());
        if (!next || next == target) break;
        target = next;
    }
    return target;
}

void PropertySet::SetForwardingHandle(const Handle<PropertySet>& target) { mhForward = target; }

void PropertySet::AddChild(PropertySet* child) {
    if (std::find(mChildren.begin(), mChildren.end(), child) == mChildren.end()) mChildren.push_back(child);
}

void PropertySet::RemoveChild(PropertySet* child) {
    mChildren.erase(std::remove(mChildren.begin(), mChildren.end(), child), mChildren.end());
}

void PropertySet::JoinParent(const HandleBase& parent) {
    HandleObjectInfo* record = parent.GetHandleObjectInfo();
    if (PropertySet* set = SetOf(record)) {
        set->AddChild(this);
        return;
    }
    if (!record || record->GetObjectName().IsEmpty()) return; // no one loads it again
    auto& list = WaitingChildren()[record];
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void PropertySet::LeaveParent(const HandleBase& parent) {
    HandleObjectInfo* record = parent.GetHandleObjectInfo();
    if (PropertySet* set = SetOf(record)) set->RemoveChild(this);
    if (record) StopWaiting(record, this);
}

bool PropertySet::HasAncestor(const PropertySet* set, Walk& walk, int depth) {
    if (depth >= kMaxParentDepth || !walk.Enter(this)) return false;
    for (size_t i = 0; i < ParentCount(); ++i) {
        PropertySet* parent = ParentAt(i, false);
        if (parent && (parent == set || parent->HasAncestor(set, walk, depth + 1))) return true;
    }
    return false;
}

// ---------------------------------------------------------------- parent list

bool PropertySet::AddParent(const Handle<PropertySet>& parent, bool fireCallbacks) {
    HandleObjectInfo* record = parent.GetHandleObjectInfo();
    if (!record || IsHeldBy(parent)) return false;
    // The cache's shared empty record stands for "no resource", and a record of another
    // class never holds a set.
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance(); cache && record == cache->GetEmptyRecord()) return false;
    if (record->GetObjectDescription() && record->GetObjectDescription() != SetDescription()) return false;
    for (const auto& present : mParentList)
        if (SameRecord(present, parent)) return false;
    PropertySet* set = SetOf(record);
    // A parent that already inherits from this set would make look-ups go round.
    Walk walk;
    if (set && (set == this || set->HasAncestor(this, walk, 0))) return false;
    mParentList.push_back(parent);
    JoinParent(parent);
    PropagateChange(eChange_ParentAdded, this, nullptr);
    if (fireCallbacks && set) CallCallbacksForKeysOf(set);
    return true;
}

bool PropertySet::RemoveParent(const Handle<PropertySet>& parent, int mode) {
    auto it = std::find_if(mParentList.begin(), mParentList.end(),
                           [&](const Handle<PropertySet>& h) { return SameRecord(h, parent); });
    if (it == mParentList.end()) return false;
    const size_t index = size_t(it - mParentList.begin());
    std::vector<Symbol> supplied;
    if (mode != 0) {
        // Own keys whose first defining parent is the one leaving.
        for (const auto& entry : mKeyMap) {
            for (size_t i = 0; i < ParentCount(); ++i) {
                PropertySet* p = ParentAt(i, true);
                if (p && p->HasKey(entry.first, true)) {
                    if (i == index) supplied.push_back(entry.first);
                    break;
                }
            }
        }
    }
    LeaveParent(mParentList[index]);
    mParentList.erase(mParentList.begin() + long(index));
    for (Symbol key : supplied) {
        auto own = mKeyMap.find(key);
        if (own == mKeyMap.end()) continue;
        KeyInfo* info = own->second;
        mKeyMap.erase(own);
        delete info;
    }
    PropagateChange(eChange_ParentRemoved, this, nullptr);
    return true;
}

void PropertySet::ClearParents() {
    if (mParentList.empty()) return;
    for (auto& parent : mParentList) LeaveParent(parent);
    mParentList.clear();
    PropagateChange(eChange_ParentRemoved, this, nullptr);
}

bool PropertySet::MoveParentToFront(const Handle<PropertySet>& parent) {
    auto it = std::find_if(mParentList.begin(), mParentList.end(),
                           [&](const Handle<PropertySet>& h) { return SameRecord(h, parent); });
    if (it == mParentList.end() || !SetOf(it->GetHandleObjectInfo())) return false;
    std::rotate(mParentList.begin(), it, it + 1);
    return true;
}

bool PropertySet::IsParentOrSelfAt(const HandleBase& handle, bool recursive, Walk& walk, int depth) {
    if (IsHeldBy(handle)) return true;
    if (depth >= kMaxParentDepth || !walk.Enter(this)) return false;
    for (size_t i = 0; i < ParentCount(); ++i) {
        if (SameRecord(mParentList[i], handle)) return true;
        if (!recursive) continue;
        if (PropertySet* parent = ParentAt(i, false))
            if (parent->IsParentOrSelfAt(handle, true, walk, depth + 1)) return true;
    }
    return false;
}

bool PropertySet::IsParentOrSelf(const Handle<PropertySet>& handle, bool recursive) {
    Walk walk;
    return IsParentOrSelfAt(handle, recursive, walk, 0);
}

void PropertySet::CollectParentHandles(Set<Handle<PropertySet>>& out, bool recursive, Walk& walk, int depth) {
    if (depth >= kMaxParentDepth || !walk.Enter(this)) return;
    for (size_t i = 0; i < ParentCount(); ++i) {
        PropertySet* parent = ParentAt(i, false);
        if (!parent) continue;
        out.insert(mParentList[i]);
        if (recursive) parent->CollectParentHandles(out, true, walk, depth + 1);
    }
}

void PropertySet::GetParents(Set<Handle<PropertySet>>& out, bool recursive) {
    Walk walk;
    CollectParentHandles(out, recursive, walk, 0);
}

void PropertySet::CopyParentsFrom(const PropertySet& other) {
    for (const auto& parent : other.mParentList) AddParent(parent, false);
}

void PropertySet::DetachFromFamily() {
    for (auto& parent : mParentList) LeaveParent(parent);
    mParentList.clear();
    // Children keep their handles on this set's record and rejoin the set it holds next.
    if (HandleObjectInfo* record = mpOwnerRecord; record && !record->GetObjectName().IsEmpty()) {
        auto& list = WaitingChildren()[record];
        for (PropertySet* child : mChildren)
            if (std::find(list.begin(), list.end(), child) == list.end()) list.push_back(child);
        if (list.empty()) WaitingChildren().erase(record);
    }
    mChildren.clear();
    mhForward.Clear();
}

bool PropertySet::SameParents(const PropertySet& other) const {
    if (mParentList.size() != other.mParentList.size()) return false;
    for (size_t i = 0; i < mParentList.size(); ++i)
        if (!mParentList[i].IsSameObject(other.mParentList[i])) return false;
    return true;
}

// ---------------------------------------------------------------- key owners

Handle<PropertySet> PropertySet::GetKeyOwnerHandle(Symbol key) {
    PropertySet* owner = nullptr;
    if (!FindWithParents(key, &owner) || !owner) return Handle<PropertySet>();
    return owner->GetOwnerHandle();
}

PropertySet* PropertySet::DefiningSet(Symbol key, Walk& walk, int depth) {
    if (!walk.Enter(this)) return nullptr;
    if (depth < kMaxParentDepth) {
        for (size_t i = 0; i < ParentCount(); ++i) {
            PropertySet* parent = ParentAt(i, false);
            if (parent && parent->HasKey(key, true))
                if (PropertySet* set = parent->DefiningSet(key, walk, depth + 1)) return set;
        }
    }
    return FindOwn(key) ? this : nullptr;
}

Handle<PropertySet> PropertySet::GetKeyDefiningHandle(Symbol key) {
    Walk walk;
    PropertySet* set = DefiningSet(key, walk, 0);
    return set ? set->GetOwnerHandle() : Handle<PropertySet>();
}

// ---------------------------------------------------------------- merging

void PropertySet::MergeFrom(PropertySet& source, bool mergeParents, bool addParents, PropertySet* reference,
                            MergeFilter filter) {
    Walk walk;
    MergeFromAt(source, mergeParents, addParents, reference, filter, walk);
}

void PropertySet::MergeFromAt(PropertySet& source, bool mergeParents, bool addParents, PropertySet* reference,
                              MergeFilter filter, Walk& walk) {
    if (!walk.Enter(&source)) return;
    MergeKeysFrom(source, reference, filter);
    if (!mergeParents && !addParents) return;
    for (size_t i = 0; i < source.ParentCount(); ++i) {
        Handle<PropertySet> handle = source.mParentList[i];
        PropertySet* parent = source.ParentAt(i, true, &walk);
        if (parent && (parent->mPropertyFlags & eBuiltInMemory)) continue;
        if (mergeParents && parent) MergeFromAt(*parent, true, false, reference, filter, walk);
        if (addParents && !(reference && reference->IsHeldBy(handle))) AddParent(handle, false);
    }
}

// ---------------------------------------------------------------- stored parents, preload

bool PropertySet::SerializeParents(MetaStreamInterface* s) {
    MetaClassDescription* handleDesc = GetMetaClassDescription<Handle<PropertySet>>();
    const bool block = !(handleDesc->mFlags & MetaFlag_NoBlock);
    uint32_t count = uint32_t(mParentList.size());
    if (!s->Serialize4Bytes(&count)) return false;
    if (s->IsWrite()) {
        for (auto& parent : mParentList) {
            if (block && !s->BeginBlock()) return false;
            if (Meta::PerformOperation(&parent, handleDesc, nullptr, ::MetaOperation_Serialize, s) == eMetaOp_Fail)
                return false;
            if (block && !s->EndBlock()) return false;
        }
        return true;
    }
    const uint64_t left = s->GetBytesLeft();
    if (left != MetaStreamInterface::kBytesLeftUnknown && count > left) return false;
    for (uint32_t i = 0; i < count; ++i) {
        Handle<PropertySet> parent;
        if (block && !s->BeginBlock()) return false;
        if (Meta::PerformOperation(&parent, handleDesc, nullptr, ::MetaOperation_Serialize, s) == eMetaOp_Fail)
            return false;
        if (block && !s->EndBlock()) return false;
        AddParent(parent, false);
    }
    return true;
}

void PropertySet::PreloadDependants(void* arg) {
    // Preloading a loaded parent preloads its parents: sets that name each other would
    // go round for ever.
    static std::vector<PropertySet*> sPreloading;
    if (std::find(sPreloading.begin(), sPreloading.end(), this) != sPreloading.end()) return;
    sPreloading.push_back(this);
    const float priority = arg ? *static_cast<float*>(arg) : 0.0f;
    for (auto& parent : mParentList)
        if (HandleObjectInfo* info = parent.GetHandleObjectInfo()) info->Preload(priority);
    for (auto& [key, info] : mKeyMap)
        if (info->mValue.HasValue())
            Meta::PerformOperation(info->mValue.GetData(), info->mValue.GetDescription(), nullptr,
                                   MetaOperation_PreloadDependantResources, arg);
    sPreloading.pop_back();
}
