#pragma once
// A playback device for tests that pulls on its own thread as fast as it can while let (far
// ahead of any clock: a device beside a game slower than real time), keeping only the
// frames that were not silent, in order.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Audio/AudioDevice.h"

namespace test {

// The frames of a stream that are not silent, in order: what was heard, gaps left out.
inline void KeepSounding(const float* samples, unsigned frames, std::vector<float>& out) {
    for (unsigned i = 0; i < frames; ++i)
        if (samples[2 * i] != 0.0f || samples[2 * i + 1] != 0.0f) out.insert(out.end(), samples + 2 * i, samples + 2 * i + 2);
}

class EagerAudioDevice final : public plat::AudioDevice {
public:
    ~EagerAudioDevice() override { Close(); }
    int CountDrivers() override { return 1; }
    bool DriverName(char* name, int length) override {
        if (length > 0) std::snprintf(name, size_t(length), "eager");
        return true;
    }
    bool Open(int, unsigned frames, plat::AudioDeviceFill fill, void* user) override {
        mStop = false;
        mThread = std::thread([this, frames, fill, user] {
            std::vector<float> block(2 * size_t(frames));
            while (!mStop) {
                if (!mPulling) {
                    std::this_thread::yield();
                    continue;
                }
                fill(block.data(), frames, user);
                std::lock_guard<std::mutex> hold(mLock);
                KeepSounding(block.data(), frames, mHeard);
                ++mFills;
                mChanged.notify_all();
                std::this_thread::yield();
            }
        });
        return true;
    }
    void Close() override {
        mStop = true;
        if (mThread.joinable()) mThread.join();
    }
    unsigned TakeChanges() override { return 0; }
    void Shutdown() override {}

    // Waits until `samples` sounding samples were heard and `fills` more pulls made; false
    // after a bound only a stalled device reaches.
    bool WaitFor(size_t samples, long fills = 0) {
        std::unique_lock<std::mutex> hold(mLock);
        const long target = mFills + fills;
        return mChanged.wait_for(hold, std::chrono::seconds(20),
                                 [&] { return mHeard.size() >= samples && mFills >= target; });
    }
    std::vector<float> Heard() {
        std::lock_guard<std::mutex> hold(mLock);
        return mHeard;
    }

    std::atomic<bool> mPulling{true};

private:
    std::thread mThread;
    std::atomic<bool> mStop{false};
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<float> mHeard;
    long mFills = 0;
};

}  // namespace test
