#pragma once
// Clocks: a monotonic nanosecond counter, the wall clock and local-time conversion.
#include <cstdint>

namespace Platform {

// Nanoseconds of a clock that never jumps (CLOCK_MONOTONIC); only differences matter.
uint64_t MonotonicNanoseconds();

// Seconds since 1970-01-01 00:00 UTC by the wall clock.
int64_t SecondsSince1970();

// Broken-down local time, fields as the C library gives them (month 0-11, year - 1900,
// weekday 0-6 from Sunday, day of year 0-365, daylight flag > 0 when in effect).
struct LocalTimeFields {
    int mSec, mMin, mHour, mMday, mMon, mYear, mWday, mYday, mIsdst;
};

// Converts seconds since 1970 to local time (the TZ rules in force); false when the
// time cannot be represented.
bool ToLocalTime(int64_t secondsSince1970, LocalTimeFields* out);

} // namespace Platform
