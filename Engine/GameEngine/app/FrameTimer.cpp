#include "app/FrameTimer.h"

#include <atomic>

#include "Platform/MonotonicClock.h"

namespace {

// A 32-bit millisecond clock that wraps after 49.7 days; Tick takes differences unsigned.
uint32_t SteadyMilliseconds() { return static_cast<uint32_t>(plat::MonotonicNanoseconds() / 1000000u); }

bool NeverSuspended() { return false; }

struct Timer {
    FrameTimer::MillisecondClock clock = SteadyMilliseconds;
    FrameTimer::SuspendedQuery suspended = NeverSuspended;
    int frameCount = 0;
    uint32_t lastStamp = 0;
    float rawFrameTime = 0.0f;
    float frameTime = 0.0f;
    float meanFrameTime = 0.0f;
    double totalGameTime = 0.0;
    float timeScale = 1.0f;
    float fixedFrameTime = 0.0f;
    float history[FrameTimer::kHistorySize] = {};
    bool historyResetPending = true;
};

Timer gTimer;
// The total as other threads read it: the stream manager's deadline clock is read by
// whoever queues a request.
std::atomic<double> gSharedTotalGameTime{0.0};

void EnterIntoHistory(float frameTime) {
    if (gTimer.historyResetPending) {
        // The first frame after a reset only clears; the mean keeps its value.
        for (float& h : gTimer.history) h = 0.0f;
        gTimer.historyResetPending = false;
        return;
    }
    gTimer.history[static_cast<unsigned>(gTimer.frameCount) % FrameTimer::kHistorySize] = frameTime;
    float sum = 0.0f;
    int n = 0;
    for (float h : gTimer.history) {
        if (h > 0.0f) {
            sum += h;
            ++n;
        }
    }
    gTimer.meanFrameTime = n ? sum / float(n) : 0.0f;
}

} // namespace

namespace FrameTimer {

void Start() { gTimer.lastStamp = gTimer.clock(); }

void Tick() {
    ++gTimer.frameCount;
    float elapsed = gTimer.fixedFrameTime;
    if (elapsed <= 0.0f) {
        const uint32_t now = gTimer.clock();
        elapsed = float(uint32_t(now - gTimer.lastStamp)) * 0.001f;
        gTimer.lastStamp = gTimer.clock();
    }
    gTimer.rawFrameTime = elapsed;

    float clamped = elapsed;
    if (clamped > 5.0f)
        clamped = 0.0f;
    else if (clamped > 0.2f)
        clamped = 0.2f;

    gTimer.frameTime = gTimer.timeScale * clamped;
    if (gTimer.suspended()) gTimer.frameTime = 0.0f;

    if (gTimer.frameTime > 0.0f) {
        EnterIntoHistory(gTimer.frameTime);
        gTimer.totalGameTime += gTimer.frameTime;
        gSharedTotalGameTime.store(gTimer.totalGameTime, std::memory_order_relaxed);
    }
}

void SetTimeScale(float scale) {
    if (!(scale > 0.0f)) scale = 0.0f; // negative and NaN give 0
    if (scale > 10.0f) scale = 10.0f;
    gTimer.timeScale = scale;
    gTimer.historyResetPending = true;
}

float GetFrameTime() { return gTimer.frameTime; }
float GetRawFrameTime() { return gTimer.rawFrameTime; }
float GetMeanFrameTime() { return gTimer.meanFrameTime; }
float GetTimeScale() { return gTimer.timeScale; }
double GetTotalGameTimeD() { return gSharedTotalGameTime.load(std::memory_order_relaxed); }
float GetTotalGameTime() { return float(GetTotalGameTimeD()); }
int GetFrameCount() { return gTimer.frameCount; }

void SetFixedFrameTime(float seconds) { gTimer.fixedFrameTime = seconds > 0.0f && seconds <= 0.2f ? seconds : 0.0f; }
float GetFixedFrameTime() { return gTimer.fixedFrameTime; }
void SetClock(MillisecondClock clock) { gTimer.clock = clock ? clock : SteadyMilliseconds; }
void SetSuspendedQuery(SuspendedQuery query) { gTimer.suspended = query ? query : NeverSuspended; }

void ResetForTest() {
    const MillisecondClock clock = gTimer.clock;
    const SuspendedQuery suspended = gTimer.suspended;
    gTimer = Timer{};
    gSharedTotalGameTime.store(0.0, std::memory_order_relaxed);
    gTimer.clock = clock;
    gTimer.suspended = suspended;
}

} // namespace FrameTimer
