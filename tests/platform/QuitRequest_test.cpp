#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "Platform/QuitRequest.h"

namespace {

// Each case runs in a child process: the handlers stay for the life of the process that
// installs them, and the test runner must still end on a signal.
int ChildSeesEachSignalAsOneRequest() {
    plat::InstallQuitSignalHandlers();
    plat::InstallQuitSignalHandlers(); // a second call changes nothing
    unsigned expected = 0;
    plat::RaiseQuitRequest();
    if (!plat::TakeQuitRequest() || plat::WasQuitSignalled()) return 15; // a request is no signal
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (plat::IsQuitRequestPending()) return 10;
        if (std::raise(signal) != 0) return 11;
        ++expected;
        if (!plat::IsQuitRequestPending() || plat::QuitRequestCount() != expected + 1) return 12;
        if (!plat::TakeQuitRequest()) return 13;
        if (plat::TakeQuitRequest() || plat::IsQuitRequestPending()) return 14;
        if (!plat::WasQuitSignalled()) return 16; // taking the request leaves the signal known
    }
    return 0;
}

int ChildJoinsRequestsRaisedWhilePending() {
    plat::InstallQuitSignalHandlers();
    std::raise(SIGTERM);
    plat::RaiseQuitRequest();
    if (plat::QuitRequestCount() != 2) return 20;
    if (!plat::TakeQuitRequest() || plat::TakeQuitRequest()) return 21;
    plat::RaiseQuitRequest();
    if (!plat::TakeQuitRequest()) return 22;
    return 0;
}

TEST(QuitRequest, SignalsBecomeRequestsInsteadOfEndingTheProcess) {
    EXPECT_EXIT(std::exit(ChildSeesEachSignalAsOneRequest()), ::testing::ExitedWithCode(0), "");
}

TEST(QuitRequest, RequestsRaisedWhilePendingAreTakenOnce) {
    EXPECT_EXIT(std::exit(ChildJoinsRequestsRaisedWhilePending()), ::testing::ExitedWithCode(0), "");
}

TEST(QuitRequest, WithoutHandlersASignalStillEndsTheProcess) {
    EXPECT_EXIT(std::raise(SIGTERM), ::testing::KilledBySignal(SIGTERM), "");
}

} // namespace
