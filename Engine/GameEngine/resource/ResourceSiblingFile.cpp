#include "resource/ResourceSiblingFile.h"

#include "Platform/PlatformFile.h"
#include "Platform/PlatformFiles.h"
#include "core/Symbol.h"
#include "stream/DataStream.h"
#include "stream/DataStreamFile.h"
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

constexpr std::string_view kSiblingSuffix = ".new";

String NameFor(const String& name) { return name + String(kSiblingSuffix); }

bool IsSiblingName(std::string_view fileName) {
    return fileName.size() > kSiblingSuffix.size() && fileName.ends_with(kSiblingSuffix);
}

bool IsSupported(const Ptr<ResourceConcreteLocation>& location) { return FolderOf(location) != nullptr; }

Ptr<DataStream> Create(const Ptr<ResourceConcreteLocation>& location, const String& sibling) {
    ResourceDirectory* folder = FolderOf(location);
    if (!folder || sibling.empty() || sibling.find_first_of(std::string_view("/\0", 2)) != String::npos) return nullptr;
    const String path = PathIn(folder, sibling);
    // A stale sibling, or a link planted in its place, goes first (a link, not what it
    // points to); the new file is made exclusively and never through a link, so a save
    // cannot write outside the folder.
    plat::DeleteFile(path.c_str());
    Ptr<DataStream> stream = DataStreamFile::Open(path, plat::kFileRead | plat::kFileWrite, plat::kCreateNew);
    if (stream) stream->mResourceAddress = location->GetAddress().MakeChildAddress(Symbol(sibling));
    return stream;
}

bool Place(const Ptr<ResourceConcreteLocation>& location, const String& sibling, const String& name, PlaceSync sync) {
    ResourceDirectory* folder = FolderOf(location);
    if (!folder || sibling.empty() || name.empty()) return false;
    const String from = PathIn(folder, sibling);
    const String to = PathIn(folder, name);
    // Flushed before and after the rename: a crash leaves the old file or the new, whole.
    const bool placed = sync == PlaceSync::kDataAndFolder ? plat::ReplaceFileDurably(from.c_str(), to.c_str())
                                                          : plat::RenameFile(from.c_str(), to.c_str());
    if (!placed) {
        plat::DeleteFile(from.c_str());
        return false;
    }
    if (sync == PlaceSync::kFolder) plat::SyncFolder(folder->GetPath().c_str());
    // Reading the whole folder again here made every save cost as much as the folder is large.
    folder->NoteFile(name);
    return true;
}

void Discard(const Ptr<ResourceConcreteLocation>& location, const String& sibling) {
    ResourceDirectory* folder = FolderOf(location);
    if (!folder || sibling.empty()) return;
    plat::DeleteFile(PathIn(folder, sibling).c_str());
}

bool SetAside(const Ptr<ResourceConcreteLocation>& location, const String& name, const char* suffix, int keep) {
    ResourceDirectory* folder = FolderOf(location);
    if (!folder || name.empty()) return false;
    const bool moved = plat::MoveAsideKeepingNewest(PathIn(folder, name).c_str(), suffix, keep);
    folder->Refresh();
    return moved;
}

} // namespace ResourceSiblingFile
