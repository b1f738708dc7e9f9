#include "resource/ResourceLocation_QMArchive.h"

#include "resource/ResourceDirectory.h"
#include "resource/ResourceLocationInfo.h"

Ptr<ResourceConcreteLocation> ResourceLocation_QMArchive::Create(const Symbol& name, const Ptr<DataStream>& file) {
    // The look-up and the construction are one step, and the logical lock comes first.
    CriticalSectionLock hold(LogicalRegistryLock());
    if (Ptr<ResourceConcreteLocation> existing = FindByName(name)) return existing;
    if (!file) return nullptr;
    std::unique_ptr<QMArchive2> archive = QMArchive2::Open(file);
    if (!archive) return nullptr;
    return new ResourceLocation_QMArchive(name, std::move(archive));
}

QMArchive2* ResourceLocation_QMArchive::SetArchive(const Ptr<ResourceConcreteLocation>& location,
                                                   const Ptr<DataStream>& file) {
    auto* self = dynamic_cast<ResourceLocation_QMArchive*>(location.get());
    if (!self || !file) return nullptr;
    std::unique_ptr<QMArchive2> archive = QMArchive2::Open(file);
    if (!archive) return nullptr;
    // Lookups on other threads walk the location under the registry locks.
    CriticalSectionLock logical(LogicalRegistryLock());
    CriticalSectionLock concrete(ConcreteRegistryLock());
    std::lock_guard names(self->mNameLock);
    self->mpArchive.swap(archive);
    return self->mpArchive.get();
}

bool ResourceLocation_QMArchive::GetResourceNames(Set<Symbol>& names, const String* mask) {
    std::lock_guard hold(mNameLock);
    if (mask) return mpArchive->GetResourceNames(&names, nullptr, mask->c_str());
    for (const QMArchive2::ResourceEntry& entry : mpArchive->GetEntries()) names.insert(Symbol(entry.mNameCRC));
    return true;
}

bool ResourceLocation_QMArchive::GetResourceNameStrings(Set<String>& names, const String* mask) {
    std::lock_guard hold(mNameLock);
    return mpArchive->GetResourceNames(nullptr, &names, mask ? mask->c_str() : nullptr);
}

String ResourceLocation_QMArchive::GetResourceName(const Symbol& name) {
    std::lock_guard hold(mNameLock);
    return mpArchive->GetResourceName(name);
}

bool ResourceLocation_QMArchive::GetResourceInfo(const Symbol& name, ResourceLocationInfo& info) {
    const QMArchive2::ResourceEntry* entry = mpArchive->FindResource(name);
    if (!entry) return false;
    info.mSize = entry->mSize;
    info.mOffset = entry->mOffset;
    info.mPreloadSize = entry->mPreloadSize;
    return true;
}

Ptr<DataStream> ResourceLocation_QMArchive::OpenResource(const Symbol& name, int32_t mode, int32_t) {
    if (mode & kResourceModeWrite) return nullptr;
    return mpArchive->OpenResource(name);
}
