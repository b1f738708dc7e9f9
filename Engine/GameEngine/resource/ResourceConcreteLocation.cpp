#include "resource/ResourceConcreteLocation.h"

#include "core/SymbolNames.h"

#include "stream/DataStream.h"
#include "stream/ResourceStreamOpener.h"

namespace {

using Hold = CriticalSectionLock;
using ConcreteList = IntrusiveList<ResourceConcreteLocation, 0>;

// The two registry lists, guarded by the concrete-registry lock.
ConcreteList& RegistryList(int32_t index) {
    static ConcreteList lists[2];
    return lists[index];
}

// Meta streams open resources by location address through this.
Ptr<DataStream> OpenInConcreteLocation(const ResourceAddress& location, const Symbol& name, int32_t mode,
                                       int32_t create) {
    Ptr<ResourceConcreteLocation> at = ResourceConcreteLocation::FindByAddress(location);
    return at ? at->OpenResource(name, mode, create) : nullptr;
}

} // namespace

CriticalSection& ConcreteRegistryLock() {
    // Never destroyed: locations may still be looked up while static objects go away.
    static CriticalSection* lock = new CriticalSection();
    return *lock;
}

void PtrModifyRefCount(ResourceConcreteLocation* location, int delta) {
    location->mRegistryRefCount.fetch_add(delta > 0 ? 1 : -1, std::memory_order_relaxed);
}

ResourceConcreteLocation::ResourceConcreteLocation(const Symbol& name, int32_t listIndex)
    : ResourceLogicalLocation(name), mListIndex(listIndex == 0 ? 0 : 1) {
    SetResourceStreamOpener(&OpenInConcreteLocation);
    Hold hold(ConcreteRegistryLock());
    RegistryList(mListIndex).PushFront(this);
}

ResourceConcreteLocation::~ResourceConcreteLocation() {
    Hold hold(ConcreteRegistryLock());
    RegistryList(mListIndex).Remove(this);
}

bool ResourceConcreteLocation::GetResourceAddresses(ResourceAddressMap& addresses, const String* mask) {
    Hold logical(LogicalRegistryLock());
    Hold concrete(ConcreteRegistryLock());
    ResourceLogicalLocation::GetResourceAddresses(addresses, mask);
    Set<Symbol> own;
    GetResourceNames(own, mask);
    const ResourceAddress& address = GetAddress();
    for (const Symbol& name : own)
        if (addresses.find(name) == addresses.end()) addresses.emplace(name, address.MakeChildAddress(name));
    return true;
}

bool ResourceConcreteLocation::GetResourceLocations(ResourceLocationMap& locations, const String* mask) {
    Hold logical(LogicalRegistryLock());
    Hold concrete(ConcreteRegistryLock());
    ResourceLogicalLocation::GetResourceLocations(locations, mask);
    Set<Symbol> own;
    GetResourceNames(own, mask);
    for (const Symbol& name : own)
        if (locations.find(name) == locations.end()) locations.emplace(name, Ptr<ResourceConcreteLocation>(this));
    return true;
}

bool ResourceConcreteLocation::GetResourceNameStrings(Set<String>& names, const String* mask) {
    Hold logical(LogicalRegistryLock());
    Hold concrete(ConcreteRegistryLock());
    Set<Symbol> own;
    GetResourceNames(own, mask);
    for (const Symbol& name : own) names.insert(GetResourceName(name));
    return true;
}

Ptr<ResourceConcreteLocation> ResourceConcreteLocation::LocateResource(const Symbol& name) {
    Hold logical(LogicalRegistryLock());
    Hold concrete(ConcreteRegistryLock());
    Ptr<ResourceConcreteLocation> found = ResourceLogicalLocation::LocateResource(name);
    if (!found && HasResource(name)) found = this;
    return found;
}

Ptr<ResourceConcreteLocation> ResourceConcreteLocation::FindByName(const Symbol& name) {
    Hold hold(ConcreteRegistryLock());
    for (int32_t index = 0; index < 2; ++index)
        for (ResourceConcreteLocation* at = RegistryList(index).GetHead(); at; at = ConcreteList::Next(at))
            if (at->GetName() == name) return at;
    return nullptr;
}

Ptr<ResourceConcreteLocation> ResourceConcreteLocation::FindByAddress(const ResourceAddress& address) {
    Hold hold(ConcreteRegistryLock());
    for (ResourceConcreteLocation* at = RegistryList(1).GetHead(); at; at = ConcreteList::Next(at))
        if (at->GetAddress() == address) return at;
    return nullptr;
}

Ptr<ResourceConcreteLocation> ResourceConcreteLocation::FindHolderOf(const ResourceAddress& resource) {
    const ResourceAddress* where = resource.GetResolvedLocation();
    return where && !where->IsEmpty() ? FindByAddress(*where) : nullptr;
}

void ResourceConcreteLocation::EnumerateNames(Set<Symbol>& names) {
    Hold hold(ConcreteRegistryLock());
    for (int32_t index = 0; index < 2; ++index)
        for (ResourceConcreteLocation* at = RegistryList(index).GetHead(); at; at = ConcreteList::Next(at))
            names.insert(at->GetName());
}

int32_t ResourceConcreteLocation::CopyContents(const Ptr<ResourceConcreteLocation>& destination,
                                               const Ptr<ResourceConcreteLocation>& source, bool deleteExtra) {
    if (!destination || !source) return 0;
    Set<String> sourceNames;
    Set<Symbol> extra;
    source->GetResourceNameStrings(sourceNames, nullptr);
    destination->GetResourceNames(extra, nullptr);
    int32_t copied = 0;
    for (const String& text : sourceNames) {
        const Symbol name(text);
        Ptr<DataStream> in = source->OpenResource(name, 1, 0);
        if (!in) continue;
        Ptr<DataStream> out = destination->CreateResource(text, 2);
        if (!out) continue;
        if (in->CopyToStream(out, 0, 0, 0) == 0) continue;
        ++copied;
        extra.erase(name);
    }
    if (deleteExtra)
        for (const Symbol& name : extra) destination->DeleteResource(name);
    return copied;
}

void ResourceConcreteLocation::RememberNameText(const Symbol& name) {
    String known;
    if (name.IsEmpty() || FindSymbolName(name.GetCRC(), &known)) return;
    const String text = GetResourceName(name);
    // Making the Symbol remembers its text under its own value, name's when they agree.
    if (!text.empty()) (void)Symbol(text);
}
