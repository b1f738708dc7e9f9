// The sample game run by the program in this process, its sound system writing the mix to a
// WAV file. The run is headless, so its frames are fixed 1/60 s steps and the output mixes on
// game time: each pass adds 1/60 s of sound to the file, whatever the machine's speed.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Platform/Audio/AudioSystem.h"
#include "support/SampleGameRun.h"

namespace {

test::SampleToneStandInDevice gSampleRunDevice;
std::string gSampleRunWavPath;

void SampleRunWavOutput(plat::AudioSystem* system) {
    system->setOutputDevice(&gSampleRunDevice);
    system->setOutputWavFile(gSampleRunWavPath.c_str());
}

class SampleGameSoundRun : public test::SampleGameInProcess {};

TEST_F(SampleGameSoundRun, TheFileHoldsTheToneSampleForSampleUntilItsControllerCompletesThenSilence) {
    gSampleRunWavPath = Path("mix.wav");
    SoundSystem::SetSetupForTest(&SampleRunWavOutput);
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
    // The channel starts a frame after its controller, the mix keeps to whole blocks of
    // 1024 behind game time, and the completed controller cuts the channel: at most a frame
    // and a block (1824 samples) may be missing at the end.
    EXPECT_GE(span.matched, SampleToneSamples().size() - 1824) << "from " << span.start;
    EXPECT_EQ(span.loudAfter, 0u);
}

} // namespace
