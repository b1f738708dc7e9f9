#pragma once
// ResourceConcreteLocation: a place that really holds resource bytes (a folder, an
// archive, a bundle). Its own resources are named by Symbol; mounted sub-locations are
// consulted before them. Every concrete location is entered, at construction, at the head
// of one of two registry lists (directories, archives and bundles use list 1), where it
// is found by name or by its own address.
//
// The concrete-registry lock (ConcreteRegistryLock, re-entrant) guards both lists and is
// held by the base bodies below while they ask mounts and the location's own listing.
// The logical-registry lock is always taken before it, a folder's lock after it.
//
// Ptr<ResourceConcreteLocation> counts registry references; reaching zero destroys
// nothing.
#include "resource/ResourceLogicalLocation.h"

class DataStream;
void PtrModifyRefCount(DataStream* stream, int delta);
struct ResourceLocationInfo;

// The concrete-registry lock.
CriticalSection& ConcreteRegistryLock();

class ResourceConcreteLocation : public ResourceLogicalLocation, public ListNode<ResourceConcreteLocation, 0> {
public:
    using ConcreteNode = ListNode<ResourceConcreteLocation, 0>;

    // Enters the logical list and the head of registry list listIndex (0 or 1; anything
    // else counts as 1).
    ResourceConcreteLocation(const Symbol& name, int32_t listIndex);
    // Leaves the registry list, then the logical list.
    ~ResourceConcreteLocation() override;

    // Mounts first, then every own name (GetResourceNames) not yet a key, mapped to its
    // child address under GetAddress. True.
    bool GetResourceAddresses(ResourceAddressMap& addresses, const String* mask) override;
    // The same walk; own names map to this location. True.
    bool GetResourceLocations(ResourceLocationMap& locations, const String* mask) override;
    // Own names only, as Symbols; false when the listing failed.
    bool GetResourceNames(Set<Symbol>& names, const String* mask) override = 0;
    // Own names only (mounts are not asked), as stored texts. True.
    bool GetResourceNameStrings(Set<String>& names, const String* mask) override;
    // The first holder among the mounts; else this location when it holds name; else null.
    Ptr<ResourceConcreteLocation> LocateResource(const Symbol& name) override;

    // The location's own address: a folder (kind 2), an archive (6) or a bundle (7).
    virtual const ResourceAddress& GetAddress() = 0;
    // Whether the location itself holds name.
    virtual bool HasResource(const Symbol& name) = 0;
    // 0 absent; bit 0 readable, bit 1 writable (1 read-only, 3 writable).
    virtual int32_t GetResourceAccess(const Symbol& name) = 0;
    // Bit 1 of access set makes the resource writable, clear read-only; false where the
    // storage cannot change it.
    virtual bool SetResourceAccess(const Symbol& name, int32_t access) = 0;
    // True when the resource exists and is writable afterwards; saving calls it before
    // opening for write.
    virtual bool MakeResourceWritable(const Symbol& name) = 0;
    // Every location answers false.
    virtual bool ReservedResourceQuery(const Symbol& name) = 0;
    // Fills what the location knows of the resource; false when absent.
    virtual bool GetResourceInfo(const Symbol& name, ResourceLocationInfo& info) = 0;
    // The stored text of name; empty when absent.
    virtual String GetResourceName(const Symbol& name) = 0;
    // Teaches the Symbol name table how this location spells name, when the table does not
    // know it yet (an archive holds its names as values until asked), so that reports name
    // the resource by its text.
    void RememberNameText(const Symbol& name);
    // Creates (or replaces) the resource named by text and opens it with mode (bit 0
    // read, bit 1 write); null without bit 1 or where creation is impossible.
    virtual Ptr<DataStream> CreateResource(const String& name, int32_t mode) = 0;
    // Opens an existing resource; create 1 truncates a writable file, 0 leaves it. Null
    // when absent or the mode is refused. Readers pass (1, 0), writers (2, 1).
    virtual Ptr<DataStream> OpenResource(const Symbol& name, int32_t mode, int32_t create) = 0;
    // Removes the resource; false when absent or impossible.
    virtual bool DeleteResource(const Symbol& name) = 0;

    int32_t GetListIndex() const { return mListIndex; }
    int32_t GetRegistryRefCount() const { return mRegistryRefCount.load(std::memory_order_relaxed); }

    // List 0, then list 1, each from the head: the newest location of that name; null
    // when none.
    static Ptr<ResourceConcreteLocation> FindByName(const Symbol& name);
    // List 1 only, from the head: the first location whose GetAddress equals address.
    static Ptr<ResourceConcreteLocation> FindByAddress(const ResourceAddress& address);
    // FindByAddress of the location that holds the resolved form of a resource's address
    // (ResourceAddress::GetResolvedLocation); null when it resolves to none.
    static Ptr<ResourceConcreteLocation> FindHolderOf(const ResourceAddress& resource);
    // Adds the name of every registered location.
    static void EnumerateNames(Set<Symbol>& names);
    // Copies every resource of source into destination (read mode 1, create mode 2) and
    // answers how many moved a non-zero number of bytes; with deleteExtra, removes from
    // destination every resource that source did not supply.
    static int32_t CopyContents(const Ptr<ResourceConcreteLocation>& destination,
                                const Ptr<ResourceConcreteLocation>& source, bool deleteExtra);

    std::atomic<int32_t> mRegistryRefCount{0};

private:
    int32_t mListIndex;
};
