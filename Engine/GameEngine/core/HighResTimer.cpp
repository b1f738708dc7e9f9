#include "core/HighResTimer.h"

#include "core/CycleCount.h"

namespace {
double Seconds(uint64_t cycles) { return double(cycles * GetSecondsPerCycle()); }
} // namespace

void HighResTimer::Restart() { mStartStamp = mPreviousLapStamp = mLapStamp = GetCycleCount(); }

double HighResTimer::GetElapsedSeconds() const { return Seconds(GetCycleCount() - mStartStamp); }

double HighResTimer::Lap() {
    mPreviousLapStamp = mLapStamp;
    mLapStamp = GetCycleCount();
    return Seconds(mLapStamp - mPreviousLapStamp);
}

double HighResTimer::GetLastLapSeconds() const { return Seconds(mLapStamp - mPreviousLapStamp); }
