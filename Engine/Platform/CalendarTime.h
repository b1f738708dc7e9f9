#pragma once
// Calendar time of a moment, for turning file times and the clock into dates.
#include <cstdint>

namespace plat {

// The broken-down calendar time the engine's date type is made from.
struct CalendarTime {
    int mSecond = 0;      // 0..60 (60: leap second)
    int mMinute = 0;      // 0..59
    int mHour = 0;        // 0..23
    int mDay = 1;         // day of the month, 1..31
    int mMonth = 0;       // 0..11
    int mYear = 70;       // years since 1900
    int mWeekday = 4;     // 0..6, 0 = Sunday
    int mDayOfYear = 0;   // 0..365
    bool mDaylight = false;  // daylight saving time was in force
};

// Seconds since 1970-01-01 UTC now.
int64_t CurrentTimeSeconds();

// `utcSeconds` (seconds since 1970-01-01 UTC) in the local time zone ($TZ, else the
// system's zone, read again at each call). False, *out untouched, when the moment
// cannot be represented.
bool ToLocalCalendarTime(int64_t utcSeconds, CalendarTime* out);

// The same in UTC.
bool ToUtcCalendarTime(int64_t utcSeconds, CalendarTime* out);

}  // namespace plat
