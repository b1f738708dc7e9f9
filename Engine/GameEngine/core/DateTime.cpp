#include "core/DateTime.h"

#include "Platform/PlatformClock.h"

bool DateTime::SetFromFileTime(uint64_t fileTime) {
    const int64_t seconds = int64_t(fileTime / uint64_t(kFileTimeTicksPerSecond));
    return SetFromSeconds(seconds - kSecondsFrom1601To1970);
}

bool DateTime::SetFromSeconds(int64_t secondsSince1970) {
    if (secondsSince1970 < 0) return false;
    Platform::LocalTimeFields local;
    if (!Platform::ToLocalTime(secondsSince1970, &local)) return false;
    mSec = uint8_t(local.mSec);
    mMin = uint8_t(local.mMin);
    mHour = uint8_t(local.mHour);
    mMday = uint8_t(local.mMday);
    mMon = uint8_t(local.mMon);
    mYear = uint8_t(local.mYear);
    mWday = uint8_t(local.mWday);
    mYday = uint16_t(local.mYday);
    mIsdst = local.mIsdst > 0;
    return true;
}
