// The sample game in a window with a frame limit (fixed 1/60 s frames) on an Xvfb display of
// the test's own, its sound going to SDL's disk driver, which writes every block it plays
// to a file and asks for the next after 2 ms: a device some ten times faster than real
// time, and so far ahead of the game's frames. The output mixes on game time all the same:
// the file holds the room's tone once (with the silence the device played while it waited
// for the game between its blocks), never the tone again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Audio/AudioWavWriter.h"
#include "Tools/SampleGameGenerator/SampleGameData.h"
#include "app/support/DisplayProgramRun.h"
#include "support/ToneMeasure.h"

namespace {

// Frames enough for the room to open and its half-second tone to play out.
constexpr int kToneWindowFrames = 90;

// The left side of interleaved float stereo as 16-bit samples, frames silent on both sides
// left out.
std::vector<int16_t> SoundingLeft(const std::string& floats) {
    std::vector<int16_t> out;
    const size_t frames = floats.size() / (2 * sizeof(float));
    for (size_t i = 0; i < frames; ++i) {
        float lr[2];
        std::memcpy(lr, floats.data() + i * sizeof lr, sizeof lr);
        const int16_t l = plat::audio::WavSample(lr[0]), r = plat::audio::WavSample(lr[1]);
        if (l != 0 || r != 0) out.push_back(l);
    }
    return out;
}

class SampleToneWindow : public test::DisplayProgramRun {};

TEST_F(SampleToneWindow, ADeviceAheadOfAFrameLimitedWindowPlaysTheToneOnce) {
    ASSERT_NO_FATAL_FAILURE(CopySampleGame());
    PropertySet prefs;
    prefs.SetKeyValue(Symbol("Windowed"), true, true);
    prefs.SetKeyValue(Symbol("Window Size"), Vector2(160.0f, 90.0f), true);
    ASSERT_NO_FATAL_FAILURE(StorePreferences(plat::ExecutableFolder(), prefs));
    const std::string errors = mFolder + "/errors.txt", sound = mFolder + "/sound.raw";
    std::vector<std::string> env = DisplayEnvironment();
    env.insert(env.end(), {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound, "SDL_DISKAUDIODELAY=2"});
    ASSERT_EQ(Wait(StartProgram(mProgram, std::to_string(kToneWindowFrames).c_str(), env, errors)), 0)
        << ReadText(errors);

    const std::vector<int16_t> tone = SampleToneSamples();
    const std::vector<int16_t> heard = SoundingLeft(ReadText(sound));
    ASSERT_FALSE(heard.empty()) << "no sound written to " << sound << ": " << ReadText(errors);
    // Every sample heard is the tone's, in the tone's order, none twice. The tone is cut at
    // its end (the channel starts a frame after its controller, the mix keeps up to a block
    // behind game time, the completed controller cuts the channel), and a device the
    // machine's load kept from pulling for longer than its ring holds misses blocks: most of
    // the tone is heard all the same.
    EXPECT_TRUE(test::HeardInOrderOnce(heard, tone, 1, 1)) << heard.size() << " samples heard";
    EXPECT_GT(heard.size(), tone.size() / 2);
}

} // namespace
