// The device output paced by an output clock (the engine's fixed-step runs): update mixes by
// the clock and the device plays those blocks, however fast it pulls, so a sound ends when
// the clock says and is heard once. The stand-in device below pulls on its own thread as
// fast as it can: a device far ahead of a game slower than real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/support/EagerAudioDevice.h"
#include "support/AudioTestRig.h"

using namespace plat;
using test::CountingMemory;
using test::EagerAudioDevice;
using test::KeepSounding;
using test::MemoryFiles;

namespace audiopacedtest {

constexpr int kRate = 48000;
constexpr unsigned kBlock = 1024;
constexpr uint64_t kFrameNs = 16666667; // one 1/60 s frame of game time

struct Mixed {
    std::vector<float> all;      // every mixed frame
    std::vector<float> sounding; // the ones not silent
    static void Tap(const float* samples, unsigned frames, void* user) {
        auto* m = static_cast<Mixed*>(user);
        m->all.insert(m->all.end(), samples, samples + 2 * size_t(frames));
        KeepSounding(samples, frames, m->sounding);
    }
};

int gPacedEnds = 0;
AudioResult CountEnd(const AudioChannel&, int type, void*, void*) {
    if (type == kAudioChannelCallbackEnd) ++gPacedEnds;
    return kAudioOk;
}

class AudioPacedDevice : public testing::Test {
protected:
    void SetUp() override {
        MemoryFiles::Get().Reset();
        CountingMemory::Install();
        gPacedEnds = 0;
        ASSERT_EQ(AudioSystemCreate(&system), kAudioOk);
        MemoryFiles::Get().Install(system);
        ASSERT_EQ(system->setOutputDevice(&device), kAudioOk);
        ASSERT_EQ(system->setOutputClock(&clock), kAudioOk);
        ASSERT_EQ(system->setDSPBufferSize(kBlock, 4), kAudioOk);
        ASSERT_EQ(system->setOutputTap(Mixed::Tap, &mixed), kAudioOk);
        ASSERT_EQ(system->init(24, kAudioInitRightHanded, nullptr), kAudioOk);
    }
    void TearDown() override {
        if (system) {
            EXPECT_EQ(system->release(), kAudioOk);
        }
        int current = -1;
        AudioMemoryGetStats(&current, nullptr, false);
        EXPECT_EQ(current, 0) << "the ring goes with the system";
        EXPECT_EQ(CountingMemory::live.load(), 0);
    }
    AudioChannel PlayTone(uint32_t frames, unsigned mode) {
        MemoryFiles::Get().Add("tone", test::MakeWav(kRate, 1, 16, frames, test::Sine(1000, kRate)));
        AudioSound* sound = nullptr;
        EXPECT_EQ(system->createSound("tone", mode, nullptr, &sound), kAudioOk);
        AudioChannel channel;
        EXPECT_EQ(system->playSound(kAudioChannelFree, sound, false, &channel), kAudioOk);
        channel.setCallback(&CountEnd);
        return channel;
    }

    EagerAudioDevice device;
    AudioManualClock clock;
    Mixed mixed;
    AudioSystem* system = nullptr;
};

TEST_F(AudioPacedDevice, ASoundEndsOnTheClockAndTheDeviceHearsEachMixedFrameOnce) {
    PlayTone(kRate / 10, kAudioModeLoopOff); // 0.1 s
    ASSERT_TRUE(device.WaitFor(0, 50)) << "the device pulls";
    int frames = 0;
    while (gPacedEnds == 0 && frames < 60) {
        clock.Advance(kFrameNs);
        ASSERT_EQ(system->update(), kAudioOk);
        ++frames;
    }
    // Ends are delivered at the update after the mix that played the last frame: 0.1 s in
    // whole blocks, then one frame more, and never sooner for a device that pulls faster.
    EXPECT_EQ(frames, 8);
    ASSERT_TRUE(device.WaitFor(mixed.sounding.size()));
    EXPECT_EQ(device.Heard(), mixed.sounding);
    EXPECT_GT(mixed.sounding.size(), size_t(kRate / 10)) << "most of the tone's frames are not 0";
    EXPECT_LE(mixed.sounding.size(), size_t(2 * kRate / 10)) << "mixed once";
}

TEST_F(AudioPacedDevice, ADeviceThatFellBehindHearsTheNewestBlocksOnly) {
    device.mPulling = false;
    PlayTone(kRate, kAudioModeLoopNormal);
    clock.Advance(60 * kFrameNs); // a second mixed in one update: 46 blocks for a ring of 8
    ASSERT_EQ(system->update(), kAudioOk);
    ASSERT_EQ(mixed.all.size(), size_t(2 * kBlock * 46));
    std::vector<float> newest;
    KeepSounding(mixed.all.data() + mixed.all.size() - 2 * kBlock * 8, kBlock * 8, newest);
    device.mPulling = true;
    ASSERT_TRUE(device.WaitFor(newest.size(), 20));
    EXPECT_EQ(device.Heard(), newest) << "then silence until the clock moves on";
}

}  // namespace audiopacedtest
