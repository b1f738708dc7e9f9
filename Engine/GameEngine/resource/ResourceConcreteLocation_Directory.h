#pragma once
// ResourceConcreteLocation_Directory: the concrete location whose resources are the files
// of one folder. Every storage operation goes to the folder's ResourceDirectory; the
// location adds no lock of its own. Registered in list 1 under the name it was made
// with. Its resources are children of the folder address, the same address that parsing
// a file's full path gives, so FindByAddress with a file's folder address finds it.
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourceDirectory.h"

class ResourceConcreteLocation_Directory final : public ResourceConcreteLocation {
public:
    // The registered location of that name when there is one (whatever its type);
    // otherwise a new location over directory; null when directory is null.
    static Ptr<ResourceConcreteLocation> Create(const Symbol& name, const Ptr<ResourceDirectory>& directory);
    // The registered location of that name when there is one (even over another folder);
    // otherwise a new location over the directory of path (ResourceDirectory::
    // FindOrCreate, making missing folders when asked); null when the path gives none.
    static Ptr<ResourceConcreteLocation> FindOrCreate(const Symbol& name, const String& path, bool createFolders);

    // Forgets the directory (which belongs to the directory registry).
    ~ResourceConcreteLocation_Directory() override = default;

    ResourceDirectory* GetDirectory() const { return mpDirectory.get(); }

    // The folder's file names matching the mask, as Symbols; false, adding nothing, when
    // the folder could not be listed.
    bool GetResourceNames(Set<Symbol>& names, const String* mask) override;
    // The folder's file names as the disk spells them.
    bool GetResourceNameStrings(Set<String>& names, const String* mask) override;
    const ResourceAddress& GetAddress() override { return mpDirectory->GetAddress(); }
    bool HasResource(const Symbol& name) override { return mpDirectory->HasResource(name); }
    int32_t GetResourceAccess(const Symbol& name) override { return mpDirectory->GetResourceAccess(name); }
    bool SetResourceAccess(const Symbol& name, int32_t access) override {
        return mpDirectory->SetResourceAccess(name, access);
    }
    // A listed file made writable; false for a file the folder does not list (also one
    // made on disk since the last listing).
    bool MakeResourceWritable(const Symbol& name) override;
    bool ReservedResourceQuery(const Symbol&) override { return false; }
    bool GetResourceInfo(const Symbol& name, ResourceLocationInfo& info) override {
        return mpDirectory->GetResourceInfo(name, info);
    }
    String GetResourceName(const Symbol& name) override { return mpDirectory->GetResourceName(name); }
    Ptr<DataStream> CreateResource(const String& name, int32_t mode) override;
    Ptr<DataStream> OpenResource(const Symbol& name, int32_t mode, int32_t create) override;
    bool DeleteResource(const Symbol& name) override { return mpDirectory->DeleteResource(name); }

private:
    ResourceConcreteLocation_Directory(const Symbol& name, const Ptr<ResourceDirectory>& directory)
        : ResourceConcreteLocation(name, 1), mpDirectory(directory) {}

    Ptr<ResourceDirectory> mpDirectory; // never null; holds no count
};
