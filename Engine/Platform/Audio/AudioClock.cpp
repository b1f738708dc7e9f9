#include "Platform/Audio/AudioClock.h"

#include "Platform/MonotonicClock.h"

namespace plat {
namespace {

class MonotonicAudioClock final : public AudioClock {
public:
    uint64_t NowNanoseconds() override { return MonotonicNanoseconds(); }
    bool IsManual() const override { return false; }
};

}  // namespace

AudioClock& AudioMonotonicClock() {
    static MonotonicAudioClock clock;
    return clock;
}

}  // namespace plat
