#pragma once
// The frame timer turns the wall clock into the game's time step once per frame:
// stalls are clamped, the script's time scale applied, a mean kept over 64 frames
// and the game time summed. One global timer, main thread only. It lives for the
// whole process: Start runs at every engine initialise, while the count, the total,
// the scale and the history survive restarts.
#include <cstdint>

namespace FrameTimer {

constexpr int kHistorySize = 64;

// Takes the reference stamp; the first Tick measures from here.
void Start();
// One frame step: measure, clamp (over 5 s counts 0, over 0.2 s counts 0.2),
// scale, and enter a positive result into the history and the total.
void Tick();
// Clamped to [0, 10]; the next positive frame clears the history instead of entering it.
void SetTimeScale(float scale);

float GetFrameTime();
float GetRawFrameTime();
float GetMeanFrameTime();
float GetTimeScale();
// Kept in double so that long sessions keep advancing; float for the callers
// that take the game time as a float. The total may be read from any thread (the stream
// manager's deadlines count from it).
double GetTotalGameTimeD();
float GetTotalGameTime();
int GetFrameCount();

// Seams for the platform and for tests: the millisecond clock (wraps at 2^32,
// differences are taken unsigned) and the suspended query (a suspended machine
// advances no game time). Null restores the defaults.
using MillisecondClock = uint32_t (*)();
using SuspendedQuery = bool (*)();
void SetClock(MillisecondClock clock);
// A positive step makes every frame measure exactly that many seconds without reading the
// clock (headless runs: N frames are N game updates, whatever the machine's speed); 0 goes
// back to the clock.
void SetFixedFrameTime(float seconds);
// The fixed step in use; 0 while frames are measured on the clock.
float GetFixedFrameTime();
void SetSuspendedQuery(SuspendedQuery query);

// Back to the process-start state (tests only: the engine never resets the timer).
void ResetForTest();

} // namespace FrameTimer
