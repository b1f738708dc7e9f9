#include <gtest/gtest.h>

#include "app/FrameTimer.h"

namespace {

uint32_t gNow = 0;
bool gSuspended = false;
uint32_t TestClock() { return gNow; }
bool TestSuspended() { return gSuspended; }

class FrameTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gNow = 1000;
        gSuspended = false;
        FrameTimer::SetClock(TestClock);
        FrameTimer::SetSuspendedQuery(TestSuspended);
        FrameTimer::ResetForTest();
        FrameTimer::Start();
    }
    void TearDown() override {
        FrameTimer::SetClock(nullptr);
        FrameTimer::SetSuspendedQuery(nullptr);
        FrameTimer::ResetForTest();
    }
    static void Frame(uint32_t ms) {
        gNow += ms;
        FrameTimer::Tick();
    }
};

TEST_F(FrameTimerTest, ClampAndScaleTable) {
    struct Case { uint32_t ms; float scale; float raw; float frame; } cases[] = {
        {16, 1.0f, 0.016f, 0.016f},
        {16, 2.0f, 0.016f, 0.032f},
        {200, 1.0f, 0.2f, 0.2f},
        {1000, 1.0f, 1.0f, 0.2f},    // clamped to 0.2
        {1000, 3.0f, 1.0f, 0.6f},    // clamped, then scaled
        {5000, 1.0f, 5.0f, 0.2f},    // exactly 5 s is still clamped, not dropped
        {5001, 1.0f, 5.001f, 0.0f},  // a stall counts 0
        {7000, 1.0f, 7.0f, 0.0f},
        {16, 0.0f, 0.016f, 0.0f},    // time scale 0 freezes game time
        {16, 25.0f, 0.016f, 0.16f},  // 25 is clamped to 10
        {16, -1.0f, 0.016f, 0.0f},
    };
    for (const Case& c : cases) {
        FrameTimer::SetTimeScale(c.scale);
        Frame(c.ms);
        EXPECT_FLOAT_EQ(FrameTimer::GetRawFrameTime(), c.raw) << c.ms << " ms";
        EXPECT_NEAR(FrameTimer::GetFrameTime(), c.frame, 1e-6) << c.ms << " ms x" << c.scale;
    }
    FrameTimer::SetTimeScale(25.0f);
    EXPECT_EQ(FrameTimer::GetTimeScale(), 10.0f);
}

TEST_F(FrameTimerTest, MillisecondClockWrapGivesTheShortGap) {
    gNow = 0xFFFFFFF0u;
    FrameTimer::Start();
    Frame(0x20); // crosses 2^32
    EXPECT_FLOAT_EQ(FrameTimer::GetRawFrameTime(), 0.032f);
}

TEST_F(FrameTimerTest, FixedStepIgnoresTheClock) {
    FrameTimer::SetFixedFrameTime(1.0f / 60.0f);
    for (uint32_t ms : {0u, 0u, 3000u, 7u}) Frame(ms); // no time, a stall, a normal frame
    EXPECT_EQ(FrameTimer::GetFrameTime(), 1.0f / 60.0f);
    EXPECT_EQ(FrameTimer::GetFrameCount(), 4);
    EXPECT_NEAR(FrameTimer::GetTotalGameTimeD(), 4.0 / 60.0, 1e-6);
    FrameTimer::SetTimeScale(2.0f);
    Frame(0);
    EXPECT_EQ(FrameTimer::GetFrameTime(), 2.0f / 60.0f) << "the script's time scale still applies";
    FrameTimer::SetFixedFrameTime(0.0f);
    FrameTimer::Start();
    Frame(0);
    EXPECT_EQ(FrameTimer::GetFrameTime(), 0.0f) << "back on the clock";
}

TEST_F(FrameTimerTest, SuspendedMachineAdvancesNoGameTime) {
    gSuspended = true;
    Frame(16);
    EXPECT_EQ(FrameTimer::GetFrameTime(), 0.0f);
    EXPECT_EQ(FrameTimer::GetTotalGameTimeD(), 0.0);
}

TEST_F(FrameTimerTest, MeanOfPositiveEntriesAndPendingReset) {
    // A reset is pending at start: the first positive frame only clears the history,
    // but it still counts into the total.
    Frame(10);
    EXPECT_EQ(FrameTimer::GetMeanFrameTime(), 0.0f);
    EXPECT_NEAR(FrameTimer::GetTotalGameTimeD(), 0.010, 1e-6);

    Frame(10);
    Frame(30);
    EXPECT_NEAR(FrameTimer::GetMeanFrameTime(), 0.020, 1e-6);
    Frame(7000); // 0: neither entered nor lowering the mean
    EXPECT_NEAR(FrameTimer::GetMeanFrameTime(), 0.020, 1e-6);

    // The history has 64 slots indexed by the frame count: after 64 more frames of
    // 50 ms every older entry is overwritten.
    for (int i = 0; i < 64; ++i) Frame(50);
    EXPECT_NEAR(FrameTimer::GetMeanFrameTime(), 0.050, 1e-6);

    // A new scale makes the next positive frame clear the history; the mean keeps
    // its value until the frame after.
    FrameTimer::SetTimeScale(2.0f);
    Frame(10);
    EXPECT_NEAR(FrameTimer::GetMeanFrameTime(), 0.050, 1e-6);
    Frame(10);
    EXPECT_NEAR(FrameTimer::GetMeanFrameTime(), 0.020, 1e-6);
}

TEST_F(FrameTimerTest, CountTotalScaleAndHistorySurviveARestart) {
    FrameTimer::SetTimeScale(2.0f);
    Frame(10);
    Frame(10);
    const int count = FrameTimer::GetFrameCount();
    const double total = FrameTimer::GetTotalGameTimeD();
    const float mean = FrameTimer::GetMeanFrameTime();

    gNow += 60000; // the time spent restarting is not measured: Start takes a new stamp
    FrameTimer::Start();
    EXPECT_EQ(FrameTimer::GetFrameCount(), count);
    EXPECT_EQ(FrameTimer::GetTotalGameTimeD(), total);
    EXPECT_EQ(FrameTimer::GetTimeScale(), 2.0f);
    EXPECT_EQ(FrameTimer::GetMeanFrameTime(), mean);
    Frame(10);
    EXPECT_NEAR(FrameTimer::GetFrameTime(), 0.020, 1e-6);
    EXPECT_NEAR(FrameTimer::GetMeanFrameTime(), 0.020, 1e-6);
}

TEST_F(FrameTimerTest, TotalKeepsAdvancingInLongSessions) {
    // 2^24 ms of game time is where a float total stops taking 16 ms steps exactly.
    for (int i = 0; i < 100000; ++i) Frame(200);
    const double before = FrameTimer::GetTotalGameTimeD();
    Frame(16);
    EXPECT_NEAR(FrameTimer::GetTotalGameTimeD() - before, 0.016, 1e-6);
}

} // namespace
