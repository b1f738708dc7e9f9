// The sound output layer's mix, measured on the no-sound output's samples: volume, pause,
// position, frequency, pan, file formats and loops.
#include <gtest/gtest.h>

#include <cmath>

#include "support/AudioTestRig.h"

using namespace plat;
using test::AudioRig;
using test::MemoryFiles;

namespace {

constexpr int kRate = AudioRig::kRate;

// A second of a 1 kHz tone at half scale, 16-bit mono at the mix rate.
void AddTone(const std::string& name, uint32_t frames = kRate) {
    MemoryFiles::Get().Add(name, test::MakeWav(kRate, 1, 16, frames, test::Sine(1000, kRate)));
}

TEST(AudioPlayback, VolumeHalvesTheLevel) {
    AudioRig rig;
    AddTone("tone");
    AudioChannel ch = rig.Play(rig.Open("tone"), true);
    ASSERT_EQ(ch.setVolume(0.5f), kAudioOk);
    ASSERT_EQ(ch.setPaused(false), kAudioOk);
    rig.Mix(500);
    ASSERT_EQ(rig.Frames(), 24000u);
    const double source = 0.5 / std::sqrt(2.0);
    for (int side = 0; side < 2; ++side)
        EXPECT_NEAR(test::Rms(rig.out, side, 0, 24000), 0.5 * source, 0.01 * 0.5 * source);
}

TEST(AudioPlayback, PausedIsSilentAndHoldsItsPosition) {
    AudioRig rig;
    AddTone("tone");
    AudioChannel ch = rig.Play(rig.Open("tone"), true);
    rig.Mix(100);
    EXPECT_EQ(test::PeakAbs(rig.out, 0, 0, rig.Frames()), 0.0);
    unsigned ms = 99;
    ASSERT_EQ(ch.getPosition(&ms, kAudioTimeUnitMs), kAudioOk);
    EXPECT_EQ(ms, 0u);

    ASSERT_EQ(ch.setPaused(false), kAudioOk);
    rig.Mix(200);
    ASSERT_EQ(ch.getPosition(&ms, kAudioTimeUnitMs), kAudioOk);
    EXPECT_EQ(ms, 200u);
    ASSERT_EQ(ch.setPaused(true), kAudioOk);
    const size_t before = rig.Frames();
    rig.Mix(300);
    EXPECT_EQ(test::PeakAbs(rig.out, 0, before, rig.Frames() - before), 0.0);
    ASSERT_EQ(ch.getPosition(&ms, kAudioTimeUnitMs), kAudioOk);
    EXPECT_EQ(ms, 200u);
    bool playing = false;
    EXPECT_EQ(ch.isPlaying(&playing), kAudioOk);
    EXPECT_TRUE(playing);
}

TEST(AudioPlayback, SetPositionReadsBackWithinOneBlock) {
    AudioRig rig;
    AddTone("tone");
    AudioChannel ch = rig.Play(rig.Open("tone"));
    ASSERT_EQ(ch.setPosition(500, kAudioTimeUnitMs), kAudioOk);
    unsigned ms = 0;
    ASSERT_EQ(ch.getPosition(&ms, kAudioTimeUnitMs), kAudioOk);
    EXPECT_EQ(ms, 500u);
    rig.Mix(10);  // one block of 480 frames
    ASSERT_EQ(ch.getPosition(&ms, kAudioTimeUnitMs), kAudioOk);
    EXPECT_GE(ms, 500u);
    EXPECT_LE(ms, 510u);
    EXPECT_EQ(ch.setPosition(1000, kAudioTimeUnitMs), kAudioInvalidArgument);  // past the end
    EXPECT_EQ(ch.setPosition(10, 2), kAudioInvalidArgument);                   // only milliseconds
}

TEST(AudioPlayback, DoubleFrequencyDoublesTheToneAndHalvesTheTime) {
    AudioRig rig;
    AddTone("tone");
    AudioSound* sound = rig.Open("tone");
    float rate = 0;
    ASSERT_EQ(sound->getDefaults(&rate, nullptr, nullptr, nullptr), kAudioOk);
    EXPECT_EQ(rate, float(kRate));
    AudioChannel ch = rig.Play(sound);
    ASSERT_EQ(ch.setFrequency(2 * rate), kAudioOk);
    rig.Mix(1000);
    EXPECT_NEAR(test::ToneFrequency(rig.out, 0, 0, 20000, kRate), 2000.0, 2.0);
    const size_t end = test::SilentFrom(rig.out);
    EXPECT_NEAR(double(end), 24000.0, 2.0);
    bool playing = true;
    EXPECT_EQ(ch.isPlaying(&playing), kAudioOk);
    EXPECT_FALSE(playing);
}

TEST(AudioPlayback, FullPanSilencesTheOtherSide) {
    struct Case {
        float pan;
        int silent;
    };
    for (const Case c : {Case{-1.0f, 1}, Case{1.0f, 0}}) {
        AudioRig rig;
        AddTone("tone");
        AudioChannel ch = rig.Play(rig.Open("tone"), true);
        ASSERT_EQ(ch.setPan(c.pan), kAudioOk);
        ASSERT_EQ(ch.setPaused(false), kAudioOk);
        rig.Mix(100);
        EXPECT_EQ(test::PeakAbs(rig.out, c.silent, 0, rig.Frames()), 0.0) << c.pan;
        EXPECT_NEAR(test::Rms(rig.out, 1 - c.silent, 0, rig.Frames()), 0.5 / std::sqrt(2.0), 0.005) << c.pan;
    }
}

TEST(AudioPlayback, HalfPanKeepsTheNearSideWhole) {
    AudioRig rig;
    AddTone("tone");
    AudioChannel ch = rig.Play(rig.Open("tone"), true);
    ASSERT_EQ(ch.setPan(0.5f), kAudioOk);
    ASSERT_EQ(ch.setPaused(false), kAudioOk);
    rig.Mix(100);
    const double source = 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(test::Rms(rig.out, 0, 0, rig.Frames()), 0.5 * source, 0.005);
    EXPECT_NEAR(test::Rms(rig.out, 1, 0, rig.Frames()), source, 0.005);
}

// Every stored form keeps the tone's pitch and the file's length at the mix rate.
TEST(AudioPlayback, FormatsKeepPitchAndLength) {
    struct Case {
        int rate, channels, bits;
        bool floats;
    };
    const Case cases[] = {
        {22050, 1, 8, false},  {44100, 2, 16, false}, {22050, 2, 16, false}, {44100, 1, 16, false},
        {32000, 1, 24, false}, {48000, 2, 32, false}, {44100, 1, 32, true},  {16000, 2, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.bits << " bits");
        AudioRig rig;
        const uint32_t frames = uint32_t(c.rate / 2);  // half a second
        MemoryFiles::Get().Add("f", test::MakeWav(c.rate, c.channels, c.bits, frames, test::Sine(1000, c.rate), c.floats));
        AudioSound* sound = rig.Open("f");
        ASSERT_NE(sound, nullptr);
        float rate = 0;
        ASSERT_EQ(sound->getDefaults(&rate, nullptr, nullptr, nullptr), kAudioOk);
        EXPECT_EQ(rate, float(c.rate));
        unsigned ms = 0;
        ASSERT_EQ(sound->getLength(&ms, kAudioTimeUnitMs), kAudioOk);
        EXPECT_EQ(ms, 500u);
        rig.Play(sound);
        rig.Mix(700);
        for (int side = 0; side < 2; ++side)
            EXPECT_NEAR(test::ToneFrequency(rig.out, side, 0, 23000, kRate), 1000.0, 2.0);
        EXPECT_NEAR(double(test::SilentFrom(rig.out)), 24000.0, 3.0);
        // Linear interpolation takes a little off a tone resampled upwards.
        const double tolerance = c.rate == kRate ? 0.002 : 0.03;
        EXPECT_NEAR(test::Rms(rig.out, 0, 0, 23000) / (0.5 / std::sqrt(2.0)), 1.0, tolerance);
    }
}

// A mono ramp of distinct values: a loop must continue at frame 0 exactly.
std::vector<float> StoredRamp(uint32_t frames) {
    std::vector<float> ramp(frames);
    for (uint32_t i = 0; i < frames; ++i)
        ramp[i] = float(int16_t(std::lround((i + 1) * 0.0003 * 32767.0))) / 32768.0f;
    return ramp;
}

void AddRamp(const std::string& name, uint32_t frames) {
    MemoryFiles::Get().Add(name, test::MakeWav(kRate, 1, 16, frames, [](uint32_t f, int) { return float((f + 1) * 0.0003); }));
}

TEST(AudioPlayback, EndlessLoopWrapsSampleExactly) {
    AudioRig rig;
    AddRamp("ramp", 1000);
    AudioChannel ch = rig.Play(rig.Open("ramp", kAudioModeLoopNormal));
    int count = 0;
    ASSERT_EQ(ch.getLoopCount(&count), kAudioOk);
    EXPECT_EQ(count, -1);
    rig.Mix(100);
    const std::vector<float> ramp = StoredRamp(1000);
    ASSERT_EQ(rig.Frames(), 4800u);
    size_t wrong = 0;
    for (size_t i = 0; i < rig.Frames(); ++i) wrong += rig.out[2 * i] != ramp[i % 1000];
    EXPECT_EQ(wrong, 0u);
}

TEST(AudioPlayback, LoopCountZeroPlaysOnceAndEndsInTheNextUpdate) {
    AudioRig rig;
    AddRamp("ramp", 1000);
    AudioChannel ch = rig.Play(rig.Open("ramp", kAudioModeLoopNormal));
    ASSERT_EQ(ch.setLoopCount(0), kAudioOk);
    static int ends;
    ends = 0;
    ASSERT_EQ(ch.setCallback([](const AudioChannel&, int type, void*, void*) {
                  ends += type == kAudioChannelCallbackEnd;
                  return kAudioOk;
              }),
              kAudioOk);
    rig.Mix(100);
    EXPECT_EQ(test::SilentFrom(rig.out), 1000u);
    EXPECT_EQ(ends, 0);  // the update that mixed the end does not deliver it
    bool playing = true;
    EXPECT_EQ(ch.isPlaying(&playing), kAudioOk);
    EXPECT_FALSE(playing);
    rig.Mix(0);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(ch.isPlaying(&playing), kAudioInvalidHandle);
}

// A new channel takes the sound's loop count and loop mode; a mode word without a loop bit
// leaves the loop mode as it was.
TEST(AudioPlayback, NewChannelsTakeTheSoundsLoopSettings) {
    struct Case {
        unsigned mode;  // given to the sound after the loop mode was set to normal
        int loopCount;
        size_t playedFrames;
    };
    const Case cases[] = {
        {kAudioModeLoopNormal, 2, 3000},  // two more passes
        {kAudioMode3D, 1, 2000},          // no loop bit: still looping
        {kAudioModeLoopOff, 5, 1000},     // looping off: once, whatever the count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        AudioRig rig;
        AddRamp("ramp", 1000);
        AudioSound* sound = rig.Open("ramp");
        ASSERT_EQ(sound->setMode(kAudioModeLoopNormal), kAudioOk);
        ASSERT_EQ(sound->setMode(c.mode), kAudioOk);
        ASSERT_EQ(sound->setLoopCount(c.loopCount), kAudioOk);
        AudioChannel ch = rig.Play(sound);
        int count = 0;
        unsigned mode = 0;
        ASSERT_EQ(ch.getLoopCount(&count), kAudioOk);
        ASSERT_EQ(ch.getMode(&mode), kAudioOk);
        EXPECT_EQ(count, c.loopCount);
        EXPECT_EQ((mode & kAudioModeLoopNormal) != 0, c.mode != kAudioModeLoopOff);
        rig.Mix(100);
        EXPECT_EQ(test::SilentFrom(rig.out), c.playedFrames);
    }
}

TEST(AudioPlayback, ChannelLoopSettingsChangeWhilePlaying) {
    AudioRig rig;
    AddRamp("ramp", 1000);
    AudioChannel ch = rig.Play(rig.Open("ramp"));
    ASSERT_EQ(ch.setMode(kAudioModeLoopNormal), kAudioOk);
    rig.Mix(50);  // 2400 frames: into the third pass
    ASSERT_EQ(ch.setMode(kAudioModeLoopOff), kAudioOk);
    rig.Mix(50);
    EXPECT_EQ(test::SilentFrom(rig.out), 3000u);  // the pass under way plays out
}

TEST(AudioPlayback, InjectedClockDrivesPositions) {
    AudioRig rig;
    AddTone("tone");
    AudioChannel ch = rig.Play(rig.Open("tone"));
    unsigned ms = 0;
    for (unsigned step : {30u, 70u, 150u}) {
        rig.Mix(step);
    }
    ASSERT_EQ(ch.getPosition(&ms, kAudioTimeUnitMs), kAudioOk);
    EXPECT_EQ(ms, 250u);
    EXPECT_EQ(rig.Frames(), 12000u);
    rig.clock.Advance(4999999);  // less than a block: nothing is mixed
    ASSERT_EQ(rig.system->update(), kAudioOk);
    EXPECT_EQ(rig.Frames(), 12000u);
}

}  // namespace
