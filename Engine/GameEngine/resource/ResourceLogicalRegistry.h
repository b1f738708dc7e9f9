#pragma once
// The logical registry: the master location "<>", the default concrete location, and the
// registry operations that reach the resource namespace through the master. Each
// operation holds the logical-registry lock for its whole duration, walk included, so any
// thread may call them. Before the master exists (ResourceLogicalLocation::
// InitializeRegistry) and after shutdown they find and list nothing.
#include "resource/ResourceConcreteLocation.h"

// Mount priority of "<User>" in the master: above every resource set.
constexpr int32_t kUserLocationPriority = 10000;

// Drops the master pointer (the location itself goes with DestroyAll).
void ForgetMasterLocation();
// The master; null before it is made.
Ptr<ResourceLogicalLocation> GetMasterLocation();

// Stores location as the default concrete location (scripts set it; nothing reads it
// back). The stored pointer adds no count; a destroyed location stops being the default.
void SetDefaultConcreteLocation(const Ptr<ResourceConcreteLocation>& location);
Ptr<ResourceConcreteLocation> GetDefaultConcreteLocation();

// Makes the logical location "<Temp>" and the enabled patch set "Temp Space" that
// mounts the temporary folder's location into it (by the folder location's name).
// "<Temp>" is not mounted into the master: plain names never resolve into the temporary
// folder; <Temp>/ addresses reach it. False for a null folder.
bool CreateTempLogicalLocation(const Ptr<ResourceConcreteLocation>& folder);
// Makes "<User>" and the enabled set "User Data" over the user-data folder's location
// likewise, and mounts "<User>" into the master under "User" at kUserLocationPriority.
// False for a null folder.
bool CreateUserLogicalLocation(const Ptr<ResourceConcreteLocation>& folder);

// The master's GetResourceNames, GetResourceNameStrings, GetResourceLocations and
// GetResourceAddresses; true.
bool EnumerateResourceSymbols(Set<Symbol>& names, const String* mask);
bool EnumerateResourceNameStrings(Set<String>& names, const String* mask);
bool CollectResourceLocations(ResourceLocationMap& locations, const String* mask);
bool CollectResourceAddresses(ResourceAddressMap& addresses, const String* mask);
// The master's GetResourceAddress: where a plain name lives; empty when nowhere.
ResourceAddress LocateResourceAddress(const Symbol& name);
// The concrete location that holds a plain name, through the master; null when none.
Ptr<ResourceConcreteLocation> FindResourceLocation(const Symbol& name);
bool IsResourceLocated(const Symbol& name);

// For the location destructor: forgets the master or default pointer when it is location.
void ForgetLogicalRegistryPointersTo(const ResourceLogicalLocation* location);
