#pragma once
// ResourceLocation_QMArchive: the concrete location whose resources are the entries of
// one resource archive (QMArchive2.h). Registered in list 1 under its name, it takes part
// in lookups like a folder location, but it is read-only: every write, create, delete
// and access change refuses. The location owns its archive for its whole life.
//
// The archive's name page cache is guarded by the location's own name lock, taken after
// the registry locks and holding nothing else, so names may be asked from any thread.
#include <memory>
#include <mutex>

#include "resource/QMArchive2.h"
#include "resource/ResourceConcreteLocation.h"

class ResourceLocation_QMArchive final : public ResourceConcreteLocation {
public:
    // The registered location of that name when there is one, whatever its kind (the
    // file is not read then); otherwise a new location over the archive in file; null,
    // registering nothing, when file is not an archive in a container.
    static Ptr<ResourceConcreteLocation> Create(const Symbol& name, const Ptr<DataStream>& file);
    // When location is an archive location and file opens as an archive, the new archive
    // replaces (and deletes) the old one and is returned; otherwise null, nothing changes.
    static QMArchive2* SetArchive(const Ptr<ResourceConcreteLocation>& location, const Ptr<DataStream>& file);

    // Deletes the archive (releasing its streams); the base leaves the registry.
    ~ResourceLocation_QMArchive() override = default;

    QMArchive2& GetArchive() const { return *mpArchive; }

    // With a mask, the names whose stored text matches (the name pages are read);
    // without, every entry's hash, no name read. True.
    bool GetResourceNames(Set<Symbol>& names, const String* mask) override;
    // The stored texts matching the mask. True.
    bool GetResourceNameStrings(Set<String>& names, const String* mask) override;
    // The kind-6 address on the archive file's address.
    const ResourceAddress& GetAddress() override { return mpArchive->GetArchiveAddress(); }
    bool HasResource(const Symbol& name) override { return mpArchive->HasResource(name); }
    // 1 (read-only) for a held name, else 0.
    int32_t GetResourceAccess(const Symbol& name) override { return HasResource(name) ? 1 : 0; }
    bool SetResourceAccess(const Symbol&, int32_t) override { return false; }
    bool MakeResourceWritable(const Symbol&) override { return false; }
    bool ReservedResourceQuery(const Symbol&) override { return false; }
    // Size, offset in the container and preload size of the entry; the times are left
    // as they were. False, info untouched, when absent.
    bool GetResourceInfo(const Symbol& name, ResourceLocationInfo& info) override;
    String GetResourceName(const Symbol& name) override;
    Ptr<DataStream> CreateResource(const String&, int32_t) override { return nullptr; }
    // Null for a mode with the write bit; otherwise the entry's stream (null when absent).
    Ptr<DataStream> OpenResource(const Symbol& name, int32_t mode, int32_t create) override;
    bool DeleteResource(const Symbol&) override { return false; }

private:
    ResourceLocation_QMArchive(const Symbol& name, std::unique_ptr<QMArchive2> archive)
        : ResourceConcreteLocation(name, 1), mpArchive(std::move(archive)) {}

    std::unique_ptr<QMArchive2> mpArchive; // never null
    std::mutex mNameLock;                  // the archive's name pages
};
