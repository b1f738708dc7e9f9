#include "Platform/QuitRequest.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <unistd.h>

#include "Platform/MessageBox.h"

namespace plat {
namespace {

// Lock-free atomics are the only shared state a signal handler may touch.
std::atomic<bool> gPending{false};
std::atomic<unsigned> gCount{0};
std::atomic<bool> gSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free);

extern "C" void OnQuitSignal(int) {
    gSignalled.store(true, std::memory_order_release);
    RaiseQuitRequest();
}

}  // namespace

void InstallQuitSignalHandlers() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    struct sigaction action = {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume: the request is read at the end of the frame.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void RaiseQuitRequest() {
    gCount.fetch_add(1, std::memory_order_relaxed);
    gPending.store(true, std::memory_order_release);
}

bool IsQuitRequestPending() { return gPending.load(std::memory_order_acquire); }

bool TakeQuitRequest() { return gPending.exchange(false, std::memory_order_acq_rel); }

bool WasQuitSignalled() { return gSignalled.load(std::memory_order_acquire); }

unsigned QuitRequestCount() { return gCount.load(std::memory_order_relaxed); }

namespace {

std::atomic<bool> gWatchArmed{false};
std::atomic<double> gWatchSeconds{1.0};

void WatchStartup() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point signalSeen{};
    while (gWatchArmed.load(std::memory_order_acquire)) {
        if (WasQuitSignalled()) {
            const Clock::time_point now = Clock::now();
            if (signalSeen == Clock::time_point{})
                signalSeen = now;
            if (std::chrono::duration<double>(now - signalSeen).count() >= gWatchSeconds.load()) {
                CloseShownMessageBox();
                std::fputs("Quit requested during start-up: the program ends now.\n", stderr);
                std::fflush(nullptr);
                ::_exit(0);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

void ArmStartupQuitWatch(double seconds) {
    gWatchSeconds.store(seconds);
    if (!gWatchArmed.exchange(true, std::memory_order_acq_rel))
        std::thread(&WatchStartup).detach();
}

void DisarmStartupQuitWatch() { gWatchArmed.store(false, std::memory_order_release); }

}  // namespace plat
