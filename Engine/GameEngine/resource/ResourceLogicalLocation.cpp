#include "resource/ResourceLogicalLocation.h"

#include <algorithm>

#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/ResourcePatchSet.h"

namespace {

IntrusiveList<ResourceLogicalLocation, 0>& GlobalList() {
    static IntrusiveList<ResourceLogicalLocation, 0> list;
    return list;
}

} // namespace

CriticalSection& LogicalRegistryLock() {
    // Never destroyed: locations may still be looked up while static objects go away.
    static CriticalSection* lock = new CriticalSection();
    return *lock;
}

void PtrModifyRefCount(ResourceLogicalLocation* location, int delta) {
    location->mRefCount.fetch_add(delta > 0 ? 1 : -1, std::memory_order_relaxed);
}

ResourceLogicalLocation::ResourceLogicalLocation(const Symbol& name) : mName(name) {
    CriticalSectionLock hold(LogicalRegistryLock());
    GlobalList().PushFront(this);
}

ResourceLogicalLocation::~ResourceLogicalLocation() {
    CriticalSectionLock hold(LogicalRegistryLock());
    GlobalList().Remove(this);
    mMounts.clear();
    // A location destroyed before shutdown must not stay mounted anywhere.
    auto& list = GlobalList();
    for (ResourceLogicalLocation* at = list.GetHead(); at; at = list.Next(at))
        std::erase_if(at->mMounts, [this](const ResourceLogicalLocationMount& m) { return m.mpLocation == this; });
    ForgetLogicalRegistryPointersTo(this);
}

bool ResourceLogicalLocation::GetResourceAddresses(ResourceAddressMap& addresses, const String* mask) {
    bool ok = true;
    ForEachMount([&](ResourceLogicalLocation& sub) {
        ok = sub.GetResourceAddresses(addresses, mask) && ok;
        return true;
    });
    return ok;
}

bool ResourceLogicalLocation::GetResourceLocations(ResourceLocationMap& locations, const String* mask) {
    bool ok = true;
    ForEachMount([&](ResourceLogicalLocation& sub) {
        ok = sub.GetResourceLocations(locations, mask) && ok;
        return true;
    });
    return ok;
}

bool ResourceLogicalLocation::GetResourceNames(Set<Symbol>& names, const String* mask) {
    bool ok = true;
    ForEachMount([&](ResourceLogicalLocation& sub) {
        ok = sub.GetResourceNames(names, mask) && ok;
        return true;
    });
    return ok;
}

bool ResourceLogicalLocation::GetResourceNameStrings(Set<String>& names, const String* mask) {
    bool ok = true;
    ForEachMount([&](ResourceLogicalLocation& sub) {
        ok = sub.GetResourceNameStrings(names, mask) && ok;
        return true;
    });
    return ok;
}

ResourceAddress ResourceLogicalLocation::GetResourceAddress(const Symbol& name) {
    CriticalSectionLock hold(LogicalRegistryLock());
    Ptr<ResourceConcreteLocation> holder = LocateResource(name);
    if (!holder) return ResourceAddress();
    return holder->GetAddress().MakeChildAddress(name);
}

Ptr<ResourceConcreteLocation> ResourceLogicalLocation::LocateResource(const Symbol& name) {
    Ptr<ResourceConcreteLocation> found;
    ForEachMount([&](ResourceLogicalLocation& sub) {
        found = sub.LocateResource(name);
        return !found;
    });
    return found;
}

std::vector<ResourceLogicalLocationMount> ResourceLogicalLocation::GetSubLocations() const {
    CriticalSectionLock hold(LogicalRegistryLock());
    return mMounts;
}

bool ResourceLogicalLocation::Reaches(const ResourceLogicalLocation* target) const {
    if (this == target) return true;
    for (const ResourceLogicalLocationMount& mount : mMounts)
        if (mount.mpLocation->Reaches(target)) return true;
    return false;
}

bool ResourceLogicalLocation::AddSubLocation(const Symbol& setName, int32_t priority,
                                             const Ptr<ResourceLogicalLocation>& location) {
    if (!location) return false;
    CriticalSectionLock hold(LogicalRegistryLock());
    if (location->Reaches(this)) return false;
    auto at = std::find_if(mMounts.begin(), mMounts.end(),
                           [priority](const ResourceLogicalLocationMount& m) { return m.mPriority < priority; });
    mMounts.insert(at, ResourceLogicalLocationMount{setName, priority, location});
    return true;
}

void ResourceLogicalLocation::RemoveSubLocation(const Symbol& setName, const Ptr<ResourceLogicalLocation>& location) {
    CriticalSectionLock hold(LogicalRegistryLock());
    auto at = std::find_if(mMounts.begin(), mMounts.end(), [&](const ResourceLogicalLocationMount& m) {
        return m.mSetName == setName && m.mpLocation == location;
    });
    if (at != mMounts.end()) mMounts.erase(at);
}

void ResourceLogicalLocation::ClearSubLocations() {
    CriticalSectionLock hold(LogicalRegistryLock());
    mMounts.clear();
}

Ptr<ResourceLogicalLocation> ResourceLogicalLocation::Find(const Symbol& name) {
    CriticalSectionLock hold(LogicalRegistryLock());
    auto& list = GlobalList();
    for (ResourceLogicalLocation* at = list.GetHead(); at; at = list.Next(at))
        if (at->mName == name) return at;
    return nullptr;
}

void ResourceLogicalLocation::EnumerateNames(Set<Symbol>& names) {
    CriticalSectionLock hold(LogicalRegistryLock());
    auto& list = GlobalList();
    for (ResourceLogicalLocation* at = list.GetHead(); at; at = list.Next(at)) names.insert(at->mName);
}

void ResourceLogicalLocation::DestroyAll() {
    // Sets name locations; they go first, as at shutdown.
    ResourcePatchSet::DeleteAll();
    CriticalSectionLock hold(LogicalRegistryLock());
    auto& list = GlobalList();
    for (ResourceLogicalLocation* at = list.GetHead(); at; at = list.Next(at)) at->mMounts.clear();
    while (ResourceLogicalLocation* head = list.GetHead()) {
        list.Remove(head);
        delete head;
    }
}

int32_t ResourceLogicalLocation::GetCount() {
    CriticalSectionLock hold(LogicalRegistryLock());
    return GlobalList().GetCount();
}
