#pragma once
// A calendar time in local time, as the C library breaks it down: month 0-11, year since
// 1900 kept in 8 bits, weekday 0-6 from Sunday, day of year 0-365.
#include <cstdint>

struct DateTime {
    // 100-nanosecond ticks of a file time from 1601-01-01 to 1970-01-01.
    static constexpr int64_t kFileTimeTicksPerSecond = 10000000;
    static constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

    uint8_t mSec = 0;
    uint8_t mMin = 0;
    uint8_t mHour = 0;
    uint8_t mMday = 0;
    uint8_t mMon = 0;
    uint8_t mYear = 0;
    uint8_t mWday = 0;
    uint16_t mYday = 0;
    bool mIsdst = false;

    // From a file time (100-ns ticks since 1601-01-01 UTC), whole seconds, in local time.
    // False, and the fields unchanged, for a time before 1970 (as the runtime library the
    // file times came from refuses them) or one the system cannot convert.
    bool SetFromFileTime(uint64_t fileTime);
    // From seconds since 1970 in local time; false as above.
    bool SetFromSeconds(int64_t secondsSince1970);
};
