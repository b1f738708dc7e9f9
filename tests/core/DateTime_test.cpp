#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/DateStamp.h"
#include "core/DateTime.h"
#include "core/SessionID.h"

namespace {

// Sets TZ for one test and puts the previous value back afterwards.
class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) mOld = old, mHadOld = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone() {
        if (mHadOld)
            setenv("TZ", mOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string mOld;
    bool mHadOld = false;
};

constexpr uint64_t FileTime(int64_t unixSeconds, uint64_t extraTicks = 0) {
    return uint64_t(unixSeconds + DateTime::kSecondsFrom1601To1970) * 10000000ull + extraTicks;
}

} // namespace

TEST(DateTime, FileTimeBecomesLocalCalendarFields) {
    struct Case {
        const char* tz;
        uint64_t fileTime;
        int sec, min, hour, mday, mon, year, wday, yday;
    } cases[] = {
        // 2021-01-01 00:00:00 UTC, a Friday.
        {"UTC", FileTime(1609459200), 0, 0, 0, 1, 0, 121, 5, 0},
        // 2024-02-29 13:45:30.9999999 UTC: the leap day; the fraction is cut, not rounded.
        {"UTC", FileTime(1709214330, 9999999), 30, 45, 13, 29, 1, 124, 4, 59},
        // The same instant two hours east of UTC.
        {"XYZ-2", FileTime(1709214330), 30, 45, 15, 29, 1, 124, 4, 59},
        // Late on the last day of 2021 in UTC is already 2022 an hour east.
        {"XYZ-1", FileTime(1640995200 - 1800), 0, 30, 0, 1, 0, 122, 6, 0},
        // The first second a file time can give.
        {"UTC", FileTime(0), 0, 0, 0, 1, 0, 70, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileTime);
        TimeZone zone(c.tz);
        DateTime t;
        ASSERT_TRUE(t.SetFromFileTime(c.fileTime));
        EXPECT_EQ(t.mSec, c.sec);
        EXPECT_EQ(t.mMin, c.min);
        EXPECT_EQ(t.mHour, c.hour);
        EXPECT_EQ(t.mMday, c.mday);
        EXPECT_EQ(t.mMon, c.mon);
        EXPECT_EQ(t.mYear, c.year);
        EXPECT_EQ(t.mWday, c.wday);
        EXPECT_EQ(t.mYday, c.yday);
        EXPECT_FALSE(t.mIsdst);
    }
}

TEST(DateTime, DaylightFlagFollowsTheZoneRules) {
    TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    DateTime summer;
    ASSERT_TRUE(summer.SetFromFileTime(FileTime(1719835200))); // 2024-07-01 12:00 UTC
    EXPECT_TRUE(summer.mIsdst);
    EXPECT_EQ(summer.mHour, 14);
    DateTime winter;
    ASSERT_TRUE(winter.SetFromFileTime(FileTime(1704110400))); // 2024-01-01 12:00 UTC
    EXPECT_FALSE(winter.mIsdst);
    EXPECT_EQ(winter.mHour, 13);
}

TEST(DateTime, TimeBefore1970IsRefusedAndLeavesTheFields) {
    TimeZone zone("UTC");
    DateTime t;
    ASSERT_TRUE(t.SetFromFileTime(FileTime(1609459200)));
    const DateTime before = t;
    for (uint64_t fileTime : {uint64_t(0), FileTime(-1), FileTime(0) - 1}) {
        EXPECT_FALSE(t.SetFromFileTime(fileTime)) << fileTime;
        EXPECT_EQ(t.mYear, before.mYear);
        EXPECT_EQ(t.mMday, before.mMday);
    }
    // The largest file time is far past what the C library converts with an int year
    // on some systems; either way it must not crash, and a success has sane fields.
    if (t.SetFromFileTime(~uint64_t(0))) {
        EXPECT_LT(t.mMon, 12);
    }
}

TEST(DateStamp, SetToNowGivesFieldsInRange) {
    DateStamp stamp;
    EXPECT_EQ(stamp.mYear, 0);
    ASSERT_TRUE(stamp.SetToNow());
    EXPECT_GE(stamp.mYear, 124); // this code was written in 2024 or later
    EXPECT_LE(stamp.mSec, 60);
    EXPECT_LE(stamp.mMin, 59);
    EXPECT_LE(stamp.mHour, 23);
    EXPECT_GE(stamp.mMday, 1);
    EXPECT_LE(stamp.mMday, 31);
    EXPECT_LE(stamp.mMon, 11);
    EXPECT_LE(stamp.mWday, 6);
    EXPECT_LE(stamp.mYday, 365);
}

TEST(SessionID, TakenOnceAndKept) {
    const uint64_t first = SessionID::Init();
    EXPECT_GT(first, 1700000000u);
    EXPECT_EQ(SessionID::Get(), first);
    EXPECT_EQ(SessionID::Init(), first);
}
