#pragma once
// The nine fields of a broken-down local time, narrowed as stored (see DateTime for their
// ranges). A default DateStamp is all zero.
#include <cstdint>

struct DateStamp {
    uint8_t mSec = 0;
    uint8_t mMin = 0;
    uint8_t mHour = 0;
    uint8_t mMday = 0;
    uint8_t mMon = 0;
    uint8_t mYear = 0;
    uint8_t mWday = 0;
    uint16_t mYday = 0;
    uint8_t mIsdst = 0;

    // The current local time; false (fields unchanged) when the clock cannot be read.
    bool SetToNow();
};
