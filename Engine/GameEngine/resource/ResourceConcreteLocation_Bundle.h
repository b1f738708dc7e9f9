#pragma once
// ResourceConcreteLocation_Bundle: the concrete location that serves the resources stored
// in one ResourceBundle, so that they are addressed, listed, opened and deleted like files
// in a folder. Registered in list 1 under the name the bundle gives it at attachment.
//
// The location does not hold the bundle: every operation takes the cache record of the
// bundle's own address (made when missing), stamps its last use and uses its object,
// loading it when the record must load. When no bundle results, the operation answers
// false, null or the empty String. It outlives the bundle object: the next operation loads
// the bundle again. Main thread only.
#include "resource/ResourceConcreteLocation.h"

class HandleBase;
class ResourceBundle;

class ResourceConcreteLocation_Bundle final : public ResourceConcreteLocation {
public:
    // The registered location of that name when there is one; otherwise a new bundle
    // location for the bundle at bundleAddress (a resolved resource address).
    static Ptr<ResourceConcreteLocation> FindOrCreate(const Symbol& name, const ResourceAddress& bundleAddress);

    ~ResourceConcreteLocation_Bundle() override;

    // The bundle's own address, and its contents' (the kind-7 address on it).
    const ResourceAddress& GetBundleAddress() const { return mBundleAddress; }

    // No mask: every entry's name. "*.ext": the entries whose type has the extension ext;
    // true. Any other mask, or an extension of no type: false, nothing added.
    bool GetResourceNames(Set<Symbol>& names, const String* mask) override;
    const ResourceAddress& GetAddress() override { return mContentAddress; }
    bool HasResource(const Symbol& name) override;
    // 3 for an entry, else 0.
    int32_t GetResourceAccess(const Symbol& name) override;
    bool SetResourceAccess(const Symbol&, int32_t) override { return false; }
    bool MakeResourceWritable(const Symbol&) override { return false; }
    bool ReservedResourceQuery(const Symbol&) override { return false; }
    // The bundle file's information from the location of its record, then the entry's
    // size, the file's offset plus the entry's, preload size 0.
    bool GetResourceInfo(const Symbol& name, ResourceLocationInfo& info) override;
    // The entry's label (at most 15 characters).
    String GetResourceName(const Symbol& name) override;
    Ptr<DataStream> CreateResource(const String&, int32_t) override { return nullptr; }
    // Mode exactly 1 only: ResourceBundle::OpenResourceStream's window, addressed as the
    // name under this location's address.
    Ptr<DataStream> OpenResource(const Symbol& name, int32_t mode, int32_t create) override;
    // Removes the entries from the bundle in memory; the file changes when it is saved.
    bool DeleteResource(const Symbol& name) override;

private:
    ResourceConcreteLocation_Bundle(const Symbol& name, const ResourceAddress& bundleAddress);

    // The bundle, loaded on demand; null when it cannot be had. holder keeps the record
    // referenced while the caller uses the object.
    ResourceBundle* ObtainBundle(HandleBase& holder);

    ResourceAddress mBundleAddress;
    ResourceAddress mContentAddress;
};
