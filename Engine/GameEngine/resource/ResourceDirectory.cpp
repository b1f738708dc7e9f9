#include "resource/ResourceDirectory.h"

#include <mutex>
#include <vector>

#include "Platform/PlatformFiles.h"
#include "resource/ResourceDirectory_Disk.h"

namespace {

// The global list. Directories are normally made on the main thread; a lock is cheap
// and keeps a stray worker from damaging the list. It is taken before any
// directory's own lock, never while one is held.
struct DirectoryRegistry {
    std::mutex mLock;
    IntrusiveList<ResourceDirectory, 0> mList;
};

DirectoryRegistry& Registry() {
    static DirectoryRegistry registry;
    return registry;
}

constexpr size_t kMaxPathBytes = 4096;
constexpr int kMaxDepth = 64;

bool GetSubDirectoriesAtDepth(ResourceDirectory& directory, Set<String>& paths, const String* pattern, int depth) {
    Set<String> own;
    bool ok = directory.GetSubDirectoryPaths(own, pattern);
    if (depth >= kMaxDepth) return ok;
    for (const String& path : own) {
        Ptr<ResourceDirectory> sub = ResourceDirectory::FindOrCreate(path, false);
        if (!sub) continue;
        paths.insert(sub->GetPath());
        ok = GetSubDirectoriesAtDepth(*sub, paths, pattern, depth + 1) && ok;
    }
    return ok;
}

struct TrustedFolders {
    std::mutex mLock;
    std::vector<String> mPaths;
    std::vector<bool> mWritable; // beside mPaths
};

TrustedFolders& Trusted() {
    static TrustedFolders trusted;
    return trusted;
}

} // namespace

void ResourceDirectory::TrustFolder(const String& path, bool writable) {
    if (path.empty()) return;
    TrustedFolders& trusted = Trusted();
    std::lock_guard<std::mutex> hold(trusted.mLock);
    trusted.mPaths.push_back(path);
    trusted.mWritable.push_back(writable);
}

void ResourceDirectory::ForgetTrustedFolders() {
    TrustedFolders& trusted = Trusted();
    std::lock_guard<std::mutex> hold(trusted.mLock);
    trusted.mPaths.clear();
    trusted.mWritable.clear();
}

bool ResourceDirectory::StaysInside(const String& path, const String& folder) {
    if (!plat::IsLink(path.c_str())) return true;
    if (plat::IsInsideFolder(path.c_str(), folder.c_str())) return true;
    TrustedFolders& trusted = Trusted();
    std::lock_guard<std::mutex> hold(trusted.mLock);
    for (const String& root : trusted.mPaths)
        if (plat::IsInsideFolder(path.c_str(), root.c_str())) return true;
    return false;
}

bool ResourceDirectory::IsInTrustedFolder(const String& path, bool forWriting) {
    TrustedFolders& trusted = Trusted();
    std::lock_guard<std::mutex> hold(trusted.mLock);
    for (size_t i = 0; i < trusted.mPaths.size(); ++i)
        if ((trusted.mWritable[i] || !forWriting) && plat::IsInsideFolder(path.c_str(), trusted.mPaths[i].c_str()))
            return true;
    return false;
}

String ResourceDirectory::GetWritableTrustedFolder() {
    TrustedFolders& trusted = Trusted();
    std::lock_guard<std::mutex> hold(trusted.mLock);
    for (size_t i = 0; i < trusted.mPaths.size(); ++i)
        if (trusted.mWritable[i]) return trusted.mPaths[i];
    return String();
}

ResourceDirectory::ResourceDirectory(const String& path) : mPath(path), mAddress(path, kAddressFile) {}

ResourceDirectory::~ResourceDirectory() = default;

bool ResourceDirectory::DeleteAllResources() {
    Set<String> names;
    GetResourceNames(names, nullptr);
    bool ok = true;
    for (const String& name : names) ok = DeleteResource(Symbol(name)) && ok;
    return ok;
}

bool ResourceDirectory::GetSubDirectories(Set<String>& paths, const String* pattern) {
    return GetSubDirectoriesAtDepth(*this, paths, pattern, 1);
}

bool ResourceDirectory::IsExpressiblePath(const String& path) {
    if (path.empty() || path.back() != '/') return false;
    if (path.find_first_of(":!") != String::npos) return false;
    const ResourceAddress address(path, kAddressFile);
    return address.GetKind() == kAddressFile && !address.GetParent() && !address.GetName().IsEmpty();
}

Ptr<ResourceDirectory> ResourceDirectory::FindOrCreate(const String& path, bool createFolders) {
    String folder(path);
    folder.ToForwardSlashes();
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    if (folder.size() >= kMaxPathBytes || !IsExpressiblePath(folder)) return nullptr;
    const ResourceAddress address(folder, kAddressFile);

    DirectoryRegistry& registry = Registry();
    std::lock_guard<std::mutex> hold(registry.mLock);
    for (ResourceDirectory* at = registry.mList.GetHead(); at; at = registry.mList.Next(at))
        if (at->GetAddress() == address) return at;
    ResourceDirectory* made = ResourceDirectory_Disk::Create(folder, createFolders);
    if (made) registry.mList.PushBack(made);
    return made;
}

void ResourceDirectory::ReleaseCached() {
    DirectoryRegistry& registry = Registry();
    std::lock_guard<std::mutex> hold(registry.mLock);
    while (ResourceDirectory* head = registry.mList.GetHead()) {
        registry.mList.Remove(head);
        delete head;
    }
}

void ResourceDirectory::RefreshAll() {
    DirectoryRegistry& registry = Registry();
    std::lock_guard<std::mutex> hold(registry.mLock);
    for (ResourceDirectory* at = registry.mList.GetHead(); at; at = registry.mList.Next(at)) at->Refresh();
}

int32_t ResourceDirectory::GetCachedCount() {
    DirectoryRegistry& registry = Registry();
    std::lock_guard<std::mutex> hold(registry.mLock);
    return registry.mList.GetCount();
}
