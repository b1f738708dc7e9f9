// The program's audio service: it starts and stops the sound system, mutes it while the
// game is paused and answers the sound system's questions about preferences and time.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/Audio/AudioChannelGroup.h"
#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioSystem.h"
#include "app/EngineAudio.h"
#include "app/FrameTimer.h"
#include "audio/SoundBusSystem.h"

namespace {

plat::AudioManualClock gEngineAudioClock;

void EngineAudioSilentOutput(plat::AudioSystem* system) {
    system->setOutput(plat::kAudioOutputNoSound);
    system->setOutputClock(&gEngineAudioClock);
}

bool EngineAudioMasterMuted() {
    plat::AudioChannelGroup* master = nullptr;
    EXPECT_EQ(SoundSystem::GetAudioSystem()->getMasterChannelGroup(&master), plat::kAudioOk);
    bool muted = false;
    master->getMute(&muted);
    return muted;
}

TEST(EngineAudio, StartsPausesAndStopsTheSoundSystem) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SoundSystem::ResetForTest();
    SoundSystem::SetSetupForTest(&EngineAudioSilentOutput);
    EngineAudio audio;
    audio.Initialize();
    ASSERT_TRUE(SoundSystem::IsStarted());
    audio.Update();
    EXPECT_FALSE(EngineAudioMasterMuted());
    audio.SetPaused(true);
    EXPECT_TRUE(EngineAudioMasterMuted());
    audio.SetPaused(false);
    EXPECT_FALSE(EngineAudioMasterMuted());

    // Without the engine's preferences every volume and mix is 1; the step is the timer's.
    EXPECT_EQ(audio.GetPreference("Volume Voice"), 1.0f);
    EXPECT_EQ(audio.GetPreference("Audio Mix Music"), 1.0f);
    FrameTimer::ResetForTest();
    FrameTimer::SetFixedFrameTime(0.04f);
    FrameTimer::Start();
    FrameTimer::Tick();
    EXPECT_FLOAT_EQ(audio.GetFrameStep(), FrameTimer::GetFrameTime());
    EXPECT_GT(audio.GetFrameStep(), 0.0f);
    FrameTimer::ResetForTest();

    audio.Shutdown();
    EXPECT_FALSE(SoundSystem::IsStarted());
    SoundSystem::ResetForTest();
}

TEST(EngineAudio, BuildsTheBusTreeAtTheEndOfStartUpAndTearsItDownWithTheSoundSystem) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SoundSystem::ResetForTest();
    SoundSystem::SetSetupForTest(&EngineAudioSilentOutput);
    EngineAudio audio;
    audio.Initialize();
    EXPECT_EQ(SoundBusSystem::GetMasterBus(), nullptr);
    audio.InitializeBuses(); // no "master.audiobus" anywhere: the default tree
    ASSERT_NE(SoundBusSystem::GetMasterBus(), nullptr);
    EXPECT_EQ(SoundBusSystem::GetBuses().size(), 3u);
    EXPECT_NE(SoundBusSystem::GetMusicBus()->mpChannelGroup, nullptr);
    EXPECT_TRUE(SoundBusSystem::IsBeforeFirstUpdate());
    audio.Update();
    EXPECT_FALSE(SoundBusSystem::IsBeforeFirstUpdate());
    audio.Shutdown();
    EXPECT_EQ(SoundBusSystem::GetMasterBus(), nullptr);
    SoundSystem::ResetForTest();
}

} // namespace
