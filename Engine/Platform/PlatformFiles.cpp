#include "Platform/PlatformFiles.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/PlatformFile.h"

namespace plat {
namespace {

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

}  // namespace

bool SyncFolder(const char* folder) {
    if (!folder || !*folder)
        return false;
    int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool GetFileStatus(const char* path, FileStatus* out) {
    if (!path || !*path || !out)
        return false;
    struct statx sx;
    if (::statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    FileStatus st;
    st.mFolder = S_ISDIR(sx.stx_mode);
    st.mSpecial = !st.mFolder && !S_ISREG(sx.stx_mode);
    st.mSize = st.mFolder ? 0 : sx.stx_size;
    st.mModifiedTime = sx.stx_mtime.tv_sec;
    st.mCreatedTime = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
    st.mReadOnly = (sx.stx_mode & S_IWUSR) == 0;
    *out = st;
    return true;
}

bool IsFolder(const char* path) {
    struct stat st;
    return path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const char* path) {
    if (!path || !*path)
        return false;
    return ::unlink(path) == 0;
}

bool RenameFile(const char* from, const char* to) {
    if (!from || !*from || !to || !*to)
        return false;
    return ::rename(from, to) == 0;
}

bool ReplaceFileDurably(const char* from, const char* to) {
    if (!from || !*from || !to || !*to)
        return false;
    int fd = ::open(from, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        // Without this, a crash soon after the rename can leave `to` empty on disk.
        ::fsync(fd);
        ::close(fd);
    }
    if (::rename(from, to) != 0)
        return false;
    SyncFolder(FolderOf(to).c_str());
    return true;
}

bool MoveAsideKeepingNewest(const char* path, const char* suffix, int keep) {
    if (!path || !*path || !suffix || !*suffix)
        return false;
    if (keep < 1)
        keep = 1;
    const std::string base = std::string(path) + suffix;
    auto copy = [&](int n) { return n == 0 ? base : base + "." + std::to_string(n); };
    // Oldest first, so no rename lands on a copy still to be moved.
    ::unlink(copy(keep - 1).c_str());
    for (int n = keep - 2; n >= 0; --n)
        ::rename(copy(n).c_str(), copy(n + 1).c_str());
    // A newest copy that would not move keeps its place: never rename over it.
    struct stat st;
    if (::lstat(base.c_str(), &st) == 0 || ::rename(path, base.c_str()) != 0)
        return false;
    SyncFolder(FolderOf(path).c_str());
    return true;
}

bool WriteFileAtomically(const char* path, const void* data, size_t size) {
    if (!path || !*path || (size && !data))
        return false;
    std::string target(path);
    if (target.back() == '/')
        return false;
    std::string folder = FolderOf(target);
    // The sibling's name starts with '.' so a folder scan made meanwhile hides it.
    size_t slash = target.rfind('/');
    std::string prefix = slash == std::string::npos
                             ? "." + target
                             : target.substr(0, slash + 1) + "." + target.substr(slash + 1);
    // Made with O_EXCL and 0666 so the kernel applies the umask (changing the umask to
    // read it would race with other threads).
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = prefix + ".tmp-" + std::to_string(::getpid()) + "-" +
               std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    struct stat old;
    bool keepMode = ::stat(path, &old) == 0;
    const char* bytes = static_cast<const char*>(data);
    size_t put = 0;
    bool ok = true;
    while (ok && put < size) {
        ssize_t n = ::write(fd, bytes + put, size - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            put += size_t(n);
    }
    ok = ok && (!keepMode || ::fchmod(fd, old.st_mode & 07777) == 0) && ::fsync(fd) == 0;
    int err = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), path) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = err;
        return false;
    }
    SyncFolder(folder.c_str());
    return true;
}

bool MakeFolder(const char* path) {
    if (!path || !*path)
        return false;
    std::string p(path);
    // Make every prefix that ends before a '/', then the whole path.
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/')
            continue;
        if (p[i - 1] == '/')
            continue;
        std::string part = p.substr(0, i);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return IsFolder(path);
}

bool SetWritable(const char* path, bool writable) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0)
        return false;
    mode_t mode = st.st_mode & 07777;
    mode_t want = writable ? (mode | S_IWUSR) : (mode & ~mode_t(S_IWUSR));
    return want == mode || ::chmod(path, want) == 0;
}

std::string ResolvedPath(const char* path) {
    if (!path || !*path) return std::string();
    if (char* real = ::realpath(path, nullptr)) {
        std::string resolved = real;
        std::free(real);
        return resolved;
    }
    struct stat st;
    // Present yet unresolvable: a link leading nowhere (or a loop of links).
    if (errno != ENOENT || ::lstat(path, &st) == 0) return std::string();
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    const std::string last = slash == std::string::npos ? p : p.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return std::string();
    char* realFolder = ::realpath(FolderOf(p).c_str(), nullptr);
    if (!realFolder) return std::string();
    std::string resolved = realFolder;
    std::free(realFolder);
    if (resolved.back() != '/') resolved += '/';
    return resolved + last;
}

bool IsInsideFolder(const char* path, const char* folder) {
    if (!path || !folder) return false;
    const std::string p = ResolvedPath(path);
    char* realFolder = ::realpath(folder, nullptr);
    bool inside = false;
    if (!p.empty() && realFolder) {
        std::string f = realFolder;
        if (f.back() != '/') f += '/';
        inside = p + "/" == f || p.compare(0, f.size(), f) == 0;
    }
    std::free(realFolder);
    return inside;
}

std::string MakeUniqueFile(const char* folder, const char* prefix) {
    if (!folder || !prefix) return std::string();
    std::string name = folder;
    if (!name.empty() && name.back() != '/') name += '/';
    name += prefix;
    name += "XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::string();
    ::close(fd);
    return name;
}

bool IsLink(const char* path) {
    struct stat st;
    return path && ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace plat
