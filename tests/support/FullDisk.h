#pragma once
// A full disk for the length of a scope, through the process's file-size limit: every write
// that would grow a regular file fails (EFBIG, the signal ignored), while files can still be
// made, opened, renamed and removed, as on a disk with no free blocks. Pipes and terminals
// are not limited, so test output still flows. Header-only: tests and benchmarks share it.
#include <signal.h>
#include <sys/resource.h>

namespace test {

class FullDisk {
public:
    FullDisk() {
        mArmed = ::getrlimit(RLIMIT_FSIZE, &mOld) == 0;
        if (!mArmed) return;
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        mIgnored = ::sigaction(SIGXFSZ, &ignore, &mOldAction) == 0;
        rlimit full = mOld;
        full.rlim_cur = 0;
        mArmed = ::setrlimit(RLIMIT_FSIZE, &full) == 0;
    }
    ~FullDisk() {
        if (mArmed) ::setrlimit(RLIMIT_FSIZE, &mOld);
        if (mIgnored) ::sigaction(SIGXFSZ, &mOldAction, nullptr);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // False when the limit could not be set (the disk is not full then).
    bool Armed() const { return mArmed; }

private:
    rlimit mOld{};
    struct sigaction mOldAction = {};
    bool mArmed = false;
    bool mIgnored = false;
};

} // namespace test
