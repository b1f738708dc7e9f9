// The sound system: start-up and restart, its memory pool and system events, the frame
// pass's volumes and plain reverb, and muting. The output runs without sound on a manual
// clock, or on a stand-in device, set up right after the system object is made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <map>
#include <vector>
#include <string>

#include "Platform/Audio/AudioChannelGroup.h"
#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioDevice.h"
#include "Platform/Audio/AudioSystem.h"
#include "Platform/Audio/AudioChannel.h"
#include "Platform/Audio/AudioSound.h"
#include "audio/SoundSystem.h"
#include "audio/support/SoundFileLocation.h"
#include "scene/SceneAudioSettings.h"

namespace {

// A playback device that lists one driver (none when told to); opens fail when asked to. Counts its calls.
struct SoundTestDevice final : plat::AudioDevice {
    int CountDrivers() override { return noDrivers ? 0 : 1; }
    bool DriverName(char* name, int length) override {
        std::snprintf(name, size_t(length), "stand-in");
        return true;
    }
    bool Open(int, unsigned, plat::AudioDeviceFill, void*) override {
        ++opens;
        return !failOpens;
    }
    void Close() override { ++closes; }
    unsigned TakeChanges() override {
        const unsigned c = changes;
        changes = 0;
        return c;
    }
    void Shutdown() override {}

    bool failOpens = false;
    bool noDrivers = false;
    int opens = 0;
    int closes = 0;
    unsigned changes = 0;
};
SoundTestDevice* gSoundTestDevice = nullptr;

void SoundTestStandInDevice(plat::AudioSystem* system) { system->setOutputDevice(gSoundTestDevice); }

struct SoundTestHost final : SoundSystemHost {
    float GetPreference(const char* key) override {
        auto it = values.find(key);
        return it == values.end() ? 1.0f : it->second;
    }
    std::map<std::string, float> values;
};

class SoundSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SoundSystem::ResetForTest();
        SceneAudioSettings::ResetForTest();
        SoundSystem::SetSetupForTest(&soundtest::SoundSilentOutput);
    }
    void TearDown() override {
        SoundSystem::ResetForTest();
        SceneAudioSettings::ResetForTest();
        gSoundTestDevice = nullptr;
    }

    static float VolumeOf(plat::AudioChannelGroup* group) {
        float v = -1.0f;
        EXPECT_EQ(group->getVolume(&v), plat::kAudioOk);
        return v;
    }
    static plat::AudioChannelGroup* Master() {
        plat::AudioChannelGroup* master = nullptr;
        EXPECT_EQ(SoundSystem::GetAudioSystem()->getMasterChannelGroup(&master), plat::kAudioOk);
        return master;
    }
};

TEST_F(SoundSystemTest, StartsOnceWithFourGroupsUnderTheMasterAndTheReverbOff) {
    // Nothing before start-up.
    SoundSystem::Update();
    SoundSystem::Shutdown();
    SoundSystem::SetMute(true);
    EXPECT_FALSE(SoundSystem::IsStarted());
    EXPECT_EQ(SoundSystem::GetAudioSystem(), nullptr);

    ASSERT_TRUE(SoundSystem::Initialize());
    plat::AudioSystem* system = SoundSystem::GetAudioSystem();
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(SoundSystem::Initialize()); // started already: nothing new
    EXPECT_EQ(SoundSystem::GetAudioSystem(), system);

    plat::AudioChannelGroup* master = Master();
    const char* names[] = {"voice", "music", "ambient", "sfx"};
    for (int i = 0; i < SoundSystem::kGroupCount; ++i) {
        plat::AudioChannelGroup* group = SoundSystem::GetGroup(SoundSystem::Group(i));
        ASSERT_NE(group, nullptr) << i;
        char name[32] = {};
        group->getName(name, sizeof name);
        EXPECT_STREQ(name, names[i]);
        plat::AudioChannelGroup* parent = nullptr;
        group->getParentGroup(&parent);
        EXPECT_EQ(parent, master) << names[i];
    }
    EXPECT_EQ(SoundSystem::GetCurrentReverb(), SoundReverbDefinition::FromPreset(0));
    EXPECT_EQ(SoundSystem::GetFromReverb(), SoundReverbDefinition::FromPreset(0));
    EXPECT_GT(SoundSystem::GetBytesInUse(), 0u); // the layer's own blocks come from the pool

    SoundSystem::Shutdown();
    EXPECT_FALSE(SoundSystem::IsStarted());
    EXPECT_EQ(SoundSystem::GetAudioSystem(), nullptr);
    EXPECT_EQ(SoundSystem::GetGroup(SoundSystem::eVoice), nullptr);
    EXPECT_EQ(SoundSystem::GetBytesInUse(), 0u);
}

