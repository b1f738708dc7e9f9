// The sample game run by the program in this process on SDL's dummy audio driver (which a
// headless run chooses): the device's thread pulls the mix beside the game's frames, and
// the output's tap sees every block the device is handed.
#include <gtest/gtest.h>

#include "Platform/Audio/AudioSystem.h"
#include "support/SampleGameRun.h"

namespace {

test::SampleToneTap* gSampleDeviceTap = nullptr;

void SampleDeviceTapOutput(plat::AudioSystem* system) { system->setOutputTap(&test::SampleToneTap::Tap, gSampleDeviceTap); }

class SampleGameSoundDevice : public test::SampleGameInProcess {
protected:
    void TearDown() override {
        SampleGameInProcess::TearDown();
        gSampleDeviceTap = nullptr;
    }
    test::SampleToneTap mTap;
};

TEST_F(SampleGameSoundDevice, TheDevicePlaysTheToneOnceThenSilence) {
    gSampleDeviceTap = &mTap;
    SoundSystem::SetSetupForTest(&SampleDeviceTapOutput);
    // Until the tone completed the device mixes in step with the game, one frame's 1/60 s a
    // pass: a device that ran ahead would end the tone before its controller's time came
    // near its end, and the instance would start it again; one that lagged would have it cut.
    mTap.Pace(true);
    bool stalled = false;
    mOnPass = [&] {
        if (mToneCompleted || Application::IsQuitRequested()) mTap.Pace(false);
        else if (!stalled) stalled = !mTap.Allow(800);
    };
    EXPECT_EQ(RunSampleGame(), 0);
    EXPECT_FALSE(stalled) << "the device stopped pulling";
    EXPECT_TRUE(mToneCompleted);
    EXPECT_LT(mPasses, kSampleRunFrameLimit) << "the game quits by itself once the tone completed";
    const test::SampleToneSpan span = test::FindSampleTone(mTap.Taken());
    ASSERT_TRUE(span.heard);
    EXPECT_GE(span.matched, SampleToneSamples().size() - 800) << "from " << span.start;
    EXPECT_EQ(span.loudAfter, 0u);
}

} // namespace
