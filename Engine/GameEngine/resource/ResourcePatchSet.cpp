#include "resource/ResourcePatchSet.h"

#include "core/EngineConsole.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourcePreferences.h"

namespace {

using SetList = IntrusiveList<ResourcePatchSet, 0>;

SetList& GlobalSets() {
    static SetList list;
    return list;
}

bool PassesMask(const ResourcePatchSet& set, const String* mask) {
    return !mask || mask->WildcardMatch(set.GetName().AsString());
}

bool IsMountedBy(ResourceLogicalLocation& destination, const Symbol& setName,
                 const Ptr<ResourceLogicalLocation>& source) {
    for (const ResourceLogicalLocationMount& mount : destination.GetSubLocations())
        if (mount.mSetName == setName && mount.mpLocation == source) return true;
    return false;
}

// What one pass of UnloadResources did with a name.
enum class UnloadStep {
    kNothingToUnload, // not loaded from a search, or failed: dropped
    kBusy,            // the cache cannot unload it now: kept for the next pass
    kUnloaded,
};

UnloadStep TryUnload(const Symbol& name) {
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!cache) return UnloadStep::kNothingToUnload;
    Ptr<HandleObjectInfo> record = cache->FindHandleObjectInfo(ResourceAddress(name));
    using R = HandleObjectInfo;
    if (record->HasFlags(R::LoadFailed) || (record->HasFlags(R::InCache) && !record->HasFlags(R::Loaded)) ||
        !record->HasFlags(R::LocateBySearch))
        return UnloadStep::kNothingToUnload;
    if (record->HasFlags(R::KeepLoaded | R::Loading) || !record->HasFlags(R::InCache) || record->GetLockCount() >= 1 ||
        !record->GetObject() || record->IsRenderProtected())
        return UnloadStep::kBusy;
    // A refused unload leaves the object loaded: the name stays, so the set is not
    // reported free of it.
    if (!record->Unload()) return UnloadStep::kBusy;
    record->ForgetLocation();
    return UnloadStep::kUnloaded;
}

void ResetFailedCacheRecords() {
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) cache->ResetFailedRecords();
}

} // namespace

void ResourcePatchSet::SetData::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, SetData, mSrcLocation, 0);
    GE_META_MEMBER(d, SetData, mDstLocation, 0);
}

void PtrModifyRefCount(ResourcePatchSet* set, int delta) { set->mRefCount += delta > 0 ? 1 : -1; }

ResourcePatchSet::ResourcePatchSet() { GlobalSets().PushBack(this); }

ResourcePatchSet::~ResourcePatchSet() { GlobalSets().Remove(this); }

void ResourcePatchSet::AddMapping(const Symbol& source, const Symbol& destination) {
    mSetData.PushBack(SetData{source, destination});
}

bool ResourcePatchSet::FindMapping(const SetData& mapping, Ptr<ResourceLogicalLocation>& source,
                                   Ptr<ResourceLogicalLocation>& destination) {
    source = ResourceLogicalLocation::Find(mapping.mSrcLocation);
    destination = ResourceLogicalLocation::Find(mapping.mDstLocation);
    return source && destination;
}

Ptr<ResourceConcreteLocation> ResourcePatchSet::LocateResource(const Symbol& name) {
    for (const SetData& mapping : mSetData) {
        Ptr<ResourceLogicalLocation> source = ResourceLogicalLocation::Find(mapping.mSrcLocation);
        if (!source) continue;
        if (Ptr<ResourceConcreteLocation> found = source->LocateResource(name)) return found;
    }
    return nullptr;
}

ResourceAddress ResourcePatchSet::ResolveAddress(const Symbol& name) {
    Ptr<ResourceConcreteLocation> holder = LocateResource(name);
    return holder ? holder->GetAddress().MakeChildAddress(name) : ResourceAddress();
}

bool ResourcePatchSet::GetResourceAddresses(ResourceAddressMap& addresses) {
    bool ok = true;
    for (const SetData& mapping : mSetData) {
        Ptr<ResourceLogicalLocation> source = ResourceLogicalLocation::Find(mapping.mSrcLocation);
        if (source) ok = source->GetResourceAddresses(addresses, nullptr) && ok;
    }
    return ok;
}