TEST_F(SoundSystemTest, ARestartKeepsTheModeThePresetAndTheLevels) {
    ASSERT_TRUE(SoundSystem::Initialize());
    SoundSystem::ActivateAdvancedFeatures();
    SceneAudioSettings::SetReverbPreset(7);
    SceneAudioSettings::Set(SceneAudioSettings::eMaster, 0.25f);
    SoundSystem::Shutdown();
    ASSERT_TRUE(SoundSystem::Initialize());
    EXPECT_TRUE(SoundSystem::IsAdvancedFeaturesActive());
    EXPECT_EQ(SceneAudioSettings::GetReverbPreset(), 7);
    SoundSystem::Update();
    EXPECT_FLOAT_EQ(VolumeOf(Master()), 0.25f);
    EXPECT_NE(SoundSystem::GetGroup(SoundSystem::eSFX), nullptr);
}

TEST_F(SoundSystemTest, ADeviceThatFailsToOpenIsTriedTwiceAndLeavesNothingBehind) {
    SoundTestDevice device;
    device.failOpens = true;
    gSoundTestDevice = &device;
    SoundSystem::SetSetupForTest(&SoundTestStandInDevice);
    ASSERT_TRUE(SoundSystem::Initialize());
    EXPECT_EQ(device.opens, 2);
    SoundSystem::Update(); // later calls fail on their own
    SoundSystem::Shutdown();
    EXPECT_EQ(SoundSystem::GetBytesInUse(), 0u);
    // A device that opens takes one try; a lost device is opened again, output going on.
    SoundTestDevice good;
    gSoundTestDevice = &good;
    ASSERT_TRUE(SoundSystem::Initialize());
    EXPECT_EQ(good.opens, 1);
    good.changes = plat::kAudioDeviceLost;
    SoundSystem::Update();
    EXPECT_EQ(good.opens, 2);
    good.changes = plat::kAudioDeviceListChanged;
    SoundSystem::Update();
    EXPECT_EQ(good.opens, 3);
    SoundSystem::Shutdown();
}

