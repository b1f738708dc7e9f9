#include "resource/ResourceSiblingFile.h"

#include "Platform/PlatformFiles.h"
#include "core/Symbol.h"
#include "stream/DataStream.h"
#include "resource/ResourceConcreteLocation_Directory.h"

namespace {

ResourceDirectory* FolderOf(const Ptr<ResourceConcreteLocation>& location) {
    auto* folder = dynamic_cast<ResourceConcreteLocation_Directory*>(location.get());
    return folder ? folder->GetDirectory() : nullptr;
}

String PathIn(ResourceDirectory* folder, const String& name) {
    String path = folder->GetPath();
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

} // namespace

namespace ResourceSiblingFile {

String NameFor(const String& name) { return name + ".new"; }

bool IsSupported(const Ptr<ResourceConcreteLocation>& location) { return FolderOf(location) != nullptr; }

Ptr<DataStream> Create(const Ptr<ResourceConcreteLocation>& location, const String& sibling) {
    if (!FolderOf(location) || sibling.empty()) return nullptr;
    return location->CreateResource(sibling, 3);
}

bool Place(const Ptr<ResourceConcreteLocation>& location, const String& sibling, const String& name) {
    ResourceDirectory* folder = FolderOf(location);
    if (!folder || sibling.empty() || name.empty()) return false;
    // Flushed before and after the rename: a crash leaves the old file or the new, whole.
    const bool placed = plat::ReplaceFileDurably(PathIn(folder, sibling).c_str(), PathIn(folder, name).c_str());
    if (!placed) plat::DeleteFile(PathIn(folder, sibling).c_str());
    folder->Refresh();
    return placed;
}

void Discard(const Ptr<ResourceConcreteLocation>& location, const String& sibling) {
    ResourceDirectory* folder = FolderOf(location);
    if (!folder || sibling.empty()) return;
    plat::DeleteFile(PathIn(folder, sibling).c_str());
    folder->Refresh();
}

bool SetAside(const Ptr<ResourceConcreteLocation>& location, const String& name, const char* suffix, int keep) {
    ResourceDirectory* folder = FolderOf(location);
    if (!folder || name.empty()) return false;
    const bool moved = plat::MoveAsideKeepingNewest(PathIn(folder, name).c_str(), suffix, keep);
    folder->Refresh();
    return moved;
}

} // namespace ResourceSiblingFile
