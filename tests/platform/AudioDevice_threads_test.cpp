// The device output on SDL's audio, always with SDL's dummy driver (set here; never a real
// device): SDL's thread pulls mixed blocks beside the caller's thread. A stand-in in front
// of SDL fails opens and reports a lost or added device on request.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "support/AudioTestRig.h"

using namespace plat;
using test::CountingMemory;
using test::MemoryFiles;

namespace {

constexpr int kRate = 48000;

// SDL's device, with faults to order.
class SeamDevice final : public AudioDevice {
public:
    int CountDrivers() override { return sdl.CountDrivers(); }
    bool DriverName(char* name, int length) override { return sdl.DriverName(name, length); }
    bool Open(int rate, unsigned frames, AudioDeviceFill fill, void* user) override {
        ++opens;
        return !failOpens && sdl.Open(rate, frames, fill, user);
    }
    void Close() override { sdl.Close(); }
    unsigned TakeChanges() override { return sdl.TakeChanges() | injected.exchange(0); }
    void Shutdown() override { sdl.Shutdown(); }

    AudioSdlDevice sdl;
    bool failOpens = false;
    int opens = 0;
    std::atomic<unsigned> injected{0};
};

// Blocks pulled by the device, counted on its thread.
struct Pulled {
    std::mutex lock;
    std::condition_variable more;
    long blocks = 0;
    double peak = 0.0;
    static void Tap(const float* samples, unsigned frames, void* user) {
        auto* p = static_cast<Pulled*>(user);
        std::lock_guard<std::mutex> hold(p->lock);
        ++p->blocks;
        for (unsigned i = 0; i < 2 * frames; ++i) p->peak = std::max(p->peak, double(std::fabs(samples[i])));
        p->more.notify_all();
    }
    // Waits (a generous bound, only so a broken device cannot hang the run) for `n` more.
    bool WaitFor(long n) {
        std::unique_lock<std::mutex> hold(lock);
        const long target = blocks + n;
        return more.wait_for(hold, std::chrono::seconds(20), [&] { return blocks >= target; });
    }
};

class AudioDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        MemoryFiles::Get().Reset();
        CountingMemory::Install();
        ASSERT_EQ(AudioSystemCreate(&system), kAudioOk);
        MemoryFiles::Get().Install(system);
        ASSERT_EQ(system->setOutputDevice(&device), kAudioOk);
        ASSERT_EQ(system->setOutputTap(Pulled::Tap, &pulled), kAudioOk);
    }
    void TearDown() override {
        if (system) {
            EXPECT_EQ(system->release(), kAudioOk);
        }
        int current = -1;
        AudioMemoryGetStats(&current, nullptr, false);
        EXPECT_EQ(current, 0);
        EXPECT_EQ(CountingMemory::live.load(), 0);
    }
    // The engine's start-up with a driver.
    AudioResult StartLikeTheEngine() {
        int drivers = -1;
        EXPECT_EQ(system->getNumDrivers(&drivers), kAudioOk);
        EXPECT_EQ(drivers, 1);
        unsigned caps = 99;
        int speakerMode = 0;
        EXPECT_EQ(system->getDriverCaps(0, &caps, nullptr, &speakerMode), kAudioOk);
        EXPECT_EQ(caps, 0u);
        EXPECT_EQ(speakerMode, kAudioSpeakerModeStereo);
        EXPECT_EQ(system->setSpeakerMode(kAudioSpeakerModeStereo), kAudioOk);
        char name[256] = "unset";
        EXPECT_EQ(system->getDriverInfo(0, name, sizeof name, nullptr), kAudioOk);
        EXPECT_GT(std::strlen(name), 0u);
        EXPECT_NE(std::string(name), "unset");
        AudioResult r = system->init(24, kAudioInitRightHanded, nullptr);
        if (r == kAudioOutputBuffer) {  // the one retry
            EXPECT_EQ(system->setSpeakerMode(kAudioSpeakerModeStereo), kAudioOk);
            r = system->init(24, kAudioInitRightHanded, nullptr);
        }
        return r;
    }

    SeamDevice device;
    Pulled pulled;
    AudioSystem* system = nullptr;
};

