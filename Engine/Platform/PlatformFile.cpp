#include "Platform/PlatformFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/SystemFolders.h"

namespace plat {

PlatformFile::~PlatformFile() { Close(); }

PlatformFile::PlatformFile(PlatformFile&& other) noexcept : mFd(other.mFd) { other.mFd = -1; }

PlatformFile& PlatformFile::operator=(PlatformFile&& other) noexcept {
    if (this != &other) {
        Close();
        mFd = other.mFd;
        other.mFd = -1;
    }
    return *this;
}

PlatformFile PlatformFile::Open(const char* path, unsigned access, int creation) {
    if (!path || !*path || (access & (kFileRead | kFileWrite)) == 0 || (access & ~3u) != 0)
        return {};
    int flags = O_CLOEXEC;
    if ((access & kFileRead) && (access & kFileWrite))
        flags |= O_RDWR;
    else if (access & kFileWrite)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    switch (creation) {
    case kCreateAlways: flags |= O_CREAT | O_TRUNC; break;
    case kOpenAlways: flags |= O_CREAT; break;
    case kOpenExisting: break;
    // Never through a link: a link planted at the name cannot send the bytes elsewhere.
    case kCreateNew: flags |= O_CREAT | O_EXCL | O_NOFOLLOW; break;
    case kCreateAlwaysNoFollow: flags |= O_CREAT | O_TRUNC | O_NOFOLLOW; break;
    default: return {};
    }
    // A read-only create-always still empties the file: Linux honours O_TRUNC with
    // O_RDONLY when the caller may write the file, so every caller gets an empty file.
    // Non-blocking until the file is known to be a regular one: opening a FIFO would
    // otherwise wait for a writer.
    int fd;
    do fd = ::open(path, flags | O_NONBLOCK, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return {};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return {};
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return PlatformFile(fd);
}

PlatformFile PlatformFile::CreateTemporary() {
    std::string folder = TempFolder();
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // File systems without O_TMPFILE: make a named file and unlink it at once.
        std::string name = folder + "/.ge-tmp-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return {};
        ::unlink(name.c_str());
    }
    return PlatformFile(fd);
}

PlatformFile PlatformFile::Duplicate() const {
    if (mFd < 0)
        return {};
    int fd = ::fcntl(mFd, F_DUPFD_CLOEXEC, 0);
    return fd < 0 ? PlatformFile() : PlatformFile(fd);
}

bool PlatformFile::ReadAt(uint64_t offset, void* buffer, size_t size, size_t* done) const {
    if (done)
        *done = 0;
    if (mFd < 0 || offset > uint64_t(INT64_MAX) || (size && !buffer))
        return false;
    size_t got = 0;
    while (got < size) {
        uint64_t at = offset + got;
        if (at > uint64_t(INT64_MAX))
            break;
        ssize_t n = ::pread(mFd, static_cast<char*>(buffer) + got, size - got, off_t(at));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // What arrived before the failure is the caller's to know.
            if (done)
                *done = got;
            return false;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    if (done)
        *done = got;
    return true;
}

bool PlatformFile::WriteAt(uint64_t offset, const void* buffer, size_t size, size_t* done) const {
    if (done)
        *done = 0;
    if (mFd < 0 || (size && !buffer) || offset > uint64_t(INT64_MAX) ||
        size > uint64_t(INT64_MAX) - offset)
        return false;
    size_t put = 0;
    while (put < size) {
        ssize_t n = ::pwrite(mFd, static_cast<const char*>(buffer) + put, size - put,
                             off_t(offset + put));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (n == 0) {
            errno = EIO;
            break;
        }
        put += size_t(n);
    }
    if (done)
        *done = put;
    return put == size;
}

bool PlatformFile::GetSize(uint64_t* size) const {
    struct stat st;
    if (mFd < 0 || !size || ::fstat(mFd, &st) != 0)
        return false;
    *size = uint64_t(st.st_size);
    return true;
}

bool PlatformFile::SetSize(uint64_t size) const {
    if (mFd < 0 || size > uint64_t(INT64_MAX))
        return false;
    int rc;
    do rc = ::ftruncate(mFd, off_t(size));
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool PlatformFile::Sync() const { return mFd >= 0 && ::fsync(mFd) == 0; }

bool PlatformFile::Close() {
    if (mFd < 0)
        return false;
    int fd = mFd;
    mFd = -1;
    // Linux releases the descriptor even when close reports EINTR: never retry.
    return ::close(fd) == 0;
}

}  // namespace plat
