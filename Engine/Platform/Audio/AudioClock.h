#pragma once
// The time an output mixes by. The no-sound output mixes, at each AudioSystem::update, the
// whole blocks its clock says are due; on the monotonic clock that is real time, on a
// manual clock it is whatever the test (or tool) advanced.
#include <atomic>
#include <cstdint>

namespace plat {

class AudioClock {
public:
    virtual ~AudioClock() = default;
    // Nanoseconds since an arbitrary start; never goes back.
    virtual uint64_t NowNanoseconds() = 0;
    // A manual clock's mix step waits for the stream data it needs; a real-time clock's
    // plays silence for a block whose data has not arrived.
    virtual bool IsManual() const = 0;
};

// Real time: the engine's monotonic clock.
AudioClock& AudioMonotonicClock();

// Time that moves only when told to; readable from any thread.
class AudioManualClock final : public AudioClock {
public:
    uint64_t NowNanoseconds() override { return mNow.load(); }
    bool IsManual() const override { return true; }
    void Advance(uint64_t nanoseconds) { mNow.fetch_add(nanoseconds); }
    void AdvanceMilliseconds(uint64_t ms) { Advance(ms * 1000000ull); }

private:
    std::atomic<uint64_t> mNow{0};
};

}  // namespace plat
