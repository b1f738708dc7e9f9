#include "core/DateStamp.h"

#include "Platform/CalendarTime.h"
#include "core/DateTime.h"

bool DateStamp::SetToNow() {
    DateTime now;
    if (!now.SetFromSeconds(plat::CurrentTimeSeconds())) return false;
    mSec = now.mSec;
    mMin = now.mMin;
    mHour = now.mHour;
    mMday = now.mMday;
    mMon = now.mMon;
    mYear = now.mYear;
    mWday = now.mWday;
    mYday = now.mYday;
    mIsdst = now.mIsdst ? 1 : 0;
    return true;
}
