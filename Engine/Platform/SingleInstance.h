#pragma once
// Keeping a second copy of the program from starting: a lock (flock) on a file named
// after the program, held for as long as the lock object lives. The system drops the
// lock when the holder ends in any way, crashes included, so a stale lock file never
// blocks a later start.
#include <string>

namespace plat {

class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    enum Outcome {
        kAcquired,      // this object holds the lock (also when it already did)
        kHeldElsewhere, // another holder (any process, or another lock object) has it
        kUnavailable,   // no lock to take: a bad name, or a lock file that cannot be made
                        // or opened (a folder or a link in its place, no permission)
    };
    // Takes the lock of `name` (the executable's file name, e.g. "GameEngine") on the
    // file `name` + ".lock" in `folder`, or, when `folder` is empty, in RuntimeFolder()
    // or else TempFolder(). A valid name is not empty, ".", ".." and holds no '/'. A link
    // in the lock file's place is never followed. The lock file is not inherited by
    // programs this process starts.
    Outcome TryAcquire(const std::string& name, const std::string& folder = {});
    // TryAcquire answering kAcquired.
    bool Acquire(const std::string& name, const std::string& folder = {}) {
        return TryAcquire(name, folder) == kAcquired;
    }

    // Gives the lock up; the file stays (removing it would race with a new holder).
    void Release();

    bool IsHeld() const { return mFd >= 0; }
    // The lock file's path once Acquire got that far; empty before.
    const std::string& GetPath() const { return mPath; }

private:
    int mFd = -1;
    std::string mPath;
};

}  // namespace plat