bool ResourcePatchSet::UnloadResources(DCArray<Symbol>* stillLoaded) {
    ResourceAddressMap pending;
    GetResourceAddresses(pending);
    // Unloading one resource can release others it held: repeat while passes unload.
    for (;;) {
        int32_t unloaded = 0;
        for (auto it = pending.begin(); it != pending.end();) {
            const UnloadStep step = TryUnload(it->first);
            if (step == UnloadStep::kBusy) {
                ++it;
                continue;
            }
            if (step == UnloadStep::kUnloaded) ++unloaded;
            it = pending.erase(it);
        }
        if (unloaded == 0) break;
    }
    if (pending.empty()) return true;
    if (stillLoaded)
        for (const auto& entry : pending) stillLoaded->PushBack(entry.first);
    return false;
}

bool ResourcePatchSet::Enable(bool reapply) {
    if (IsEnabled() && reapply && !UnloadResources(nullptr)) return false;
    for (const SetData& mapping : mSetData) {
        Ptr<ResourceLogicalLocation> source, destination;
        if (!FindMapping(mapping, source, destination)) continue;
        // Mounting a source a second time would leave one mount behind after Disable.
        if (!IsMountedBy(*destination, mSetName, source)) destination->AddSubLocation(mSetName, mPriority, source);
    }
    mFlags |= eSet_Enabled;
    MirrorToPreferences();
    ResetFailedCacheRecords();
    return true;
}

bool ResourcePatchSet::Disable(bool force, DCArray<Symbol>* stillLoaded) {
    if (!UnloadResources(stillLoaded) && !force) return false;
    for (const SetData& mapping : mSetData) {
        Ptr<ResourceLogicalLocation> source, destination;
        if (FindMapping(mapping, source, destination)) destination->RemoveSubLocation(mSetName, source);
    }
    mFlags &= ~uint32_t(eSet_Enabled);
    MirrorToPreferences();
    return true;
}

void ResourcePatchSet::MirrorToPreferences() {
    PropertySet* prefs = ResourcePreferences::Get();
    if (!prefs) return;
    const bool enabled = IsEnabled();
    // The current value, own or inherited; one of another type counts as absent and is
    // replaced. The result is always the preferences' own value.
    Map<Symbol, int32_t> active;
    prefs->GetKeyValue(Symbol(kActiveSetsKey), active, true);
    if (enabled) active[mSetName] = mPriority;
    else active.erase(mSetName);
    if (PropertySet::KeyInfo* key = prefs->CreateOwnKey(Symbol(kActiveSetsKey)))
        key->SetValue(prefs, &active, GetMetaClassDescription<Map<Symbol, int32_t>>());
    if (!(mFlags & eSet_Sticky)) return;
    Set<Symbol> sticky;
    prefs->GetKeyValue(Symbol(kStickySetsKey), sticky, true);
    if (enabled) sticky.insert(mSetName);
    else sticky.erase(mSetName);
    if (PropertySet::KeyInfo* key = prefs->CreateOwnKey(Symbol(kStickySetsKey)))
        key->SetValue(prefs, &sticky, GetMetaClassDescription<Set<Symbol>>());
}

Ptr<ResourcePatchSet> ResourcePatchSet::Find(const Symbol& name) {
    for (ResourcePatchSet* at = GlobalSets().GetHead(); at; at = SetList::Next(at))
        if (at->mSetName == name) return at;
    return nullptr;
}

void ResourcePatchSet::GetSetNames(Set<Symbol>& names, const String* mask) {
    for (ResourcePatchSet* at = GlobalSets().GetHead(); at; at = SetList::Next(at))
        if (PassesMask(*at, mask)) names.insert(at->mSetName);
}

void ResourcePatchSet::GetSets(Map<Symbol, Ptr<ResourcePatchSet>>& sets, const String* mask) {
    for (ResourcePatchSet* at = GlobalSets().GetHead(); at; at = SetList::Next(at))
        if (PassesMask(*at, mask)) sets[at->mSetName] = at;
}

void ResourcePatchSet::DeleteAll() {
    while (ResourcePatchSet* head = GlobalSets().GetHead()) delete head;
}

int32_t ResourcePatchSet::GetCount() { return GlobalSets().GetCount(); }

void ResourcePatchSet::Describe() {
    ConsolePrintf("Resource set %s\n", mSetName.DisplayText().c_str());
    for (const SetData& mapping : mSetData)
        ConsolePrintf("  %s <- %s\n", mapping.mDstLocation.DisplayText().c_str(),
                      mapping.mSrcLocation.DisplayText().c_str());
}
