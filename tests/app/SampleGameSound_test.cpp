// The sample game run by the program in this process, its sound system writing the mix to a
// WAV file on a manual clock that each pass of the loop advances by the frame's 1/60 s.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioSystem.h"
#include "support/SampleGameRun.h"

namespace {

plat::AudioManualClock gSampleRunClock;
test::SampleToneStandInDevice gSampleRunDevice;
std::string gSampleRunWavPath;

void SampleRunWavOutput(plat::AudioSystem* system) {
    system->setOutputDevice(&gSampleRunDevice);
    system->setOutputWavFile(gSampleRunWavPath.c_str());
    system->setOutputClock(&gSampleRunClock);
}

class SampleGameSoundRun : public test::SampleGameInProcess {};

TEST_F(SampleGameSoundRun, TheFileHoldsTheToneSampleForSampleUntilItsControllerCompletesThenSilence) {
    gSampleRunWavPath = Path("mix.wav");
    SoundSystem::SetSetupForTest(&SampleRunWavOutput);
    mOnPass = [] { gSampleRunClock.Advance(16666667); };
    EXPECT_EQ(RunSampleGame(), 0);
    EXPECT_TRUE(mToneCompleted);
    EXPECT_LT(mPasses, kSampleRunFrameLimit) << "the game quits by itself once the tone completed";

    // Shutdown completed the file.
    std::ifstream in(gSampleRunWavPath, std::ios::binary);
    ASSERT_TRUE(in);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(b.size(), plat::audio::kWavHeaderBytes);
    std::vector<int16_t> stereo((b.size() - plat::audio::kWavHeaderBytes) / 2);
    for (size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = int16_t(b[plat::audio::kWavHeaderBytes + 2 * i] | b[plat::audio::kWavHeaderBytes + 2 * i + 1] << 8);
    ASSERT_GT(stereo.size() / 2, size_t(48000 * 2)) << "the walk to the door lasts seconds";
    const test::SampleToneSpan span = test::FindSampleTone(stereo);
    ASSERT_TRUE(span.heard);
    // A completed controller cuts its channel: at most a frame (800 samples) may be missing.
    EXPECT_GE(span.matched, SampleToneSamples().size() - 800) << "from " << span.start;
    EXPECT_EQ(span.loudAfter, 0u);
}

} // namespace
