#include "resource/ResourceLogicalRegistry.h"

#include "stream/ResourceAddressResolver.h"
#include "resource/ResourcePatchSet.h"

namespace {

// Guarded by the logical-registry lock; neither pointer adds a count.
ResourceLogicalLocation* gpMaster = nullptr;
ResourceConcreteLocation* gpDefault = nullptr;

using Hold = CriticalSectionLock;

// Plain and logical addresses resolve through the registries.
class LocationResolver final : public ResourceAddressResolver {
public:
    ResourceAddress FindResourceLocation(const Symbol& name) override {
        Ptr<ResourceConcreteLocation> holder = ::FindResourceLocation(name);
        return holder ? holder->GetAddress() : ResourceAddress();
    }
    ResourceAddress FindConcreteLocationByName(const Symbol& name) override {
        Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::FindByName(name);
        return location ? location->GetAddress() : ResourceAddress();
    }
};

LocationResolver gResolver;

} // namespace

void ResourceLogicalLocation::InitializeRegistry() {
    {
        Hold hold(LogicalRegistryLock());
        if (!gpMaster) gpMaster = new ResourceLogicalLocation(Symbol("<>"));
    }
    ResourceAddressResolver::Set(&gResolver);
}

void ForgetMasterLocation() {
    Hold hold(LogicalRegistryLock());
    gpMaster = nullptr;
}

Ptr<ResourceLogicalLocation> GetMasterLocation() {
    Hold hold(LogicalRegistryLock());
    return gpMaster;
}

void SetDefaultConcreteLocation(const Ptr<ResourceConcreteLocation>& location) {
    Hold hold(LogicalRegistryLock());
    gpDefault = location.get();
}

Ptr<ResourceConcreteLocation> GetDefaultConcreteLocation() {
    Hold hold(LogicalRegistryLock());
    return gpDefault;
}

void ForgetLogicalRegistryPointersTo(const ResourceLogicalLocation* location) {
    Hold hold(LogicalRegistryLock());
    if (gpMaster == location) gpMaster = nullptr;
    if (gpDefault && static_cast<const ResourceLogicalLocation*>(gpDefault) == location) gpDefault = nullptr;
}

namespace {

// The engine's own set of one mapping, folder -> logical, enabled at once.
bool MakeLogicalOver(const char* name, const char* setName, const Ptr<ResourceConcreteLocation>& folder) {
    auto* set = new ResourcePatchSet();
    set->SetName(Symbol(setName));
    set->AddMapping(folder->GetName(), Symbol(name));
    new ResourceLogicalLocation(Symbol(name));
    return set->Enable(false);
}

} // namespace

bool CreateTempLogicalLocation(const Ptr<ResourceConcreteLocation>& folder) {
    if (!folder) return false;
    Hold hold(LogicalRegistryLock());
    return MakeLogicalOver("<Temp>", "Temp Space", folder);
}

bool CreateUserLogicalLocation(const Ptr<ResourceConcreteLocation>& folder) {
    if (!folder) return false;
    Hold hold(LogicalRegistryLock());
    if (!MakeLogicalOver("<User>", "User Data", folder)) return false;
    Ptr<ResourceLogicalLocation> user = ResourceLogicalLocation::Find(Symbol("<User>"));
    if (gpMaster && user) gpMaster->AddSubLocation(Symbol("User"), kUserLocationPriority, user);
    return true;
}

bool EnumerateResourceSymbols(Set<Symbol>& names, const String* mask) {
    Hold hold(LogicalRegistryLock());
    if (gpMaster) gpMaster->GetResourceNames(names, mask);
    return true;
}

bool EnumerateResourceNameStrings(Set<String>& names, const String* mask) {
    Hold hold(LogicalRegistryLock());
    if (gpMaster) gpMaster->GetResourceNameStrings(names, mask);
    return true;
}

bool CollectResourceLocations(ResourceLocationMap& locations, const String* mask) {
    Hold hold(LogicalRegistryLock());
    if (gpMaster) gpMaster->GetResourceLocations(locations, mask);
    return true;
}

bool CollectResourceAddresses(ResourceAddressMap& addresses, const String* mask) {
    Hold hold(LogicalRegistryLock());
    if (gpMaster) gpMaster->GetResourceAddresses(addresses, mask);
    return true;
}

ResourceAddress LocateResourceAddress(const Symbol& name) {
    Hold hold(LogicalRegistryLock());
    return gpMaster ? gpMaster->GetResourceAddress(name) : ResourceAddress();
}

Ptr<ResourceConcreteLocation> FindResourceLocation(const Symbol& name) {
    Hold hold(LogicalRegistryLock());
    return gpMaster ? gpMaster->LocateResource(name) : nullptr;
}

bool IsResourceLocated(const Symbol& name) { return FindResourceLocation(name) != nullptr; }
