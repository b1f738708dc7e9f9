#include "resource/ResourceDirectory_Disk.h"

#include <string>
#include <vector>

#include "Platform/FolderScan.h"
#include "Platform/PlatformFile.h"
#include "Platform/PlatformFiles.h"
#include "core/EngineConsole.h"
#include "core/WildcardMatch.h"
#include "stream/DataStreamFile.h"
#include "resource/ResourceLocationInfo.h"
#include "resource/ResourceSiblingFile.h"

namespace {

bool MatchesPattern(const String* pattern, const std::string& name) {
    return !pattern || WildcardMatch(pattern->c_str(), name.c_str());
}

// A folder the address parser would read as some other folder: its resources could not
// be told apart from that one's, so it is left out, and said so.
bool IsExpressibleFolderName(const std::string& name) { return name.find_first_of(":!\\") == std::string::npos; }

void ReportSkippedFolder(const std::string& path) {
    ConsolePrintf("Resource folder skipped (its name cannot be part of a resource address): %s\n", path.c_str());
}

// One plain file name: no folder part, not "." or "..".
bool IsPlainFileName(const String& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\0", 2)) == String::npos;
}

} // namespace

ResourceDirectory_Disk* ResourceDirectory_Disk::Create(const String& folder, bool createFolders) {
    if (folder.empty()) return nullptr;
    if (createFolders) plat::MakeFolder(folder.c_str());
    return new ResourceDirectory_Disk(folder);
}

ResourceDirectory_Disk::ResourceDirectory_Disk(const String& folder) : ResourceDirectory(folder), mFullPath(folder) {
    CriticalSectionLock hold(mLock);
    ScanLocked();
}

ResourceDirectory_Disk::~ResourceDirectory_Disk() {
    CriticalSectionLock hold(mLock);
    mNames.clear();
}

bool ResourceDirectory_Disk::ScanLocked() {
    mNames.clear();
    std::vector<plat::FolderEntry> entries;
    mListed = plat::ListFolder(GetPath().c_str(), &entries);
    // The listing is in byte order, so of two names that differ only in case the first
    // one stays.
    for (const plat::FolderEntry& entry : entries) {
        if (entry.mFolder || ResourceSiblingFile::IsSiblingName(entry.mName)) continue;
        if (entry.mLink && !StaysInside(GetPath() + entry.mName, GetPath())) continue;
        mNames.emplace(Symbol(std::string_view(entry.mName)), String(entry.mName));
    }
    return mListed;
}

void ResourceDirectory_Disk::ForgetLookupLocked() {
    mLastName.Clear();
    mFullPath = GetPath();
    mLastFound = false;
}

bool ResourceDirectory_Disk::LookUpLocked(const Symbol& name) {
    if (name == mLastName) return mLastFound;
    mLastName = name;
    mLastFound = false;
    mFullPath = GetPath();
    auto it = mNames.find(name);
    if (it == mNames.end()) return false;
    mLastFound = true;
    mFullPath += it->second;
    return true;
}

void ResourceDirectory_Disk::Refresh() {
    CriticalSectionLock hold(mLock);
    ForgetLookupLocked();
    ScanLocked();
}

void ResourceDirectory_Disk::NoteFile(const String& fileName) {
    if (!IsPlainFileName(fileName) || ResourceSiblingFile::IsSiblingName(fileName)) return;
    CriticalSectionLock hold(mLock);
    if (mNames.emplace(Symbol(fileName), fileName).second) ForgetLookupLocked();
}

bool ResourceDirectory_Disk::GetResourceNames(Set<String>& names, const String* mask) {
    CriticalSectionLock hold(mLock);
    for (const auto& entry : mNames)
        if (MatchesPattern(mask, entry.second)) names.insert(entry.second);
    return mListed;
}

bool ResourceDirectory_Disk::GetSubDirectoryPaths(Set<String>& paths, const String* pattern) {
    CriticalSectionLock hold(mLock);
    std::vector<plat::FolderEntry> entries;
    if (!plat::ListFolder(GetPath().c_str(), &entries)) return false;
    for (const plat::FolderEntry& entry : entries) {
        if (!entry.mFolder || entry.mHidden || !MatchesPattern(pattern, entry.mName)) continue;
        if (entry.mLink && !StaysInside(GetPath() + entry.mName, GetPath())) continue;
        String path = GetPath() + entry.mName + "/";
        if (!IsExpressibleFolderName(entry.mName)) {
            ReportSkippedFolder(path);
            continue;
        }
        paths.insert(std::move(path));
    }
    return true;
}

