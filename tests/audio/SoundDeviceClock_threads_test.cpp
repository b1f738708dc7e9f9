// A one-shot sound played as the program plays it, on a device that keeps its own clock:
// SDL's dummy driver pulls the mix on its thread in real time while the frames move the
// controller on by the real time that passed. What the device was handed is measured
// sample by sample: the whole sound, ending at its last sample, then silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Audio/AudioSystem.h"
#include "anim/PlaybackController.h"
#include "audio/Sound.h"
#include "audio/SoundData.h"
#include "audio/SoundSystem.h"
#include "audio/support/SoundFileLocation.h"
#include "scene/support/AgentWorld.h"

namespace {

constexpr uint32_t kDeviceToneRate = 48000; // the mix rate: no resampling between file and device

// 0.3 s of a 1 kHz sine, 16-bit mono; it ends at a full swing (a cut there would click).
std::vector<int16_t> DeviceToneSamples() {
    std::vector<int16_t> samples(kDeviceToneRate * 3 / 10 - 12);
    for (size_t n = 0; n < samples.size(); ++n)
        samples[n] = int16_t(std::lround(16000.0 * std::sin(6.283185307179586 * 1000.0 * double(n) / kDeviceToneRate)));
    return samples;
}

std::vector<uint8_t> DeviceToneWav(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
    auto tag = [&](const char* t) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(t[i])); };
    const uint32_t bytes = uint32_t(samples.size() * 2);
    tag("RIFF"), u32(36 + bytes), tag("WAVE"), tag("fmt "), u32(16), u16(1), u16(1), u32(kDeviceToneRate);
    u32(kDeviceToneRate * 2), u16(2), u16(16), tag("data"), u32(bytes);
    for (int16_t s : samples) u16(uint16_t(s));
    return b;
}

// Left samples of every block the device was handed (its thread writes, the test reads).
struct DeviceCapture {
    std::mutex lock;
    std::vector<float> left;
    static void Tap(const float* samples, unsigned frames, void* user) {
        auto* self = static_cast<DeviceCapture*>(user);
        std::lock_guard<std::mutex> hold(self->lock);
        for (unsigned i = 0; i < frames; ++i) self->left.push_back(samples[2 * i]);
    }
};
DeviceCapture gDeviceCapture;

void DeviceOutput(plat::AudioSystem* system) { system->setOutputTap(&DeviceCapture::Tap, &gDeviceCapture); }

class SoundDeviceClock : public scenetest::AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SoundSystem::ResetForTest();
        SoundSystem::SetSetupForTest(&DeviceOutput);
        mFiles = new soundtest::SoundFileLocation("sound-device-files");
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Sounds"), 1, Ptr<ResourceLogicalLocation>(mFiles)));
        mFiles->Put("tone.wav", DeviceToneWav(DeviceToneSamples()));
        ASSERT_TRUE(SoundSystem::Initialize());
    }
    void TearDown() override {
        PlaybackController::KillAll();
        SoundSystem::ResetForTest();
        AgentWorld::TearDown();
    }
    soundtest::SoundFileLocation* mFiles = nullptr;
};

TEST_F(SoundDeviceClock, AOneShotPlaysItsWholeLengthAndEndsAtItsLastSample) {
    Handle<SoundData> data{ResourceAddress("tone.wav")};
    ASSERT_NE(data.GetObject(), nullptr);
    data.GetObject()->SetStreamMode(false);
    SoundPlayParams params;
    Ptr<PlaybackController> controller = Sound::Play(data, params).mpController;
    ASSERT_TRUE(controller);

    // Frames of about 1/60 s, each moving the controllers on by the real time since the
    // last one (at most 0.2 s, as the frame timer holds it), until the controller completed
    // and a quarter of a second more has been mixed. The bound only ends a stalled run.
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now(), completedAt{};
    bool completed = false;
    for (int frame = 0; frame < 600; ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        const Clock::time_point now = Clock::now();
        const float step = std::min(std::chrono::duration<float>(now - last).count(), 0.2f);
        last = now;
        PlaybackController::UpdateAll(step, step);
        SoundSystem::Update();
        if (!completed && controller->HasFlags(PlaybackController::eCompleted)) completed = true, completedAt = now;
        if (completed && now - completedAt > std::chrono::milliseconds(250)) break;
    }
    ASSERT_TRUE(completed);
    controller = nullptr;

    const std::vector<int16_t> tone = DeviceToneSamples();
    std::lock_guard<std::mutex> hold(gDeviceCapture.lock);
    const std::vector<float>& left = gDeviceCapture.left;
    size_t start = 0;
    while (start < left.size() && left[start] == 0.0f) ++start;
    ASSERT_LT(start, left.size()) << "nothing was heard";
    start = start ? start - 1 : 0; // the tone's first sample is 0
    size_t matched = 0;
    while (start + matched < left.size() && matched < tone.size() &&
           std::fabs(left[start + matched] - float(tone[matched]) / 32768.0f) < 1e-6f)
        ++matched;
    EXPECT_EQ(matched, tone.size()) << "from frame " << start;
    size_t loudAfter = 0;
    for (size_t i = start + matched; i < left.size(); ++i) loudAfter += left[i] != 0.0f;
    EXPECT_EQ(loudAfter, 0u);
}

} // namespace
