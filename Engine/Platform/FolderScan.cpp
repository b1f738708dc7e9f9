#include "Platform/FolderScan.h"

#include <algorithm>
#include <cstdlib>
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

// What the walk needs to know of an entry besides its FolderEntry.
struct EntryNode {
    NodeId id;
    bool link = false; // the entry itself is a symbolic link
};

// Lists `fd` (an open folder; consumed). Also reports each entry's identity.
bool ListOpenFolder(int fd, std::vector<FolderEntry>* out, std::vector<EntryNode>* nodes) {
    out->clear();
    if (nodes)
        nodes->clear();
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    std::vector<std::pair<FolderEntry, EntryNode>> found;
    while (struct dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const bool link = S_ISLNK(st.st_mode);
        if (link && ::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0)
            continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            continue;
        FolderEntry entry;
        entry.mName = e->d_name;
        entry.mFolder = S_ISDIR(st.st_mode);
        entry.mHidden = e->d_name[0] == '.';
        entry.mLink = link;
        entry.mReadOnly = (st.st_mode & S_IWUSR) == 0;
        entry.mSize = entry.mFolder ? 0 : uint64_t(st.st_size);
        entry.mModifiedTime = st.st_mtim.tv_sec;
        found.emplace_back(std::move(entry), EntryNode{NodeId(st.st_dev, st.st_ino), link});
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return ByteOrder(a.first, b.first); });
    out->reserve(found.size());
    for (auto& f : found) {
        out->push_back(std::move(f.first));
        if (nodes)
            nodes->push_back(f.second);
    }
    return true;
}

int OpenFolder(int at, const char* name) {
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Each level holds one descriptor open; deeper trees are listed to this depth only.
constexpr int kMaxDepth = 64;

// Whether the link at path leads to a folder inside root (root's real path, ending '/').
bool LeadsInside(const std::string& path, const std::string& root) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return false;
    const std::string target = std::string(real) + "/";
    std::free(real);
    return target.size() > root.size() && target.compare(0, root.size(), root) == 0;
}

void Walk(int fd, const std::string& prefix, const std::string& root, std::set<NodeId>& seen,
          std::vector<std::string>* out, int depth) {
    std::vector<FolderEntry> entries;
    std::vector<EntryNode> nodes;
    int keep = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);  // fdopendir consumes fd
    if (keep < 0) {
        ::close(fd);
        return;
    }
    if (!ListOpenFolder(fd, &entries, &nodes)) {
        ::close(keep);
        return;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const FolderEntry& e = entries[i];
        if (!e.mFolder || e.mHidden)
            continue;
        std::string path = prefix + e.mName + "/";
        // Never out of the starting folder: a link to "/usr" must cost nothing.
        if (nodes[i].link && !LeadsInside(path, root))
            continue;
        if (!seen.insert(nodes[i].id).second)
            continue;
        out->push_back(path);
        int sub = OpenFolder(keep, e.mName.c_str());
        if (sub >= 0 && depth + 1 < kMaxDepth)
            Walk(sub, path, root, seen, out, depth + 1);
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
    char* real = ::realpath(folder, nullptr);
    if (!real) {
        ::close(fd);
        return false;
    }
    std::string root(real);
    std::free(real);
    if (root.back() != '/')
        root += '/';
    std::set<NodeId> seen{NodeId(st.st_dev, st.st_ino)};
    std::string prefix(folder);
    if (prefix.back() != '/')
        prefix += '/';
    Walk(fd, prefix, root, seen, out, 0);
    return true;
}

}  // namespace plat
