#include "Platform/PlatformClock.h"

#include <time.h>

namespace Platform {

uint64_t MonotonicNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

int64_t SecondsSince1970() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec);
}

bool ToLocalTime(int64_t secondsSince1970, LocalTimeFields* out) {
    if (!out) return false;
    const time_t t = static_cast<time_t>(secondsSince1970);
    tm parts;
    if (!localtime_r(&t, &parts)) return false;
    *out = {parts.tm_sec,  parts.tm_min,  parts.tm_hour, parts.tm_mday, parts.tm_mon,
            parts.tm_year, parts.tm_wday, parts.tm_yday, parts.tm_isdst};
    return true;
}

} // namespace Platform