bool ResourceDirectory_Disk::GetSubDirectories(Set<String>& paths, const String* pattern) {
    std::vector<std::string> found;
    {
        CriticalSectionLock hold(mLock);
        if (!plat::ListSubFoldersRecursively(GetPath().c_str(), &found)) return false;
    }
    const size_t rootLength = GetPath().size();
    for (const std::string& path : found) {
        // Every folder on the way down must match, as if each level had been asked in turn.
        bool keep = path.size() > rootLength;
        for (size_t begin = rootLength; keep && begin < path.size();) {
            const size_t end = path.find('/', begin);
            const std::string name = path.substr(begin, end - begin);
            if (!MatchesPattern(pattern, name)) keep = false;
            else if (!IsExpressibleFolderName(name)) {
                if (end + 1 == path.size()) ReportSkippedFolder(path);
                keep = false;
            }
            begin = end + 1;
        }
        if (!keep) continue;
        // Made outside this directory's lock: the registry's lock comes first.
        Ptr<ResourceDirectory> sub = FindOrCreate(String(path), false);
        if (sub) paths.insert(sub->GetPath());
    }
    return true;
}

bool ResourceDirectory_Disk::HasResource(const Symbol& name) {
    CriticalSectionLock hold(mLock);
    return LookUpLocked(name);
}

int32_t ResourceDirectory_Disk::GetResourceAccess(const Symbol& name) {
    CriticalSectionLock hold(mLock);
    if (!LookUpLocked(name)) return kResourceAbsent;
    plat::FileStatus status;
    if (!plat::GetFileStatus(mFullPath.c_str(), &status) || status.mFolder) return kResourceAbsent;
    return status.mReadOnly ? kResourceReadOnly : kResourceWritable;
}

bool ResourceDirectory_Disk::SetResourceAccess(const Symbol& name, int32_t access) {
    CriticalSectionLock hold(mLock);
    if (!LookUpLocked(name)) return false;
    plat::FileStatus status;
    if (!plat::GetFileStatus(mFullPath.c_str(), &status)) return false;
    const bool writable = (access & kResourceModeWrite) != 0;
    if (writable == !status.mReadOnly) return true;
    return plat::SetWritable(mFullPath.c_str(), writable);
}

bool ResourceDirectory_Disk::GetResourceInfo(const Symbol& name, ResourceLocationInfo& info) {
    CriticalSectionLock hold(mLock);
    if (!LookUpLocked(name)) return false;
    plat::FileStatus status;
    if (!plat::GetFileStatus(mFullPath.c_str(), &status)) return false;
    info.mSize = status.mSize;
    info.mCreationTime.SetFromSeconds(status.mCreatedTime);
    info.mModificationTime.SetFromSeconds(status.mModifiedTime);
    return true;
}

String ResourceDirectory_Disk::GetResourceName(const Symbol& name) {
    CriticalSectionLock hold(mLock);
    if (!LookUpLocked(name)) return String();
    return String(mFullPath.substr(GetPath().size()));
}

bool ResourceDirectory_Disk::DeleteResource(const Symbol& name) {
    CriticalSectionLock hold(mLock);
    if (!LookUpLocked(name)) return false;
    // The file's own write bit does not guard its removal here, so nothing is cleared.
    if (!plat::DeleteFile(mFullPath.c_str())) return false;
    ForgetLookupLocked();
    mNames.erase(name);
    return true;
}

Ptr<DataStream> ResourceDirectory_Disk::CreateResource(const String& name, int32_t mode) {
    if (!(mode & kResourceModeWrite) || !IsPlainFileName(name)) return nullptr;
    CriticalSectionLock hold(mLock);
    const Symbol symbol(name);
    // A name listed under another spelling is the same resource: rewrite that file rather
    // than make a second one beside it.
    auto [entry, added] = mNames.emplace(symbol, name);
    mLastName = symbol;
    mFullPath = GetPath() + entry->second;
    // A link planted at the name is never followed: the bytes stay in this folder.
    Ptr<DataStream> stream = DataStreamFile::Open(mFullPath, unsigned(mode & (kResourceModeRead | kResourceModeWrite)),
                                                  plat::kCreateAlwaysNoFollow);
    mLastFound = stream != nullptr;
    if (!stream && added) {
        // Nothing was made, so nothing is listed.
        mNames.erase(entry);
        ForgetLookupLocked();
    }
    return stream;
}

Ptr<DataStream> ResourceDirectory_Disk::OpenResource(const Symbol& name, int32_t mode, int32_t create) {
    const unsigned access = unsigned(mode & (kResourceModeRead | kResourceModeWrite));
    if (access == 0) return nullptr;
    CriticalSectionLock hold(mLock);
    mLastName.Clear();
    mLastFound = false;
    if (!LookUpLocked(name)) return nullptr;
    // Checked again at the open: a link may have been changed since the listing.
    if (!StaysInside(mFullPath, GetPath())) return nullptr;
    return DataStreamFile::Open(mFullPath, access, create == 1 ? plat::kCreateAlways : plat::kOpenExisting);
}
