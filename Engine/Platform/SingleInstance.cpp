#include "Platform/SingleInstance.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "Platform/SystemFolders.h"

namespace plat {

SingleInstanceLock::~SingleInstanceLock() { Release(); }

SingleInstanceLock::Outcome SingleInstanceLock::TryAcquire(const std::string& name, const std::string& folder) {
    if (mFd >= 0)
        return kAcquired;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return kUnavailable;
    std::string dir = folder;
    if (dir.empty())
        dir = RuntimeFolder();
    if (dir.empty())
        dir = TempFolder();
    mPath = dir + (dir.back() == '/' ? "" : "/") + name + ".lock";
    int fd = ::open(mPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return kUnavailable;
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int why = errno;
        ::close(fd);
        return why == EWOULDBLOCK ? kHeldElsewhere : kUnavailable;
    }
    mFd = fd;
    return kAcquired;
}

void SingleInstanceLock::Release() {
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
}

}  // namespace plat
