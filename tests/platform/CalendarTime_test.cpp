#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "Platform/CalendarTime.h"

using namespace plat;

namespace {
// Sets TZ for one test and puts the old value back.
struct TimeZone {
    explicit TimeZone(const char* tz) {
        const char* old = std::getenv("TZ");
        mHad = old != nullptr;
        mOld = old ? old : "";
        ::setenv("TZ", tz, 1);
    }
    ~TimeZone() {
        mHad ? ::setenv("TZ", mOld.c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }
    bool mHad;
    std::string mOld;
};
}  // namespace

TEST(CalendarTime, LocalTimeFollowsTheZoneAndDaylightSaving) {
    struct Case {
        const char* tz;
        int64_t seconds;
        int year, month, day, hour, minute, second, weekday, dayOfYear;
        bool daylight;
    } cases[] = {
        {"UTC0", 0, 70, 0, 1, 0, 0, 0, 4, 0, false},
        {"UTC0", 1700000000, 123, 10, 14, 22, 13, 20, 2, 317, false},
        // Central Europe: +1 in winter, +2 in summer.
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1700000000, 123, 10, 14, 23, 13, 20, 2, 317, false},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1690000000, 123, 6, 22, 6, 26, 40, 6, 202, true},
        // A zone west of UTC moves the date back a day.
        {"EST5", 0, 69, 11, 31, 19, 0, 0, 3, 364, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.seconds));
        TimeZone zone(c.tz);
        CalendarTime t;
        ASSERT_TRUE(ToLocalCalendarTime(c.seconds, &t));
        EXPECT_EQ(t.mYear, c.year);
        EXPECT_EQ(t.mMonth, c.month);
        EXPECT_EQ(t.mDay, c.day);
        EXPECT_EQ(t.mHour, c.hour);
        EXPECT_EQ(t.mMinute, c.minute);
        EXPECT_EQ(t.mSecond, c.second);
        EXPECT_EQ(t.mWeekday, c.weekday);
        EXPECT_EQ(t.mDayOfYear, c.dayOfYear);
        EXPECT_EQ(t.mDaylight, c.daylight);
    }
}

TEST(CalendarTime, UtcAndUnrepresentable) {
    TimeZone zone("EST5");
    CalendarTime t;
    ASSERT_TRUE(ToUtcCalendarTime(0, &t));
    EXPECT_EQ(t.mYear, 70);
    EXPECT_EQ(t.mHour, 0);
    CalendarTime untouched;
    untouched.mYear = 1;
    EXPECT_FALSE(ToLocalCalendarTime(INT64_MAX, &untouched));
    EXPECT_EQ(untouched.mYear, 1);
    EXPECT_GT(CurrentTimeSeconds(), 1600000000);
}