TEST_F(SoundSystemTest, ThePoolCountsBlocksAndAnExhaustedPoolAsksForAPurgeUntilTheFrameEnds) {
    ASSERT_TRUE(SoundSystem::Initialize());
    const uint32_t base = SoundSystem::GetBytesInUse();
    void* a = SoundSystem::MemoryAlloc(1000, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    const uint32_t withA = SoundSystem::GetBytesInUse();
    EXPECT_GE(withA, base + 1000);
    void* b = SoundSystem::MemoryRealloc(a, 5000, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_GE(SoundSystem::GetBytesInUse(), base + 5000);
    const uint32_t peak = SoundSystem::GetPeakBytes();
    SoundSystem::MemoryFree(b, 0);
    EXPECT_EQ(SoundSystem::GetBytesInUse(), base);
    EXPECT_EQ(SoundSystem::GetPeakBytes(), peak);
    EXPECT_GE(peak, base + 5000);

    EXPECT_FALSE(SoundSystem::IsPurgeRequested());
    EXPECT_EQ(SoundSystem::MemoryAlloc(0xF00000, 0), nullptr); // more than the whole pool
    EXPECT_TRUE(SoundSystem::IsPurgeRequested());
    EXPECT_EQ(SoundSystem::GetBytesInUse(), base);
    SoundSystem::Update();
    EXPECT_FALSE(SoundSystem::IsPurgeRequested());

    void* c = SoundSystem::MemoryAlloc(64, 0);
    EXPECT_EQ(SoundSystem::MemoryRealloc(c, 0xF00000, 0), nullptr); // c stays held
    EXPECT_TRUE(SoundSystem::IsPurgeRequested());
    SoundSystem::MemoryFree(c, 0);
    EXPECT_EQ(SoundSystem::GetBytesInUse(), base);
    SoundSystem::Update();

    // The layer's own event for a failed allocation.
    EXPECT_EQ(SoundSystem::OnSystemEvent(SoundSystem::GetAudioSystem(), plat::kAudioEventMemoryAllocationFailed,
                                         nullptr, nullptr),
              plat::kAudioOk);
    EXPECT_TRUE(SoundSystem::IsPurgeRequested());
    SoundSystem::Update();
    EXPECT_FALSE(SoundSystem::IsPurgeRequested());
}

TEST_F(SoundSystemTest, GroupVolumesMultiplyPreferencesAndSceneLevels) {
    SoundTestHost host;
    host.values = {{"Audio Mix Master", 0.5f}, {"Volume Master", 0.8f}, {"Audio Mix Voice", 0.5f},
                   {"Volume Voice", 0.8f},     {"Volume Music", 0.3f},  {"Audio Mix Ambient", 0.6f},
                   {"Volume Sound", 0.9f},     {"Audio Mix Sound", 0.5f}};
    SoundSystem::SetHost(&host);
    SceneAudioSettings::Set(SceneAudioSettings::eMaster, 0.5f);
    SceneAudioSettings::Set(SceneAudioSettings::eVoice, 0.5f);
    SceneAudioSettings::Set(SceneAudioSettings::eMusic, 2.0f);
    SceneAudioSettings::Set(SceneAudioSettings::eAmbient, 0.0f);
    SceneAudioSettings::Set(SceneAudioSettings::eSFX, -1.0f); // negative: ignored
    ASSERT_TRUE(SoundSystem::Initialize());
    SoundSystem::Update();
    EXPECT_FLOAT_EQ(VolumeOf(Master()), 0.2f);
    EXPECT_FLOAT_EQ(VolumeOf(SoundSystem::GetGroup(SoundSystem::eVoice)), 0.2f);
    EXPECT_FLOAT_EQ(VolumeOf(SoundSystem::GetGroup(SoundSystem::eMusic)), 0.6f);
    EXPECT_FLOAT_EQ(VolumeOf(SoundSystem::GetGroup(SoundSystem::eAmbient)), 0.0f);
    EXPECT_FLOAT_EQ(VolumeOf(SoundSystem::GetGroup(SoundSystem::eSFX)), 0.45f);
    SoundSystem::SetHost(nullptr);
}

TEST_F(SoundSystemTest, ThePlainModeSendsThePresetTheScenesLastSet) {
    ASSERT_TRUE(SoundSystem::Initialize());
    plat::AudioSystem* system = SoundSystem::GetAudioSystem();
    struct Step { int32_t set; int32_t sent; };
    // 0 until a scene sets one; negative leaves it; past the table sends "Off".
    const Step steps[] = {{-99, 0}, {9, 9}, {-1, 9}, {23, 23}, {24, 0}, {1000, 0}, {1, 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.set);
        if (step.set != -99) SceneAudioSettings::SetReverbPreset(step.set);
        SoundSystem::Update();
        plat::AudioReverbProperties sent;
        ASSERT_EQ(system->getReverbProperties(&sent), plat::kAudioOk);
        const plat::AudioReverbProperties* want = SceneAudioSettings::GetReverbPresetProperties(step.sent);
        EXPECT_EQ(sent.environment, want->environment);
        EXPECT_EQ(sent.room, want->room);
        EXPECT_EQ(sent.reverb, want->reverb);
        EXPECT_FLOAT_EQ(sent.decayTime, want->decayTime);
    }
}

// Sum of squares of the blocks the output mixed since the last take.
double gSoundTestEnergy = 0.0;
void SoundTestTap(const float* samples, unsigned frames, void*) {
    for (unsigned i = 0; i < frames * 2; ++i) gSoundTestEnergy += double(samples[i]) * samples[i];
}

TEST_F(SoundSystemTest, WithoutADriverSoundsPlaySilentlyAndMutingSilencesTheMix) {
    SoundTestDevice device;
    device.noDrivers = true;
    gSoundTestDevice = &device;
    SoundSystem::SetSetupForTest([](plat::AudioSystem* system) {
        system->setOutputDevice(gSoundTestDevice);
        system->setOutputClock(&soundtest::gSoundSilentClock);
        system->setOutputTap(&SoundTestTap, nullptr);
    });
    ASSERT_TRUE(SoundSystem::Initialize());
    EXPECT_EQ(device.opens, 0); // the no-sound output was chosen
    plat::AudioSystem* system = SoundSystem::GetAudioSystem();

    soundtest::SoundFileLocation location("sound-test");
    location.entries["tone.wav"] = {soundtest::SoundFileWav(22050), 0, false};
    location.entries["tone.wav"].claimed = location.entries["tone.wav"].bytes.size();
    plat::AudioSound* sound = nullptr;
    ASSERT_EQ(system->createSound(soundtest::SoundFileName("sound-test", "tone.wav").c_str(), 0, nullptr, &sound),
              plat::kAudioOk);
    plat::AudioChannel channel;
    ASSERT_EQ(system->playSound(plat::kAudioChannelFree, sound, false, &channel), plat::kAudioOk);
    SoundSystem::Update();
    gSoundTestEnergy = 0.0;
    soundtest::gSoundSilentClock.AdvanceMilliseconds(100);
    SoundSystem::Update();
    unsigned position = 0;
    channel.getPosition(&position, plat::kAudioTimeUnitMs);
    EXPECT_GT(position, 50u); // the sound advances
    EXPECT_GT(gSoundTestEnergy, 1.0);

    SoundSystem::SetMute(true);
    soundtest::gSoundSilentClock.AdvanceMilliseconds(100);
    SoundSystem::Update();
    gSoundTestEnergy = 0.0;
    soundtest::gSoundSilentClock.AdvanceMilliseconds(100);
    SoundSystem::Update();
    EXPECT_EQ(gSoundTestEnergy, 0.0);
    SoundSystem::SetMute(false);
    soundtest::gSoundSilentClock.AdvanceMilliseconds(100);
    SoundSystem::Update();
    EXPECT_GT(gSoundTestEnergy, 1.0);
    sound->release();
    SoundSystem::Shutdown(); // before the device goes
}

TEST_F(SoundSystemTest, MutingMutesTheMasterGroupAndUnmutingRestoresIt) {
    ASSERT_TRUE(SoundSystem::Initialize());
    bool muted = true;
    Master()->getMute(&muted);
    EXPECT_FALSE(muted);
    SoundSystem::SetMute(true);
    Master()->getMute(&muted);
    EXPECT_TRUE(muted);
    SoundSystem::SetMute(false);
    Master()->getMute(&muted);
    EXPECT_FALSE(muted);
}

} // namespace
