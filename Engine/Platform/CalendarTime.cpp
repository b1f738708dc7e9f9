#include "Platform/CalendarTime.h"

#include <ctime>

namespace plat {
namespace {

void Fill(const std::tm& tm, CalendarTime* out) {
    out->mSecond = tm.tm_sec;
    out->mMinute = tm.tm_min;
    out->mHour = tm.tm_hour;
    out->mDay = tm.tm_mday;
    out->mMonth = tm.tm_mon;
    out->mYear = tm.tm_year;
    out->mWeekday = tm.tm_wday;
    out->mDayOfYear = tm.tm_yday;
    out->mDaylight = tm.tm_isdst > 0;
}

}  // namespace

int64_t CurrentTimeSeconds() {
    timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

bool ToLocalCalendarTime(int64_t utcSeconds, CalendarTime* out) {
    if (!out)
        return false;
    // glibc's localtime_r reads $TZ only once unless asked to look again.
    ::tzset();
    std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm tm;
    if (!::localtime_r(&t, &tm))
        return false;
    Fill(tm, out);
    return true;
}

bool ToUtcCalendarTime(int64_t utcSeconds, CalendarTime* out) {
    if (!out)
        return false;
    std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm tm;
    if (!::gmtime_r(&t, &tm))
        return false;
    Fill(tm, out);
    return true;
}

}  // namespace plat
