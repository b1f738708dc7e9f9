#pragma once
// ResourceLogicalLocation: a named view onto other locations. It holds no bytes; it
// holds mounts (a location with the set name that mounted it and a priority) and answers
// by asking them, highest priority first; equal priorities keep the order of mounting.
// The master location "<>" is the root of the resource namespace: plain names resolve
// through it. Every concrete location is a logical location too, so it can carry mounts.
//
// Every location ever constructed and not yet destroyed is in one global list, newest
// first. Reference counts (Ptr<ResourceLogicalLocation>) are bookkeeping only: reaching
// zero destroys nothing; DestroyAll deletes every location at shutdown.
//
// Locks, always in this order: the logical-registry lock (LogicalRegistryLock, re-entrant),
// then the concrete-registry lock (ResourceConcreteLocation.h), then a folder's own lock.
// Every walk over mounts and every change of mounts or of the global list holds the
// logical-registry lock, so mounts may change while other threads look names up.
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/CriticalSection.h"
#include "core/IntrusiveList.h"
#include "meta/Map.h"
#include "core/Ptr.h"
#include "meta/Set.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "stream/ResourceAddress.h"

class ResourceLogicalLocation;
class ResourceConcreteLocation;
void PtrModifyRefCount(ResourceLogicalLocation* location, int delta);
void PtrModifyRefCount(ResourceConcreteLocation* location, int delta);

using ResourceAddressMap = Map<Symbol, ResourceAddress>;
using ResourceLocationMap = Map<Symbol, Ptr<ResourceConcreteLocation>>;

// The logical-registry lock.
CriticalSection& LogicalRegistryLock();

// One mount: which set mounted the location and with what priority.
struct ResourceLogicalLocationMount {
    Symbol mSetName;
    int32_t mPriority = 0;
    Ptr<ResourceLogicalLocation> mpLocation;
};

class ResourceLogicalLocation : public ListNode<ResourceLogicalLocation, 0> {
public:
    // Count 0, no mounts, at the head of the global list.
    explicit ResourceLogicalLocation(const Symbol& name);
    // Leaves the global list, drops its own mounts and every mount of itself elsewhere,
    // and stops being the master or default location.
    virtual ~ResourceLogicalLocation();
    ResourceLogicalLocation(const ResourceLogicalLocation&) = delete;
    ResourceLogicalLocation& operator=(const ResourceLogicalLocation&) = delete;

    // Masks are wildcard texts (core/WildcardMatch.h), null for every resource. Maps and
    // sets keep the first value stored for a name, so the highest-priority holder wins.

    // Each mount's GetResourceAddresses in order; the AND of their answers (true with
    // no mounts).
    virtual bool GetResourceAddresses(ResourceAddressMap& addresses, const String* mask);
    // The same with GetResourceLocations.
    virtual bool GetResourceLocations(ResourceLocationMap& locations, const String* mask);
    // The same with GetResourceNames.
    virtual bool GetResourceNames(Set<Symbol>& names, const String* mask);
    // The same with GetResourceNameStrings.
    virtual bool GetResourceNameStrings(Set<String>& names, const String* mask);
    // The child address of name under its holder's own address (LocateResource); the
    // empty address when nothing holds it.
    virtual ResourceAddress GetResourceAddress(const Symbol& name);
    // The first holder of name among the mounts, in order (depth first); null when none.
    virtual Ptr<ResourceConcreteLocation> LocateResource(const Symbol& name);

    const Symbol& GetName() const { return mName; }
    int32_t GetRefCount() const { return mRefCount.load(std::memory_order_relaxed); }
    // A copy of the mounts, in order.
    std::vector<ResourceLogicalLocationMount> GetSubLocations() const;

    // Mounts location under setName with priority, after every mount of equal or higher
    // priority. False, nothing mounted, for a null location or one whose mounts lead back
    // to this location (itself included): a cycle would make every lookup endless.
    bool AddSubLocation(const Symbol& setName, int32_t priority, const Ptr<ResourceLogicalLocation>& location);
    // Removes the first mount whose set name and location both match; nothing when none.
    void RemoveSubLocation(const Symbol& setName, const Ptr<ResourceLogicalLocation>& location);
    void ClearSubLocations();

    // The newest location named name (concrete ones by their registered names); null
    // when none.
    static Ptr<ResourceLogicalLocation> Find(const Symbol& name);
    // Adds the name of every location.
    static void EnumerateNames(Set<Symbol>& names);
    // Shutdown: deletes every resource patch set (they name locations), clears every
    // location's mounts, then deletes every location, head first (concrete ones also
    // leave their registry). The master and default pointers are cleared with them.
    static void DestroyAll();
    // Number of locations in the global list.
    static int32_t GetCount();

    // Makes the master location "<>" when there is none, and installs the registries as
    // the resolver of plain and logical addresses (ResourceAddressResolver).
    static void InitializeRegistry();

    std::atomic<int32_t> mRefCount{0};

protected:
    // Holds the logical-registry lock while it runs: the mounts, in order.
    template <class F> void ForEachMount(F&& visit) {
        CriticalSectionLock hold(LogicalRegistryLock());
        for (const ResourceLogicalLocationMount& mount : mMounts)
            if (!visit(*mount.mpLocation)) break;
    }

private:
    bool Reaches(const ResourceLogicalLocation* target) const;

    Symbol mName;
    std::vector<ResourceLogicalLocationMount> mMounts; // priority descending
};
