#include "core/SessionID.h"

#include <atomic>

#include "Platform/CalendarTime.h"

namespace {
std::atomic<uint64_t> gSessionID{0};
}

namespace SessionID {

uint64_t Init() {
    uint64_t expected = 0;
    const uint64_t now = uint64_t(plat::CurrentTimeSeconds());
    gSessionID.compare_exchange_strong(expected, now);
    return gSessionID.load();
}

uint64_t Get() { return gSessionID.load(); }

} // namespace SessionID
