#include <gtest/gtest.h>

#include "core/CycleCount.h"
#include "core/HighResTimer.h"
#include "core/PerfCounter.h"

TEST(CycleCount, CyclesAreNanosecondsOfAClockThatNeverGoesBack) {
    EXPECT_EQ(GetSecondsPerCycle(), 1e-9L);
    uint64_t last = GetCycleCount();
    for (int i = 0; i < 1000; ++i) {
        const uint64_t now = GetCycleCount();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(HighResTimer, RestartSetsEveryStampToNow) {
    HighResTimer timer;
    timer.Lap();
    timer.Lap();
    HighResTimer::Recalibrate();
    timer.Restart();
    EXPECT_EQ(timer.GetLastLapSeconds(), 0.0);
    const double lap = timer.Lap();
    EXPECT_GE(lap, 0.0);
    EXPECT_EQ(timer.GetLastLapSeconds(), lap);
    EXPECT_GE(timer.GetElapsedSeconds(), lap);
}

TEST(PerfCounter, NamedCounterIsMadeOnceAndSumsItsSamples) {
    PerfCounter* loop = PerfCounter::Get("GameEngine::Loop");
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(PerfCounter::Get("GameEngine::Loop"), loop);
    EXPECT_NE(PerfCounter::Get("Rendering"), loop);
    EXPECT_EQ(loop->GetName(), "GameEngine::Loop");
    EXPECT_EQ(PerfCounter::Get(nullptr), nullptr);

    loop->Reset();
    loop->AddSample(5);
    loop->AddSample(7);
    { PerfCounter::Scope scope(loop); }
    { PerfCounter::Scope none(nullptr); }
    EXPECT_EQ(loop->GetSampleCount(), 3u);
    EXPECT_GE(loop->GetTotalCycles(), 12u);
}
