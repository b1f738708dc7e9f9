// The sample game run by the program in this process, headless (fixed 1/60 s frames), its
// sound device a stand-in that pulls on its own thread as fast as it can: a device far
// ahead of game time, as beside a window whose frames take longer than 1/60 s. The output
// mixes on game time all the same, so the tone is mixed once, and the device plays just
// what was mixed.
#include <gtest/gtest.h>

#include "Platform/Audio/AudioSystem.h"
#include "platform/support/EagerAudioDevice.h"
#include "support/SampleGameRun.h"
#include "support/ToneMeasure.h"

namespace {

test::EagerAudioDevice* gSampleEagerDevice = nullptr;
test::SampleToneTap* gSampleMixTap = nullptr;

void SampleEagerOutput(plat::AudioSystem* system) {
    system->setOutputDevice(gSampleEagerDevice);
    system->setOutputTap(&test::SampleToneTap::Tap, gSampleMixTap);
}

class SampleGameSoundDevice : public test::SampleGameInProcess {
protected:
    void TearDown() override {
        SampleGameInProcess::TearDown();
        gSampleEagerDevice = nullptr;
        gSampleMixTap = nullptr;
    }
    test::EagerAudioDevice mDevice;
    test::SampleToneTap mTap;
};

TEST_F(SampleGameSoundDevice, ADeviceAheadOfTheGameHearsTheToneOnce) {
    gSampleEagerDevice = &mDevice;
    gSampleMixTap = &mTap;
    SoundSystem::SetSetupForTest(&SampleEagerOutput);
    EXPECT_EQ(RunSampleGame(), 0);
    EXPECT_TRUE(mToneCompleted);
    EXPECT_LT(mPasses, kSampleRunFrameLimit) << "the game quits by itself once the dialog ended";
    const std::vector<int16_t> mixed = mTap.Taken();
    const test::SampleToneSpan span = test::FindSampleTone(mixed);
    ASSERT_TRUE(span.heard);
    // The channel starts a frame after its controller, the mix keeps to whole blocks of
    // 1024 behind game time, and the completed controller cuts the channel: at most a frame
    // and a block (1824 samples) may be missing at the end.
    EXPECT_GE(span.matched, SampleToneSamples().size() - 1824) << "from " << span.start;
    EXPECT_EQ(span.loudAfter, 0u);
    // What the device played (its silent pulls left out) is the mix's sound, in order and
    // none of it twice. A device the machine's load kept from pulling for longer than its
    // ring holds misses blocks, so it may have heard less.
    std::vector<int16_t> heard;
    for (float sample : mDevice.Heard()) heard.push_back(plat::audio::WavSample(sample));
    EXPECT_FALSE(heard.empty());
    EXPECT_TRUE(test::HeardInOrderOnce(heard, mixed, 2));
}

} // namespace
