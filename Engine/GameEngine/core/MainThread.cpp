#include "core/MainThread.h"

#include <atomic>
#include <thread>

namespace {
std::atomic<std::thread::id> gMainThread{std::thread::id()};
}

void SetMainThread() { gMainThread.store(std::this_thread::get_id()); }

bool IsMainThread() {
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id expected{};
    if (gMainThread.compare_exchange_strong(expected, self)) return true;
    return expected == self;
}
