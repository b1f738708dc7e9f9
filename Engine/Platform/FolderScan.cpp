#include "Platform/FolderScan.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace plat {
namespace {

bool ByteOrder(const FolderEntry& a, const FolderEntry& b) {
    // std::string compares chars through char_traits<char>, which is unsigned-byte order.
    return a.mName < b.mName;
}

using NodeId = std::pair<dev_t, ino_t>;

// Lists `fd` (an open folder; consumed). Also reports each sub-folder's identity.
bool ListOpenFolder(int fd, std::vector<FolderEntry>* out, std::vector<NodeId>* ids) {
    out->clear();
    if (ids)
        ids->clear();
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    std::vector<std::pair<FolderEntry, NodeId>> found;
    while (struct dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0)
            continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            continue;
        FolderEntry entry;
        entry.mName = e->d_name;
        entry.mFolder = S_ISDIR(st.st_mode);
        entry.mHidden = e->d_name[0] == '.';
        entry.mReadOnly = (st.st_mode & S_IWUSR) == 0;
        entry.mSize = entry.mFolder ? 0 : uint64_t(st.st_size);
        entry.mModifiedTime = st.st_mtim.tv_sec;
        found.emplace_back(std::move(entry), NodeId(st.st_dev, st.st_ino));
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return ByteOrder(a.first, b.first); });
    out->reserve(found.size());
    for (auto& f : found) {
        out->push_back(std::move(f.first));
        if (ids)
            ids->push_back(f.second);
    }
    return true;
}

int OpenFolder(int at, const char* name) {
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Each level holds one descriptor open; deeper trees are listed to this depth only.
constexpr int kMaxDepth = 64;

void Walk(int fd, const std::string& prefix, std::set<NodeId>& seen,
          std::vector<std::string>* out, int depth) {
    std::vector<FolderEntry> entries;
    std::vector<NodeId> ids;
    int keep = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);  // fdopendir consumes fd
    if (keep < 0) {
        ::close(fd);
        return;
    }
    if (!ListOpenFolder(fd, &entries, &ids)) {
        ::close(keep);
        return;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const FolderEntry& e = entries[i];
        if (!e.mFolder || e.mHidden || !seen.insert(ids[i]).second)
            continue;
        std::string path = prefix + e.mName + "/";
        out->push_back(path);
        int sub = OpenFolder(keep, e.mName.c_str());
        if (sub >= 0 && depth + 1 < kMaxDepth)
            Walk(sub, path, seen, out, depth + 1);
        else if (sub >= 0)
            ::close(sub);
    }
    ::close(keep);
}

}  // namespace

bool ListFolder(const char* folder, std::vector<FolderEntry>* out) {
    if (!out)
        return false;
    out->clear();
    if (!folder || !*folder)
        return false;
    int fd = OpenFolder(AT_FDCWD, folder);
    return fd >= 0 && ListOpenFolder(fd, out, nullptr);
}

bool ListSubFoldersRecursively(const char* folder, std::vector<std::string>* out) {
    if (!folder || !*folder || !out)
        return false;
    int fd = OpenFolder(AT_FDCWD, folder);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    std::set<NodeId> seen{NodeId(st.st_dev, st.st_ino)};
    std::string prefix(folder);
    if (prefix.back() != '/')
        prefix += '/';
    Walk(fd, prefix, seen, out, 0);
    return true;
}

}  // namespace plat
