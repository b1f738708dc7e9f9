// Whatever a file or a caller hands the layer (float samples at the float maximum, volumes
// of 1e30, a reverb send far above 0 dB), the device never gets a sample that is not a
// number or lies beyond full scale, and a channel beside the hostile one plays on.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/AudioTestRig.h"

using namespace plat;
using test::AudioRig;
using test::MemoryFiles;

namespace audiobounds {
namespace {

constexpr int kRate = AudioRig::kRate;

// A looping second of float samples alternating +v and -v.
AudioSound* Square(AudioRig& rig, float v) {
    const std::string name = "square" + std::to_string(v);
    MemoryFiles::Get().Add(name, test::MakeWav(kRate, 1, 32, kRate,
                                               [v](uint32_t frame, int) { return frame % 2 ? v : -v; }, true));
    return rig.Open(name, kAudioModeLoopNormal);
}

AudioSound* Tone(AudioRig& rig) {
    MemoryFiles::Get().Add("tone", test::MakeWav(kRate, 1, 16, kRate, test::Sine(700.0, kRate)));
    return rig.Open("tone", kAudioModeLoopNormal);
}

// Plays the row's hostile channels hard left (each made by `play`) beside a plain tone hard
// right, mixes 300 ms and checks every sample.
void ExpectBoundedMix(const char* row, const std::function<void(AudioRig&)>& play, bool reverb = false) {
    SCOPED_TRACE(row);
    AudioRig rig;
    if (reverb) {
        AudioReverbProperties on;
        on.environment = 0;
        on.room = 0;
        ASSERT_EQ(rig.system->setReverbProperties(&on), kAudioOk);
    }
    AudioChannel witness = rig.Play(Tone(rig));
    ASSERT_EQ(witness.setPan(1.0f), kAudioOk);
    play(rig);
    rig.Mix(300);
    ASSERT_GT(rig.Frames(), 0u);
    size_t bad = 0;
    for (float v : rig.out)
        if (!std::isfinite(v) || std::fabs(v) > 1.0f) ++bad;
    EXPECT_EQ(bad, 0u) << "of " << rig.out.size() << " samples";
    // The plain tone is still heard on its side: nothing poisoned the shared mix state.
    EXPECT_GT(test::Rms(rig.out, 1, rig.Frames() - 4800, 4800), 0.1);
}

AudioChannel Left(AudioRig& rig, AudioSound* sound) {
    AudioChannel ch = rig.Play(sound);
    EXPECT_EQ(ch.setPan(-1.0f), kAudioOk);
    return ch;
}

TEST(AudioBounds, EveryHostileRowMixesToFiniteSamplesWithinFullScale) {
    ExpectBoundedMix("two plays of a float file at +-3e38", [](AudioRig& rig) {
        AudioSound* s = Square(rig, 3e38f);
        Left(rig, s);
        Left(rig, s);
    });
    ExpectBoundedMix("a float file of 1e30", [](AudioRig& rig) { Left(rig, Square(rig, 1e30f)); });
    ExpectBoundedMix("channel volume 3e38", [](AudioRig& rig) {
        AudioChannel ch = Left(rig, Tone(rig));
        ch.setVolume(3e38f);
    });
    ExpectBoundedMix("channel and group volume 3e38", [](AudioRig& rig) {
        AudioChannel ch = Left(rig, Tone(rig));
        AudioChannelGroup* group = nullptr;
        ASSERT_EQ(rig.system->createChannelGroup("loud", &group), kAudioOk);
        ASSERT_EQ(ch.setChannelGroup(group), kAudioOk);
        ch.setVolume(3e38f);
        group->setVolume(3e38f);
    });
    ExpectBoundedMix("forty nested groups each at 1e30", [](AudioRig& rig) {
        AudioChannel ch = Left(rig, Tone(rig));
        AudioChannelGroup* parent = nullptr;
        ASSERT_EQ(rig.system->getMasterChannelGroup(&parent), kAudioOk);
        for (int i = 0; i < 40; ++i) {
            AudioChannelGroup* group = nullptr;
            ASSERT_EQ(rig.system->createChannelGroup("nested", &group), kAudioOk);
            ASSERT_EQ(parent->addGroup(group), kAudioOk);
            group->setVolume(1e30f);
            parent = group;
        }
        ASSERT_EQ(ch.setChannelGroup(parent), kAudioOk);
        ch.setVolume(1e30f);
    });
    ExpectBoundedMix(
        "a filtered channel at 1e30 sending at the int maximum to the reverb",
        [](AudioRig& rig) {
            AudioChannel ch = Left(rig, Square(rig, 3e38f));
            ch.setVolume(1e30f);
            AudioDsp* unit = nullptr;
            ASSERT_EQ(rig.system->createDSPByType(kAudioDspLowPassSimple, &unit), kAudioOk);
            ASSERT_EQ(ch.addDSP(unit, nullptr), kAudioOk);
            const AudioReverbChannelProperties send{INT_MAX, INT_MAX, kAudioReverbChannelInstance0, nullptr};
            ASSERT_EQ(ch.setReverbProperties(&send), kAudioOk);
        },
        true);
}

TEST(AudioBounds, VolumesStopAtTheirBoundAndReadBackWhatTookEffect) {
    AudioRig rig;
    AudioChannel ch = rig.Play(Tone(rig));
    AudioChannelGroup* group = nullptr;
    ASSERT_EQ(rig.system->createChannelGroup("g", &group), kAudioOk);
    struct Case {
        float set, read;
    };
    const Case cases[] = {{0.5f, 0.5f}, {kAudioMaxVolume, kAudioMaxVolume}, {3e38f, kAudioMaxVolume},
                          {1e30f, kAudioMaxVolume}, {-2.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        float v = -1.0f;
        ASSERT_EQ(ch.setVolume(c.set), kAudioOk);
        ASSERT_EQ(ch.getVolume(&v), kAudioOk);
        EXPECT_EQ(v, c.read);
        ASSERT_EQ(group->setVolume(c.set), kAudioOk);
        ASSERT_EQ(group->getVolume(&v), kAudioOk);
        EXPECT_EQ(v, c.read);
    }
}

}  // namespace
}  // namespace audiobounds
