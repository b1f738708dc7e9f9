#pragma once
// A stopwatch on the cycle clock with three reference stamps: the start, the previous lap
// and the latest lap. Restart sets all three to now (as after a pause, so the paused time
// is not counted).
#include <cstdint>

class HighResTimer {
public:
    HighResTimer() { Restart(); }

    // Matches the cycle clock to real time again. The clock counts nanoseconds and needs
    // none; kept for callers that recalibrate on resume.
    static void Recalibrate() {}

    void Restart();

    // Seconds since the start.
    double GetElapsedSeconds() const;
    // Takes a lap: seconds since the previous lap (or the start).
    double Lap();
    // Seconds of the last completed lap (0 before the first).
    double GetLastLapSeconds() const;

private:
    uint64_t mStartStamp = 0;
    uint64_t mPreviousLapStamp = 0;
    uint64_t mLapStamp = 0;
};
