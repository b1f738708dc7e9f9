#pragma once
// ResourcePatchSet: a named group of location mappings switched on and off as one. Each
// mapping mounts a source location into a destination logical location under the set's
// name at the set's priority. Enabling mounts every source; disabling first unloads every
// cached resource that came from the sources, then unmounts them. Games use sets for
// their data layers; the engine makes "User Data" and "Temp Space" at start-up.
//
// Every set is in one global list in creation order, from construction until DeleteAll
// (shutdown). Ptr<ResourcePatchSet> counts holders only: the count never deletes a set.
// Main thread only: the list is not locked (mounting takes the location locks itself).
#include <cstdint>

#include "meta/DCArray.h"
#include "core/IntrusiveList.h"
#include "meta/Map.h"
#include "core/Ptr.h"
#include "meta/Set.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaClass.h"
#include "resource/ResourceLogicalLocation.h"

class ResourcePatchSet;
void PtrModifyRefCount(ResourcePatchSet* set, int delta);

class ResourcePatchSet : public ListNode<ResourcePatchSet, 0> {
public:
    enum Flag : uint32_t {
        eSet_Enabled = 0x2,
        eSet_Dynamic = 0x4,
        eSet_Bootable = 0x8,
        eSet_Sticky = 0x10,
    };

    // One mapping. Both locations are found by name whenever they are used, so a
    // mapping may name a location that exists only later.
    struct SetData {
        Symbol mSrcLocation;
        Symbol mDstLocation;
        GE_META_CLASS("ResourcePatchSet::SetData", 0);
    };

    // Unnamed, priority 0, no flags, no mappings; appended to the global list.
    ResourcePatchSet();
    // Leaves the global list (mounts it made stay: disable first).
    virtual ~ResourcePatchSet();
    ResourcePatchSet(const ResourcePatchSet&) = delete;
    ResourcePatchSet& operator=(const ResourcePatchSet&) = delete;

    void SetName(const Symbol& name) { mSetName = name; }
    const Symbol& GetName() const { return mSetName; }
    // Used by the next Enable.
    void SetPriority(int32_t priority) { mPriority = priority; }
    int32_t GetPriority() const { return mPriority; }
    // The flag word, changed in place by callers.
    uint32_t& GetFlags() { return mFlags; }
    bool IsEnabled() const { return (mFlags & eSet_Enabled) != 0; }

    // Appends a mapping; it takes effect at the next Enable. Mappings are never removed.
    void AddMapping(const Symbol& source, const Symbol& destination);
    const DCArray<SetData, 10>& GetMappings() const { return mSetData; }

    // The first holder of name among the sources, mapping by mapping; null when none.
    Ptr<ResourceConcreteLocation> LocateResource(const Symbol& name);
    // The child address of name under the holder LocateResource finds; empty when none.
    ResourceAddress ResolveAddress(const Symbol& name);
    // Every source's resources and their addresses; the AND of the sources' answers
    // (true with no mappings; a missing source adds nothing and does not fail).
    bool GetResourceAddresses(ResourceAddressMap& addresses);

    // Unloads every cached resource of the sources, in passes until a pass unloads
    // nothing (unloading one may release others). False when some stay loaded; their
    // names are then appended to stillLoaded (when given).
    bool UnloadResources(DCArray<Symbol>* stillLoaded);
    // Mounts every mapping whose source and destination exist (a source this set has
    // mounted there already is not mounted twice), sets eSet_Enabled and resets the cache's failed records so names missing
    // before can load. With reapply on an enabled set, its resources are unloaded first;
    // false, nothing changed, when some stay loaded.
    bool Enable(bool reapply);
    // Unloads the resources (names that stay loaded go to stillLoaded), then unmounts
    // what Enable mounted and clears eSet_Enabled. Without force, false and nothing
    // changed while some resource stays loaded; with force, those stay loaded.
    bool Disable(bool force, DCArray<Symbol>* stillLoaded);

    // The first set created with that name; null when none.
    static Ptr<ResourcePatchSet> Find(const Symbol& name);
    // Every set's name (in creation order) whose Symbol text (its decimal value, as
    // Symbol::AsString gives it) matches the wildcard mask; every set for a null mask.
    static void GetSetNames(Set<Symbol>& names, const String* mask);
    // The same as name -> set; a later set of the same name replaces the mapped one.
    static void GetSets(Map<Symbol, Ptr<ResourcePatchSet>>& sets, const String* mask);
    // Deletes every set whatever its count (shutdown; drop your Ptrs first).
    static void DeleteAll();
    static int32_t GetCount();

    // The name, then per mapping the destination and source names, on the console.
    virtual void Describe();

    int32_t mRefCount = 0;

    // Preference keys mirroring the sets enabled through Enable (name -> priority) and
    // the enabled sticky sets.
    static constexpr const char* kActiveSetsKey = "Resource Active Sets";
    static constexpr const char* kStickySetsKey = "Resource Sticky Sets";

private:
    // Looks both locations of a mapping up; false when either is missing.
    static bool FindMapping(const SetData& mapping, Ptr<ResourceLogicalLocation>& source,
                            Ptr<ResourceLogicalLocation>& destination);
    // Records this set's enabled state in the preferences' own keys (nothing without
    // preferences).
    void MirrorToPreferences();

    Symbol mSetName;
    int32_t mPriority = 0;
    uint32_t mFlags = 0;
    DCArray<SetData, 10> mSetData; // grows by max(10, capacity)
};
