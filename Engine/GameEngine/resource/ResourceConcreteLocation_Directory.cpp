#include "resource/ResourceConcreteLocation_Directory.h"

#include "stream/DataStream.h"

namespace {
using Hold = CriticalSectionLock;
} // namespace

Ptr<ResourceConcreteLocation> ResourceConcreteLocation_Directory::Create(const Symbol& name,
                                                                         const Ptr<ResourceDirectory>& directory) {
    // The look-up and the construction are one step, and the logical lock comes first.
    Hold hold(LogicalRegistryLock());
    if (Ptr<ResourceConcreteLocation> existing = FindByName(name)) return existing;
    if (!directory) return nullptr;
    return new ResourceConcreteLocation_Directory(name, directory);
}

Ptr<ResourceConcreteLocation> ResourceConcreteLocation_Directory::FindOrCreate(const Symbol& name, const String& path,
                                                                               bool createFolders) {
    Hold hold(LogicalRegistryLock());
    if (Ptr<ResourceConcreteLocation> existing = FindByName(name)) return existing;
    Ptr<ResourceDirectory> directory = ResourceDirectory::FindOrCreate(path, createFolders);
    if (!directory) return nullptr;
    return new ResourceConcreteLocation_Directory(name, directory);
}

bool ResourceConcreteLocation_Directory::GetResourceNames(Set<Symbol>& names, const String* mask) {
    Set<String> texts;
    if (!mpDirectory->GetResourceNames(texts, mask)) return false;
    for (const String& text : texts) names.insert(Symbol(text));
    return true;
}

bool ResourceConcreteLocation_Directory::GetResourceNameStrings(Set<String>& names, const String* mask) {
    return mpDirectory->GetResourceNames(names, mask);
}

bool ResourceConcreteLocation_Directory::MakeResourceWritable(const Symbol& name) {
    return HasResource(name) && SetResourceAccess(name, kResourceModeWrite);
}

Ptr<DataStream> ResourceConcreteLocation_Directory::CreateResource(const String& name, int32_t mode) {
    Ptr<DataStream> stream = mpDirectory->CreateResource(name, mode);
    if (stream) stream->mResourceAddress = GetAddress().MakeChildAddress(Symbol(name));
    return stream;
}

Ptr<DataStream> ResourceConcreteLocation_Directory::OpenResource(const Symbol& name, int32_t mode, int32_t create) {
    Ptr<DataStream> stream = mpDirectory->OpenResource(name, mode, create);
    if (stream) stream->mResourceAddress = GetAddress().MakeChildAddress(name);
    return stream;
}
