#include "core/DateTime.h"

#include "Platform/CalendarTime.h"

bool DateTime::SetFromFileTime(uint64_t fileTime) {
    const int64_t seconds = int64_t(fileTime / uint64_t(kFileTimeTicksPerSecond));
    return SetFromSeconds(seconds - kSecondsFrom1601To1970);
}

bool DateTime::SetFromSeconds(int64_t secondsSince1970) {
    if (secondsSince1970 < 0) return false;
    plat::CalendarTime local;
    if (!plat::ToLocalCalendarTime(secondsSince1970, &local)) return false;
    mSec = uint8_t(local.mSecond);
    mMin = uint8_t(local.mMinute);
    mHour = uint8_t(local.mHour);
    mMday = uint8_t(local.mDay);
    mMon = uint8_t(local.mMonth);
    mYear = uint8_t(local.mYear);
    mWday = uint8_t(local.mWeekday);
    mYday = uint16_t(local.mDayOfYear);
    mIsdst = local.mDaylight;
    return true;
}