TEST_F(AudioDeviceTest, TheDummyDriverPlaysWhatIsMixed) {
    ASSERT_EQ(StartLikeTheEngine(), kAudioOk);
    EXPECT_EQ(device.opens, 1);
    EXPECT_EQ(system->getDriverCaps(1, nullptr, nullptr, nullptr), kAudioInvalidArgument);
    EXPECT_EQ(system->setDriver(1), kAudioInvalidArgument);
    MemoryFiles::Get().Add("tone", test::MakeWav(kRate, 1, 16, kRate, test::Sine(440, kRate)));
    AudioSound* sound = nullptr;
    ASSERT_EQ(system->createSound("tone", kAudioModeLoopNormal, nullptr, &sound), kAudioOk);
    AudioChannel ch;
    ASSERT_EQ(system->playSound(kAudioChannelFree, sound, false, &ch), kAudioOk);
    AudioDsp* unit = nullptr;
    ASSERT_EQ(system->createDSPByType(kAudioDspLowPassSimple, &unit), kAudioOk);
    ASSERT_TRUE(pulled.WaitFor(3));
    // The caller changes what the device's thread mixes.
    for (int i = 0; i < 50; ++i) {
        ch.setPan(float(i % 3) - 1.0f);
        unit->setParameter(0, 500.0f + 100.0f * float(i));
        if (i == 10) ch.addDSP(unit, nullptr);
        ASSERT_EQ(system->update(), kAudioOk);
    }
    ASSERT_TRUE(pulled.WaitFor(3));
    {
        std::lock_guard<std::mutex> hold(pulled.lock);
        EXPECT_GT(pulled.peak, 0.1);
    }
    EXPECT_EQ(unit->release(), kAudioOk);
}

TEST_F(AudioDeviceTest, ADeviceThatWillNotOpenFailsInitTwiceAndKeepsNothing) {
    device.failOpens = true;
    EXPECT_EQ(StartLikeTheEngine(), kAudioOutputBuffer);
    EXPECT_EQ(device.opens, 2);
    AudioChannelGroup* group = nullptr;
    EXPECT_EQ(system->createChannelGroup("voice", &group), kAudioWrongState);
    int current = -1;
    AudioMemoryGetStats(&current, nullptr, false);
    EXPECT_LT(current, 4096);  // the system object only
}

std::atomic<int> gEvents[3];

// The engine's answer to a device event: ask for drivers, take driver 0.
AudioResult OnEvent(AudioSystem* system, int type, void*, void*) {
    if (type >= 0 && type < 3) ++gEvents[type];
    if (type == kAudioEventDeviceListChanged || type == kAudioEventDeviceLost) {
        int drivers = 0;
        system->getNumDrivers(&drivers);
        if (drivers > 0) {
            EXPECT_EQ(system->setDriver(0), kAudioOk);
        }
    }
    return kAudioOk;
}

TEST_F(AudioDeviceTest, ALostOrAddedDeviceIsAnEventAndOutputGoesOn) {
    for (auto& e : gEvents) e = 0;
    ASSERT_EQ(system->setCallback(OnEvent), kAudioOk);
    ASSERT_EQ(StartLikeTheEngine(), kAudioOk);
    ASSERT_EQ(system->update(), kAudioOk);
    EXPECT_EQ(gEvents[0] + gEvents[1], 0);
    ASSERT_TRUE(pulled.WaitFor(2));

    device.injected = kAudioDeviceLost;
    EXPECT_EQ(gEvents[1], 0);  // queued for the next update
    ASSERT_EQ(system->update(), kAudioOk);
    EXPECT_EQ(gEvents[1], 1);
    EXPECT_EQ(gEvents[0], 0);
    EXPECT_EQ(device.opens, 2);  // setDriver(0) reopened it
    ASSERT_TRUE(pulled.WaitFor(3));

    device.injected = kAudioDeviceListChanged;
    ASSERT_EQ(system->update(), kAudioOk);
    EXPECT_EQ(gEvents[0], 1);
    EXPECT_EQ(gEvents[1], 1);
    EXPECT_EQ(device.opens, 3);
    ASSERT_TRUE(pulled.WaitFor(3));
    ASSERT_EQ(system->update(), kAudioOk);
    EXPECT_EQ(gEvents[0] + gEvents[1], 2);
}

}  // namespace
