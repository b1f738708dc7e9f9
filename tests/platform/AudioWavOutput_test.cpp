// The WAV-file output: the same calls give a 16-bit stereo 48 kHz file holding the no-sound
// output's samples after 16-bit rounding, completed when the system is released.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/AudioTestRig.h"

using namespace plat;
using test::AudioRig;
using test::MemoryFiles;

namespace {

constexpr int kRate = AudioRig::kRate;

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The same calls on either output: a loud stereo chord (clipping above 1), a filtered,
// placed, reverberated tone, and a sound that ends on the way.
std::vector<float> Play(const char* wavPath) {
    std::vector<float> mixed;
    {
        AudioRig rig(480, 24, nullptr, wavPath);
        MemoryFiles::Get().Add("chord", test::MakeWav(44100, 2, 16, 44100, [](uint32_t f, int c) {
            return float(0.9 * std::sin(f * (c ? 0.07 : 0.05)));
        }));
        MemoryFiles::Get().Add("tone", test::MakeWav(kRate, 1, 24, 20000, test::Sine(523, kRate)));
        AudioSound* chord = rig.Open("chord", kAudioModeLoopNormal);
        AudioSound* tone = rig.Open("tone");
        rig.Play(chord).setVolume(0.8f);
        rig.Play(chord).setFrequency(50000.0f);  // together above full scale
        AudioChannel placed = rig.Play(tone);
        AudioDsp* unit = nullptr;
        EXPECT_EQ(rig.system->createDSPByType(kAudioDspLowPassSimple, &unit), kAudioOk);
        unit->setParameter(0, 3000.0f);
        placed.addDSP(unit, nullptr);
        placed.setMode(kAudioMode3D | kAudioMode3DInverseRolloff);
        const AudioVector at{2.0f, 0.0f, 3.0f};
        placed.set3DAttributes(&at, nullptr);
        AudioReverbProperties reverb;
        reverb.environment = 0;
        rig.system->setReverbProperties(&reverb);
        rig.Mix(300);
        rig.Mix(250);
        mixed = rig.out;
    }
    return mixed;
}

TEST(AudioWavOutput, WritesTheNoSoundMixRoundedToSixteenBits) {
    const std::string path = testing::TempDir() + "audio_wav_output.wav";
    std::remove(path.c_str());
    const std::vector<float> reference = Play(nullptr);
    const std::vector<float> tapped = Play(path.c_str());
    ASSERT_EQ(tapped, reference);  // the WAV output mixes exactly as the no-sound one
    ASSERT_EQ(reference.size(), 2u * 48000 * 550 / 1000);
    const std::vector<uint8_t> file = ReadFile(path);
    ASSERT_EQ(file.size(), 44 + reference.size() * 2);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(Get32(file, 4), file.size() - 8);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Get32(file, 16), 16u);
    EXPECT_EQ(Get16(file, 20), 1u);      // PCM
    EXPECT_EQ(Get16(file, 22), 2u);      // stereo
    EXPECT_EQ(Get32(file, 24), 48000u);
    EXPECT_EQ(Get32(file, 28), 48000u * 4);
    EXPECT_EQ(Get16(file, 32), 4u);
    EXPECT_EQ(Get16(file, 34), 16u);
    EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
    EXPECT_EQ(Get32(file, 40), reference.size() * 2);
    size_t clipped = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        const double v = reference[i];
        ASSERT_LE(std::fabs(v), 1.0) << "every finished block lies within full scale";
        clipped += std::fabs(v) == 1.0;
        const int16_t expected = int16_t(std::lround(v * 32767.0));
        ASSERT_EQ(int16_t(Get16(file, 44 + 2 * i)), expected) << "sample " << i;
    }
    EXPECT_GT(clipped, 0u);  // the chord went past full scale and was held there
    std::remove(path.c_str());
}

TEST(AudioWavOutput, AFileThatCannotBeMadeFailsInitAndKeepsNothing) {
    MemoryFiles::Get().Reset();
    test::CountingMemory::Install();
    AudioSystem* system = nullptr;
    ASSERT_EQ(AudioSystemCreate(&system), kAudioOk);
    ASSERT_EQ(system->setOutputWavFile((testing::TempDir() + "no/such/folder/out.wav").c_str()), kAudioOk);
    EXPECT_EQ(system->init(24, kAudioInitRightHanded, nullptr), kAudioOutputBuffer);
    AudioChannelGroup* group = nullptr;
    EXPECT_EQ(system->createChannelGroup("g", &group), kAudioWrongState);
    EXPECT_EQ(system->setOutputWavFile(""), kAudioInvalidArgument);
    EXPECT_EQ(system->release(), kAudioOk);
    int current = -1;
    AudioMemoryGetStats(&current, nullptr, false);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(test::CountingMemory::live.load(), 0);
}

}  // namespace
