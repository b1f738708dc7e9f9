// Sound instances on playback controllers, run frame by frame on the no-sound output with a
// manual clock: when a channel starts, follows, resynchronises, rings out or is cut, the
// levels, pitch, pan, filters and reverb sends it is given (read back through the channel's
// getters, one level measured on the mixed output), and what happens to an instance whose
// controller completes or dies.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Audio/AudioChannel.h"
#include "Platform/Audio/AudioChannelGroup.h"
#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioDsp.h"
#include "Platform/Audio/AudioSystem.h"
#include "anim/AnimationMixerBase.h"
#include "anim/KeyframedValue.h"
#include "audio/Sound.h"
#include "audio/SoundBusSystem.h"
#include "audio/SoundData.h"
#include "audio/SoundSystem.h"
#include "audio/support/SoundFileLocation.h"
#include "platform/support/SoundFileBytes.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "resource/HandleObjectInfo.h"
#include "resource/PropertySet.h"
#include "scene/Scene.h"
#include "scene/SoundReverbPreset.h"
#include "scene/support/AgentWorld.h"

namespace {

plat::AudioManualClock gSoundInstanceClock;
std::mutex gSoundInstanceLock;
std::vector<float> gSoundInstanceLeft;

void SoundInstanceTap(const float* samples, unsigned frames, void*) {
    std::lock_guard<std::mutex> hold(gSoundInstanceLock);
    for (unsigned i = 0; i < frames; ++i) gSoundInstanceLeft.push_back(samples[2 * i]);
}

void SoundInstanceOutput(plat::AudioSystem* system) {
    system->setOutput(plat::kAudioOutputNoSound);
    system->setOutputClock(&gSoundInstanceClock);
    system->setOutputTap(&SoundInstanceTap, nullptr);
}

struct SoundInstanceHost final : SoundSystemHost {
    float timeScale = 1.0f;
    bool respect = false;
    float GetTimeScale() override { return timeScale; }
    bool GetBoolPreference(const char* key) override {
        return respect && std::string(key) == "Lang Respect Volume Contribution";
    }
};

constexpr uint32_t kSoundInstanceRate = 22050; // the rate SoundFileWav writes

class SoundInstanceTest : public scenetest::AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        AnimationMixerInitFullWeights(); // values are read with the full weights
        ASSERT_TRUE(CreateEngineConsole(false));
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SoundSystem::ResetForTest();
        SoundSystem::SetSetupForTest(&SoundInstanceOutput);
        SoundSystem::SetHost(&mHost);
        {
            std::lock_guard<std::mutex> hold(gSoundInstanceLock);
            gSoundInstanceLeft.clear();
        }
        mFiles = new soundtest::SoundFileLocation("sound-instance-files");
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Sounds"), 1, Ptr<ResourceLogicalLocation>(mFiles)));
        mFiles->Put("long.wav", soundtest::SoundFileWav(kSoundInstanceRate * 3));      // 3 s
        mFiles->Put("short.wav", soundtest::SoundFileWav(kSoundInstanceRate * 8 / 10)); // 0.8 s
        ASSERT_TRUE(SoundSystem::Initialize());
    }
    void TearDown() override {
        mControllers.clear();
        PlaybackController::KillAll();
        EXPECT_EQ(Sound::GetList().GetCount(), 0);
        mHandles.clear();
        SoundSystem::ResetForTest();
        SoundSystem::SetHost(nullptr);
        DestroyEngineConsole();
        AgentWorld::TearDown();
    }

    // The sound data of name, opened and its length known.
    Handle<SoundData> Data(const char* name) {
        mHandles.emplace_back(ResourceAddress(name));
        SoundData* data = mHandles.back().GetObject();
        EXPECT_NE(data, nullptr);
        if (data) data->GetLength(true);
        return mHandles.back();
    }
    // A controller that only the test moves, not playing yet.
    PlaybackController* Controller(uint32_t flags = 0) {
        mControllers.emplace_back(new PlaybackController());
        mControllers.back()->SetFlags(PlaybackController::eOwnerDriven | flags);
        return mControllers.back().get();
    }
    // An instance of name on a new owner-driven controller (playing), flags and length set.
    Sound* Start(const char* name, uint32_t flags = 0, Handle<PropertySet> props = Handle<PropertySet>(),
                 Symbol bus = Symbol()) {
        PlaybackController* k = Controller(flags);
        Handle<SoundData> data = Data(name);
        k->SetLength(data.GetObject()->GetLength(true));
        Sound* sound = static_cast<Sound*>(GetMetaClassDescription<Sound>()->NewObject());
        SoundInstanceSetup setup;
        setup.mhSoundData = data;
        setup.mhProperties = props;
        setup.mBus = bus;
        setup.mpController = k;
        sound->Setup(setup);
        k->AddObjData<Sound>(sound, Symbol("anon"));
        k->Play();
        // An earlier instance's release may have let the library sound go: open it again.
        data.GetObject()->CreateLibrarySound();
        data.GetObject()->GetLibrarySound(true);
        return sound;
    }
    // One frame of 20 ms with the controller at time t.
    static void Frame(PlaybackController* k, float t) {
        if (k) k->SetTime(t);
        gSoundInstanceClock.AdvanceMilliseconds(20);
        SoundSystem::Update();
    }
    static PlaybackController* K(Sound* sound) { return sound->GetSetup().mpController.get(); }
    static bool Playing(const plat::AudioChannel& channel) {
        bool playing = false;
        return channel.isPlaying(&playing) == plat::kAudioOk && playing;
    }
    static float Volume(Sound* sound) {
        float v = -1.0f;
        sound->GetChannel().getVolume(&v);
        return v;
    }
    static size_t Mixed() {
        std::lock_guard<std::mutex> hold(gSoundInstanceLock);
        return gSoundInstanceLeft.size();
    }
    static double Rms(size_t from, size_t count) {
        std::lock_guard<std::mutex> hold(gSoundInstanceLock);
        double sum = 0.0;
        for (size_t i = from; i < from + count && i < gSoundInstanceLeft.size(); ++i)
            sum += double(gSoundInstanceLeft[i]) * gSoundInstanceLeft[i];
        return std::sqrt(sum / double(count));
    }
    // Props stored as name with the keys fill sets.
    template <class Fill> Handle<PropertySet> Props(const char* name, Fill fill) { return StoredSet(name, fill); }

    SoundInstanceHost mHost;
    soundtest::SoundFileLocation* mFiles = nullptr;
    std::vector<Handle<SoundData>> mHandles;
    std::vector<Ptr<PlaybackController>> mControllers;
};

TEST_F(SoundInstanceTest, PlayPreparesTheControllerAndAttachesTheInstance) {
    Handle<SoundData> data = Data("long.wav");
    SoundPlayParams params;
    params.mContribution = 0.5f;
    params.mControllerFlags = PlaybackController::eMusic;
    params.mbLoop = true;
    SoundPlayResult fresh = Sound::Play(data, params);
    ASSERT_TRUE(fresh.mpController);
    ASSERT_NE(fresh.mpSound, nullptr);
    EXPECT_NEAR(fresh.mpController->GetLength(), 3.0f, 0.001f);
    EXPECT_EQ(fresh.mpController->GetName(), Symbol("long.wav"));
    EXPECT_FLOAT_EQ(fresh.mpController->GetContribution(), 0.5f);
    EXPECT_TRUE(fresh.mpController->HasFlags(PlaybackController::eMusic));
    EXPECT_TRUE(fresh.mpController->HasFlags(PlaybackController::eLooping));
    EXPECT_TRUE(fresh.mpController->HasFlags(PlaybackController::eActive));
    SoundPlayParams fading;
    fading.mFadeInTime = 0.25f;
    SoundPlayResult faded = Sound::Play(data, fading);
    mControllers.push_back(faded.mpController);
    EXPECT_TRUE(faded.mpController->HasFlags(PlaybackController::eFadingIn));
    EXPECT_EQ(Sound::FindOnController(fresh.mpController.get()), fresh.mpSound);
    EXPECT_EQ(fresh.mpController->GetCompletionCallbacks().Count(), 1);
    EXPECT_EQ(fresh.mpSound->GetSetup().mpTimeController, fresh.mpController);
    mControllers.push_back(fresh.mpController);

    // A given controller keeps its length and name; a contribution of 1 is not applied.
    Scene* scene = MakeScene("sound_room");
    PlaybackController* given = Controller();
    given->SetContribution(0.7f);
    SoundPlayParams onGiven;
    onGiven.mpController = given;
    onGiven.mControllerFlags = PlaybackController::eVoice;
    onGiven.mbLoop = true;
    onGiven.mpScene = scene;
    onGiven.mInstanceFlags = Sound::eKeepWhenQuiet;
    onGiven.mbPlay = false;
    SoundPlayResult reused = Sound::Play(data, onGiven);
    EXPECT_EQ(reused.mpController.get(), given);
    EXPECT_FLOAT_EQ(given->GetContribution(), 0.7f);
    EXPECT_EQ(given->GetLength(), 0.0f);
    EXPECT_TRUE(given->HasFlags(PlaybackController::eVoice | PlaybackController::eLooping));
    EXPECT_EQ(given->GetScene(), scene);
    EXPECT_FALSE(given->HasFlags(PlaybackController::eActive));
    EXPECT_EQ(reused.mpSound->GetFlags(), uint32_t(Sound::eKeepWhenQuiet));

    // Completion releases the instance and removes its callback.
    fresh.mpController->Complete();
    EXPECT_EQ(fresh.mpController->GetCompletionCallbacks().Count(), 0);
    EXPECT_FALSE(fresh.mpSound->GetSetup().mhSoundData.GetHandleObjectInfo());
    EXPECT_FALSE(fresh.mpSound->GetSetup().mpController);
}

TEST_F(SoundInstanceTest, SetupAsksForStreamingWhenThePropertiesSaySo) {
    Handle<PropertySet> props =
        Props("stream.prop", [](PropertySet& s) { s.SetKeyValue(Symbol("Sound Data: Play as Stream"), true, true); });
    Handle<SoundData> data(ResourceAddress("long.wav"));
    mHandles.push_back(data);
    ASSERT_TRUE(data.GetObject());
    Sound* sound = static_cast<Sound*>(GetMetaClassDescription<Sound>()->NewObject());
    SoundInstanceSetup setup;
    setup.mhSoundData = data;
    setup.mhProperties = props;
    setup.mpController = Controller();
    sound->Setup(setup);
    setup.mpController->AddObjData<Sound>(sound, Symbol("anon"));
    EXPECT_TRUE(data.GetObject()->GetFlags() & SoundData::eStreamRequested);
    EXPECT_TRUE(data.GetObject()->GetFlags() & (SoundData::ePending));
}

TEST_F(SoundInstanceTest, AChannelStartsOnlyWhileTheTimeIsWithinTheStartWindow) {
    struct Case {
        const char* name;
        float t;
        uint32_t flags;
        bool starts;
    };
    const Case cases[] = {
        {"long.wav", 0.0f, 0, false},      {"long.wav", 0.0005f, 0, false}, {"long.wav", 0.002f, 0, true},
        {"long.wav", 2.49f, 0, true},      {"long.wav", 2.51f, 0, false},   {"short.wav", 0.67f, 0, true},
        {"short.wav", 0.69f, 0, false},    {"long.wav", 0.0f, PlaybackController::eTimeSyncDisabled, true},
        {"short.wav", 0.79f, PlaybackController::eTimeSyncDisabled, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.t));
        Sound* sound = Start(c.name, c.flags);
        Frame(K(sound), c.t);
        EXPECT_EQ(bool(sound->GetChannel()), c.starts);
        K(sound)->Kill();
    }

    // A one-frame sound whose time jumps past the limit never starts.
    Sound* jumper = Start("short.wav");
    for (float t : {0.0f, 0.75f, 0.8f}) Frame(K(jumper), t);
    EXPECT_FALSE(jumper->GetChannel());
}

TEST_F(SoundInstanceTest, ATimeJumpSeeksToTheControllerTimeAndIsCleared) {
    Sound* sound = Start("long.wav");
    K(sound)->SetFlags(PlaybackController::eTimeJumped);
    Frame(K(sound), 1.2f);
    ASSERT_TRUE(sound->GetChannel());
    EXPECT_NEAR(sound->GetChannelTime(), 1.2f, 0.03f);
    EXPECT_FALSE(K(sound)->HasFlags(PlaybackController::eTimeJumped));

    // With a channel: the jump seeks again.
    K(sound)->SetFlags(PlaybackController::eTimeJumped);
    Frame(K(sound), 2.0f);
    EXPECT_NEAR(sound->GetChannelTime(), 2.0f, 0.03f);
    EXPECT_FALSE(K(sound)->HasFlags(PlaybackController::eTimeJumped));
}

TEST_F(SoundInstanceTest, AChannelPastTheEndStopsAndARealTimeOneAtItsEndIsLeftAlone) {
    Sound* sound = Start("long.wav");
    Frame(K(sound), 1.0f);
    ASSERT_TRUE(sound->GetChannel());
    Frame(K(sound), 3.0f);
    EXPECT_FALSE(sound->GetChannel());

    // Real time, played to its end: nothing more happens, not even a restart.
    Sound* realTime = Start("short.wav", PlaybackController::eTimeSyncDisabled);
    Frame(K(realTime), 0.0f);
    ASSERT_TRUE(realTime->GetChannel());
    for (int i = 0; i < 100 && !realTime->IsEndReached(); ++i) Frame(K(realTime), 0.0f);
    ASSERT_TRUE(realTime->IsEndReached());
    Frame(K(realTime), 0.0f);
    Frame(K(realTime), 0.0f);
    EXPECT_EQ(realTime->GetStartCount(), 1);
}

TEST_F(SoundInstanceTest, LevelsPitchAndTimeScale) {
    Handle<PropertySet> quieter =
        Props("quieter.prop", [](PropertySet& s) { s.SetKeyValue(Symbol("Sound Data: Volume dB"), -6.0f, true); });
    Handle<PropertySet> octave =
        Props("octave.prop", [](PropertySet& s) { s.SetKeyValue(Symbol("Sound Data: Pitch Cents"), 1200.0f, true); });
    struct Case {
        const char* what;
        uint32_t flags;
        Handle<PropertySet> props;
        float soundVolume;
        float contribution;
        bool respect;
        float volume;    // expected channel volume
        float frequency; // expected multiple of the file's rate
    };
    const Case cases[] = {
        {"volume times contribution", 0, {}, 0.5f, 0.6f, false, 0.3f, 1.0f},
        {"minus 6 dB", 0, quieter, 1.0f, 1.0f, false, 0.501f, 1.0f},
        {"1200 cents", 0, octave, 1.0f, 1.0f, false, 1.0f, 2.0f},
        {"voice ignores its volume", PlaybackController::eVoice, {}, 0.01f, 1.0f, false, 1.0f, 1.0f},
        {"voice that respects it", PlaybackController::eVoice, {}, 0.5f, 1.0f, true, 0.5f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mHost.respect = c.respect;
        Sound* sound = Start("long.wav", c.flags, c.props);
        K(sound)->SetSoundVolume(c.soundVolume);
        K(sound)->SetContribution(c.contribution);
        Frame(K(sound), 0.5f);
        ASSERT_TRUE(sound->GetChannel());
        Frame(K(sound), 0.52f);
        EXPECT_NEAR(Volume(sound), c.volume, 0.002f);
        float frequency = 0.0f;
        sound->GetChannel().getFrequency(&frequency);
        EXPECT_NEAR(frequency, c.frequency * float(kSoundInstanceRate), 1.0f);
        K(sound)->Kill();
    }
    mHost.respect = false;

    // A time scale or volume below 0.01 never starts a channel; a voice whose scene stops
    // time stops.
    mHost.timeScale = 0.005f;
    Sound* frozen = Start("long.wav");
    Frame(K(frozen), 0.5f);
    EXPECT_FALSE(frozen->GetChannel());
    mHost.timeScale = 1.0f;
    Sound* quiet = Start("long.wav");
    K(quiet)->SetSoundVolume(0.009f);
    Frame(K(quiet), 0.5f);
    EXPECT_FALSE(quiet->GetChannel());

    Scene* scene = MakeScene("sound_voice_room");
    Sound* voice = Start("long.wav", PlaybackController::eVoice);
    K(voice)->SetScene(scene);
    K(voice)->SetSoundVolume(0.01f);
    Frame(K(voice), 0.5f);
    ASSERT_TRUE(voice->GetChannel());
    EXPECT_NEAR(Volume(voice), 1.0f, 1e-6f);
    scene->SetTimeScale(0.0f);
    Frame(K(voice), 0.52f);
    EXPECT_FALSE(voice->GetChannel());
}

TEST_F(SoundInstanceTest, TheMixedLevelIsTheSoundVolumeTimesTheContribution) {
    Sound* sound = Start("long.wav");
    Frame(K(sound), 0.1f);
    ASSERT_TRUE(sound->GetChannel());
    auto measure = [&](float t) {
        Frame(K(sound), t);
        Frame(K(sound), t + 0.02f); // the new volume reaches the mix
        const size_t from = Mixed();
        for (int i = 0; i < 20 && Mixed() < from + 4800; ++i) Frame(K(sound), t + 0.04f + 0.02f * float(i));
        return Rms(from, 4800);
    };
    const double full = measure(0.2f);
    ASSERT_GT(full, 0.01);
    K(sound)->SetSoundVolume(0.5f);
    K(sound)->SetContribution(0.5f);
    EXPECT_NEAR(measure(1.0f) / full, 0.25, 0.01);
}

TEST_F(SoundInstanceTest, PlainModeRoutesByFlagAndAZeroGroupVolumeStopsItsChannels) {
    struct Case {
        uint32_t flags;
        SoundSystem::Group group;
    };
    const Case cases[] = {
        {PlaybackController::eVoice | PlaybackController::eMusic, SoundSystem::eVoice},
        {PlaybackController::eMusic | PlaybackController::eAmbient, SoundSystem::eMusic},
        {PlaybackController::eAmbient, SoundSystem::eAmbient},
        {0, SoundSystem::eSFX},
    };
    for (const Case& c : cases) {
        Sound* sound = Start("long.wav", c.flags);
        Frame(K(sound), 0.5f);
        ASSERT_TRUE(sound->GetChannel());
        plat::AudioChannelGroup* group = nullptr;
        sound->GetChannel().getChannelGroup(&group);
        EXPECT_EQ(group, SoundSystem::GetGroup(c.group)) << c.flags;
        K(sound)->Kill();
    }

    struct ZeroHost final : SoundSystemHost {
        float sfx = 0.0f;
        float GetPreference(const char* key) override { return std::string(key) == "Volume Sound" ? sfx : 1.0f; }
    } zero;
    SoundSystem::SetHost(&zero);
    Sound* sound = Start("long.wav");
    Sound* music = Start("long.wav", PlaybackController::eMusic);
    Frame(K(sound), 0.5f); // the group volume is set by this frame
    K(music)->SetTime(0.5f);
    Frame(K(sound), 0.5f);
    EXPECT_FALSE(sound->GetChannel());
    EXPECT_TRUE(music->GetChannel());
    zero.sfx = 1.0f;
    Frame(K(sound), 0.55f);
    Frame(K(sound), 0.6f);
    EXPECT_TRUE(sound->GetChannel());
    // Raised again past the start limit: no restart.
    zero.sfx = 0.0f;
    Frame(K(sound), 0.62f);
    Frame(K(sound), 0.64f);
    ASSERT_FALSE(sound->GetChannel());
    zero.sfx = 1.0f;
    Frame(K(sound), 2.7f);
    Frame(K(sound), 2.72f);
    EXPECT_FALSE(sound->GetChannel());
    SoundSystem::SetHost(&mHost);
}

TEST_F(SoundInstanceTest, ResynchronisationByPosition) {
    struct Case {
        const char* what;
        uint32_t flags;
        float pitchRatio;
        float channel;    // where the channel is put
        float controller; // the controller's time then
        bool seeks;
    };
    const Case cases[] = {
        {"looping, channel near the end, controller wrapped", PlaybackController::eLooping, 1.0f, 2.9f, 0.2f, false},
        {"looping, controller ahead", PlaybackController::eLooping, 1.0f, 0.5f, 1.5f, true},
        {"plain, controller ahead", 0, 1.0f, 0.5f, 1.5f, true},
        {"plain, within half a second", 0, 1.0f, 1.2f, 1.5f, false},
        {"pitched", 0, 1.2f, 0.5f, 1.5f, false},
        {"voice", PlaybackController::eVoice, 1.0f, 0.5f, 1.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sound* sound = Start("long.wav", c.flags);
        Frame(K(sound), 1.0f);
        ASSERT_TRUE(sound->GetChannel());
        sound->SetPitchRatio(c.pitchRatio);
        sound->SetChannelTime(c.channel);
        Frame(K(sound), c.controller);
        const float at = sound->GetChannelTime();
        if (c.seeks) EXPECT_NEAR(at, c.controller, 0.05f);
        else EXPECT_NEAR(at, c.channel, 0.05f);
        K(sound)->Kill();
    }
}

TEST_F(SoundInstanceTest, StoppingRingsOutNearTheEndAndCutsAPausedOrCompletedRoot) {
    Handle<PropertySet> filtered = Props("filtered.prop", [](PropertySet& s) {
        s.SetKeyValue(Symbol("Sound Data: Enable Low Pass Filter"), true, true);
        s.SetKeyValue(Symbol("Sound Data: Enable High Pass Filter"), true, true);
    });
    // Less than half a second left: the channel plays on to its end, its units with it.
    Sound* near = Start("long.wav", 0, filtered);
    Frame(K(near), 1.0f);
    ASSERT_TRUE(near->GetChannel());
    ASSERT_NE(near->GetLowPassDsp(), nullptr);
    near->SetChannelTime(2.7f);
    const plat::AudioChannel ringing = near->GetChannel();
    Frame(K(near), 3.0f);
    EXPECT_FALSE(near->GetChannel());
    EXPECT_EQ(near->GetLowPassDsp(), nullptr);
    EXPECT_TRUE(Playing(ringing));
    for (int i = 0; i < 100 && Playing(ringing); ++i) Frame(nullptr, 0.0f);
    EXPECT_FALSE(Playing(ringing)); // its end released the units (the leak check sees it)

    // More than half a second left, a paused, completed or killed root: cut at once.
    struct Case {
        const char* what;
        int how; // 0 time past the end, 1 paused root, 2 completed root, 3 killed root
    };
    for (const Case& c :
         {Case{"far from the end", 0}, Case{"paused", 1}, Case{"completed", 2}, Case{"killed", 3}}) {
        SCOPED_TRACE(c.what);
        Sound* sound = Start("long.wav", 0, filtered);
        Frame(K(sound), 1.0f);
        const plat::AudioChannel channel = sound->GetChannel();
        ASSERT_TRUE(Playing(channel));
        if (c.how == 0) {
            Frame(K(sound), 3.0f);
        } else if (c.how == 1) {
            sound->SetChannelTime(2.8f);
            K(sound)->Pause();
            sound->StopChannel();
        } else if (c.how == 2) {
            sound->SetChannelTime(2.8f);
            K(sound)->Complete();
        } else {
            sound->SetChannelTime(2.8f);
            K(sound)->Kill();
        }
        EXPECT_FALSE(Playing(channel));
        EXPECT_EQ(sound->GetLowPassDsp(), nullptr);
    }
}

// The channel starts a frame or more after its controller; when the controller has run
// its whole length and completes, the channel plays on to its last sample, and the data's
// library sound is let go only once it has (a voice's as well).
TEST_F(SoundInstanceTest, AControllerThatRanItsLengthLetsTheChannelPlayTheWholeSound) {
    for (uint32_t flags : {0u, uint32_t(PlaybackController::eVoice)}) {
        SCOPED_TRACE(flags);
        const size_t from = Mixed();
        Sound* sound = Start("short.wav", flags);
        PlaybackController* k = K(sound);
        SoundData* data = sound->GetSetup().mhSoundData.GetObject();
        const float length = k->GetLength();
        float t = 0.04f;
        Frame(k, t);
        const plat::AudioChannel channel = sound->GetChannel();
        ASSERT_TRUE(Playing(channel));
        while (t + 0.02f < length) Frame(k, t += 0.02f);
        k->SetTime(length);
        k->Complete();
        EXPECT_FALSE(sound->GetChannel());
        EXPECT_TRUE(Playing(channel));
        EXPECT_NE(data->GetHeldLibrarySound(), nullptr);
        for (int i = 0; i < 20 && Playing(channel); ++i) Frame(nullptr, 0.0f);
        EXPECT_FALSE(Playing(channel));
        Frame(nullptr, 0.0f); // the end is delivered
        EXPECT_EQ(data->GetHeldLibrarySound(), nullptr);
        // Every frame of the sound reached the mix (0.8 s at 48 kHz), then silence.
        std::lock_guard<std::mutex> hold(gSoundInstanceLock);
        size_t first = gSoundInstanceLeft.size(), last = 0;
        for (size_t i = from; i < gSoundInstanceLeft.size(); ++i)
            if (gSoundInstanceLeft[i] != 0.0f) first = std::min(first, i), last = i;
        ASSERT_LT(first, gSoundInstanceLeft.size());
        EXPECT_NEAR(double(last + 1 - first), 38400.0, 1.0);
    }
}

// The file decoded straight through by libvorbisfile, first channel.
std::vector<float> SoundInstanceDecoded(const std::vector<uint8_t>& ogg) {
    struct Bytes {
        const std::vector<uint8_t>* all;
        size_t at = 0;
    } bytes{&ogg};
    const ov_callbacks callbacks{
        [](void* to, size_t size, size_t count, void* raw) -> size_t {
            auto* b = static_cast<Bytes*>(raw);
            const size_t n = std::min(size * count, b->all->size() - b->at);
            std::memcpy(to, b->all->data() + b->at, n);
            b->at += n;
            return size ? n / size : 0;
        },
        nullptr, nullptr, nullptr};
    std::vector<float> samples;
    OggVorbis_File file;
    if (ov_open_callbacks(&bytes, &file, nullptr, 0, callbacks) != 0) return samples;
    for (;;) {
        float** pcm = nullptr;
        int link = 0;
        const long got = ov_read_float(&file, &pcm, 4096, &link);
        if (got <= 0) break;
        samples.insert(samples.end(), pcm[0], pcm[0] + got);
    }
    ov_clear(&file);
    return samples;
}

// A looping streamed Ogg on a controller that loops with it plays the file's samples pass
// after pass, whatever times the frames give the controller near its end.
TEST_F(SoundInstanceTest, ALoopingStreamedOggIsSampleContinuousAcrossWraps) {
    const std::vector<uint8_t> ogg =
        test::EncodeOgg(48000, 1, 30000, [](uint32_t f, int) { return float(0.4 * std::sin(f * 0.017)); });
    const std::vector<float> pass = SoundInstanceDecoded(ogg);
    ASSERT_EQ(pass.size(), 30000u);
    mFiles->Put("loop.ogg", ogg);
    Handle<SoundData> data = Data("loop.ogg");
    data.GetObject()->SetStreamMode(true);
    SoundPlayParams params;
    params.mbLoop = true;
    const size_t from = Mixed();
    Ptr<PlaybackController> k = Sound::Play(data, params).mpController;
    for (int frame = 0; frame < 320; ++frame) { // ten passes
        PlaybackController::UpdateAll(0.02f, 0.02f);
        Frame(nullptr, 0.0f);
    }
    k->Kill();
    std::lock_guard<std::mutex> hold(gSoundInstanceLock);
    size_t first = from, lead = 0;
    while (first < gSoundInstanceLeft.size() && gSoundInstanceLeft[first] == 0.0f) ++first;
    while (lead < pass.size() && pass[lead] == 0.0f) ++lead;
    ASSERT_LT(first, gSoundInstanceLeft.size());
    const size_t start = first - lead;
    size_t wrong = 0, firstWrong = 0;
    for (size_t i = start; i < gSoundInstanceLeft.size(); ++i)
        if (std::fabs(gSoundInstanceLeft[i] - pass[(i - start) % pass.size()]) > 1e-6f && wrong++ == 0)
            firstWrong = i - start;
    EXPECT_GE(gSoundInstanceLeft.size() - start, 9 * pass.size());
    EXPECT_EQ(wrong, 0u) << "first at frame " << firstWrong << " of the loop, pass " << firstWrong / pass.size();
}

TEST_F(SoundInstanceTest, ANewerInstanceKeepsAnOlderOneFromRestartingAndAVoicePlaysOnce) {
    Sound* first = Start("long.wav");
    Sound* second = Start("long.wav");
    Frame(K(first), 0.5f);
    ASSERT_TRUE(first->GetChannel());
    K(second)->SetTime(0.5f);
    Frame(K(first), 0.52f);
    ASSERT_TRUE(second->GetChannel());
    EXPECT_GT(second->GetSequence(), first->GetSequence());
    first->StopChannel();
    Frame(K(first), 0.6f);
    EXPECT_FALSE(first->GetChannel());
    // The second's own stop resets the latest start: it may start again.
    second->StopChannel();
    EXPECT_EQ(Data("long.wav").GetObject()->mLatestSequence, -1);
    K(second)->SetTime(0.7f);
    Frame(K(first), 0.7f);
    EXPECT_TRUE(second->GetChannel());

    // A sound that played to its end starts again while its time allows; a voice does not.
    for (uint32_t flags : {0u, uint32_t(PlaybackController::eVoice)}) {
        SCOPED_TRACE(flags);
        Sound* sound = Start("short.wav", flags);
        Frame(K(sound), 0.1f);
        ASSERT_TRUE(sound->GetChannel());
        sound->SetPitchRatio(1.00001f); // a pitched instance is not pulled back to its time
        for (int i = 0; i < 100 && !sound->IsEndReached(); ++i) Frame(K(sound), 0.1f);
        ASSERT_TRUE(sound->IsEndReached());
        Frame(K(sound), 0.1f);
        Frame(K(sound), 0.1f);
        EXPECT_EQ(bool(sound->GetChannel()), flags == 0);
        K(sound)->Kill();
    }
}

TEST_F(SoundInstanceTest, PlainReverbSends) {
    Scene* scene = MakeScene("sound_reverb_room");
    Scene* bare = MakeScene("sound_bare_room");
    auto withReverb = [&](int32_t index, float scale) {
        static int n = 0;
        const std::string name = "sound_reverb_" + std::to_string(n++) + ".prop";
        return Props(name.c_str(), [&](PropertySet& s) {
            SoundReverbPreset preset;
            preset.mPreset = index;
            s.SetKeyValue(Symbol("Scene Audio Reverb"), preset, true);
            s.SetKeyValue(Symbol("Scene Audio Reverb Scale"), scale, true);
        });
    };
    Agent* sceneAgent = scene->CreateAgent(scene->GetName(), withReverb(3, 0.25f), Vector3(), Quaternion(), false);
    ASSERT_EQ(scene->GetSceneAgent(), sceneAgent);
    Scene* plain = MakeScene("sound_plain_room");
    Agent* plainAgent = plain->CreateAgent(plain->GetName(), Handle<PropertySet>(), Vector3(), Quaternion(), false);
    ASSERT_EQ(plain->GetSceneAgent(), plainAgent);
    plainAgent->SetPropertySets(Handle<PropertySet>(), plainAgent->GetRuntimeProperties());
    Handle<PropertySet> plainProps;
    ASSERT_EQ(plainAgent->GetProperties(plainProps).GetObject(), nullptr);
    struct Case {
        const char* what;
        uint32_t flags;
        Scene* scene;
        int room;
    };
    const Case cases[] = {
        {"music", PlaybackController::eMusic, scene, -10000},
        {"ambient", PlaybackController::eAmbient, nullptr, -10000},
        {"scene preset 3 at a quarter", 0, scene, -7500},
        {"scene without an agent", 0, bare, 0},
        {"scene agent without properties", 0, plain, 0},
        {"no scene, voice", PlaybackController::eVoice, nullptr, 0},
        {"no scene, sfx", 0, nullptr, -10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sound* sound = Start("long.wav", c.flags);
        if (c.scene) K(sound)->SetScene(c.scene);
        Frame(K(sound), 0.5f);
        ASSERT_TRUE(sound->GetChannel());
        plat::AudioReverbChannelProperties send;
        send.direct = 123;
        send.room = 123;
        ASSERT_EQ(sound->GetChannel().getReverbProperties(&send), plat::kAudioOk);
        EXPECT_EQ(send.direct, 0);
        EXPECT_EQ(send.room, c.room);
        K(sound)->Kill();
    }
    // Index -1 sends nothing.
    Handle<PropertySet> props;
    PropertySet* set = sceneAgent->GetProperties(props).GetObject();
    ASSERT_NE(set, nullptr);
    SoundReverbPreset off;
    off.mPreset = -1;
    set->SetKeyValue(Symbol("Scene Audio Reverb"), off, true);
    Sound* sound = Start("long.wav");
    K(sound)->SetScene(scene);
    int direct = 1, room = 1;
    sound->GetReverbProperties(direct, room);
    EXPECT_EQ(room, -10000);
}

TEST_F(SoundInstanceTest, PanAndFilterParameters) {
    Handle<PropertySet> props = Props("pan_filters.prop", [](PropertySet& s) {
        s.SetKeyValue(Symbol("pan"), -0.5f, true);
        s.SetKeyValue(Symbol("Sound Data: Enable Low Pass Filter"), true, true);
        s.SetKeyValue(Symbol("Sound Data: Low Pass Filter Cutoff Frequence"), 2000.0f, true);
        s.SetKeyValue(Symbol("Sound Data: Enable High Pass Filter"), true, true);
        s.SetKeyValue(Symbol("Sound Data: High Pass Filter Cutoff Frequence"), 300.0f, true);
    });
    Sound* sound = Start("long.wav", 0, props);
    Frame(K(sound), 0.5f);
    ASSERT_TRUE(sound->GetChannel());
    float pan = 0.0f;
    sound->GetChannel().getPan(&pan);
    EXPECT_FLOAT_EQ(pan, -0.5f);
    ASSERT_NE(sound->GetLowPassDsp(), nullptr);
    ASSERT_NE(sound->GetHighPassDsp(), nullptr);
    int type = 0;
    float cutoff = 0.0f;
    sound->GetLowPassDsp()->getType(&type);
    sound->GetLowPassDsp()->getParameter(0, &cutoff);
    EXPECT_EQ(type, plat::kAudioDspLowPassSimple);
    EXPECT_FLOAT_EQ(cutoff, 2000.0f);
    sound->GetHighPassDsp()->getType(&type);
    sound->GetHighPassDsp()->getParameter(0, &cutoff);
    EXPECT_EQ(type, plat::kAudioDspHighPassSimple);
    EXPECT_FLOAT_EQ(cutoff, 300.0f);

    // The pan given to ApplyParameters beats the properties' pan.
    sound->ApplyParameters(1.0f, 0.75f, false, 0.0f, 10.0f);
    sound->GetChannel().getPan(&pan);
    EXPECT_FLOAT_EQ(pan, 0.75f);
}

TEST_F(SoundInstanceTest, SetChannelTimeIsClampedToTheSound) {
    Sound* sound = Start("long.wav");
    sound->SetChannelTime(1.0f); // no channel: nothing
    EXPECT_EQ(sound->GetChannelTime(), 0.0f);
    Frame(K(sound), 0.5f);
    ASSERT_TRUE(sound->GetChannel());
    for (float asked : {-5.0f, 1e30f, std::nanf(""), 1.25f}) {
        sound->SetChannelTime(asked);
        const float at = sound->GetChannelTime();
        EXPECT_GE(at, 0.0f) << asked;
        EXPECT_LE(at, 3.0f) << asked;
    }
    EXPECT_NEAR(sound->GetChannelTime(), 1.25f, 0.002f);
}

TEST_F(SoundInstanceTest, PauseAllPausesEveryChannel) {
    Sound* a = Start("long.wav");
    Sound* b = Start("short.wav", PlaybackController::eMusic); // a stream plays on one channel at a time
    K(b)->SetTime(0.5f);
    Frame(K(a), 0.5f);
    ASSERT_TRUE(a->GetChannel() && b->GetChannel());
    for (bool paused : {true, false}) {
        Sound::SetAllPaused(paused);
        for (Sound* s : {a, b}) {
            bool is = !paused;
            EXPECT_EQ(s->GetChannel().getPaused(&is), plat::kAudioOk);
            EXPECT_EQ(is, paused);
        }
    }
}

TEST_F(SoundInstanceTest, ADeadControllerTakesItsInstanceAndMissingDataStaysSilent) {
    // A handle that loads nothing: the controller runs on, silent.
    PlaybackController* k = Controller();
    SoundPlayParams params;
    params.mpController = k;
    SoundPlayResult silent = Sound::Play(Handle<SoundData>(ResourceAddress("missing.wav")), params);
    ASSERT_NE(silent.mpSound, nullptr);
    for (float t : {0.1f, 0.5f, 1.0f}) Frame(k, t);
    EXPECT_FALSE(silent.mpSound->GetChannel());
    EXPECT_TRUE(k->HasFlags(PlaybackController::eActive));

    // The controller dies: the instance goes with it and the pass reads nothing of it.
    Sound* sound = Start("long.wav");
    Frame(K(sound), 0.5f);
    const plat::AudioChannel channel = sound->GetChannel();
    ASSERT_TRUE(Playing(channel));
    const int before = Sound::GetList().GetCount();
    silent.mpController = nullptr;
    params.mpController = nullptr;
    mControllers.clear();
    PlaybackController::KillAll();
    EXPECT_EQ(Sound::GetList().GetCount(), before - 2);
    EXPECT_FALSE(Playing(channel));
    Frame(nullptr, 0.0f);
    Frame(nullptr, 0.0f);
}

} // namespace

namespace {

// A float curve holding value at every time; no samples at all when empty.
std::unique_ptr<KeyframedValue<float>> SoundInstanceCurve(float value, bool empty = false) {
    auto curve = std::make_unique<KeyframedValue<float>>();
    if (!empty) curve->AddSample(0.0f, value, eTangentKnot);
    return curve;
}

TEST_F(SoundInstanceTest, AdvancedSendsSumTheirDecibelsAndNeverPassNaN) {
    SoundSystem::ActivateAdvancedFeatures();
    Handle<PropertySet> mixes = Props("mixes.prop", [](PropertySet& s) {
        s.SetKeyValue(Symbol("Sound Data: Reverb Wet Mix dB"), -3.0f, true);
        s.SetKeyValue(Symbol("Sound Data: Reverb Dry Mix dB"), -1.0f, true);
    });
    struct Case {
        const char* what;
        bool withMixes;
        float wet; // NAN: no value
        bool wetEmpty;
        float wetFactor; // NAN: none
        float dry;
        bool dryEmpty;
        int room;
        int direct;
    };
    const float none = NAN;
    const Case cases[] = {
        {"nothing", false, none, false, none, none, false, 0, 0},
        {"mixes only", true, none, false, none, none, false, -300, -100},
        {"wet value 0.5", false, 0.5f, false, none, none, false, -602, 0},
        {"empty wet, empty dry", false, 0.0f, true, none, 0.0f, true, -10000, 0},
        {"wet 0", false, 0.0f, false, none, none, false, -10000, 0},
        {"negative factor", false, none, false, -1.0f, none, false, -10000, 0},
        {"loud wet clamps", false, 20.0f, false, none, none, false, 1000, 0},
        {"dry 0.1", false, none, false, none, 0.1f, false, 0, -2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sound* sound = Start("long.wav", 0, c.withMixes ? mixes : Handle<PropertySet>());
        auto wet = SoundInstanceCurve(c.wet, c.wetEmpty);
        auto dry = SoundInstanceCurve(c.dry, c.dryEmpty);
        auto factor = SoundInstanceCurve(c.wetFactor);
        if (!std::isnan(c.wet)) sound->SetParameterValue(Sound::eReverbWet, wet.get());
        if (!std::isnan(c.dry)) sound->SetParameterValue(Sound::eReverbDry, dry.get());
        if (!std::isnan(c.wetFactor)) sound->AddFactor(Sound::eReverbWet, factor.get(), K(sound));
        int direct = 1, room = 1;
        sound->GetReverbProperties(direct, room);
        EXPECT_EQ(room, c.room);
        EXPECT_EQ(direct, c.direct);
        K(sound)->Kill();
    }
}

TEST_F(SoundInstanceTest, PitchAndFilterValuesShapeTheChannel) {
    Handle<PropertySet> props = Props("valued_filters.prop", [](PropertySet& s) {
        s.SetKeyValue(Symbol("Sound Data: Enable Low Pass Filter"), true, true);
        s.SetKeyValue(Symbol("Sound Data: Low Pass Filter Cutoff Frequence"), 2000.0f, true);
        s.SetKeyValue(Symbol("Sound Data: Enable High Pass Filter"), true, true);
        s.SetKeyValue(Symbol("Sound Data: High Pass Filter Cutoff Frequence"), 300.0f, true);
    });
    auto pitch = SoundInstanceCurve(2.0f);
    auto lowPass = SoundInstanceCurve(0.5f);
    auto highPass = SoundInstanceCurve(0.5f);
    auto pan = SoundInstanceCurve(0.4f);
    Sound* sound = Start("long.wav", 0, props);
    sound->SetParameterValue(Sound::ePitch, pitch.get());
    sound->SetParameterValue(Sound::eLowPass, lowPass.get());
    sound->SetParameterValue(Sound::eHighPass, highPass.get());
    sound->SetParameterValue(Sound::ePan, pan.get());
    Frame(K(sound), 0.5f);
    ASSERT_TRUE(sound->GetChannel());
    EXPECT_FLOAT_EQ(sound->GetPitchRatio(), 2.0f);
    float frequency = 0.0f, cutoff = 0.0f, panned = 0.0f;
    sound->GetChannel().getFrequency(&frequency);
    EXPECT_NEAR(frequency, 2.0f * float(kSoundInstanceRate), 1.0f);
    sound->GetChannel().getPan(&panned);
    EXPECT_FLOAT_EQ(panned, 0.4f); // the pan value beats the channel's own
    sound->GetLowPassDsp()->getParameter(0, &cutoff);
    EXPECT_FLOAT_EQ(cutoff, 2000.0f + 0.5f * 20000.0f);
    sound->GetHighPassDsp()->getParameter(0, &cutoff);
    EXPECT_FLOAT_EQ(cutoff, 150.0f);
    K(sound)->Kill();
}

TEST_F(SoundInstanceTest, PlayingIn3DOnALivingAgentPlacesTheChannel) {
    Handle<PropertySet> props = Props("in3d.prop", [](PropertySet& s) {
        s.SetKeyValue(Symbol("Sound Data: Play in 3d On Chore Agent"), true, true);
        s.SetKeyValue(Symbol("Sound3d: Min distance"), 2.0f, true);
        s.SetKeyValue(Symbol("Sound3d: Max distance"), 50.0f, true);
    });
    Scene* scene = MakeScene("sound_3d_room");
    Agent* agent = scene->CreateAgent("Clock", Handle<PropertySet>(), Vector3(3.0f, 0.0f, 4.0f), Quaternion(), false);
    ASSERT_NE(agent, nullptr);
    Sound* sound = Start("long.wav", 0, props);
    SoundInstanceSetup setup = sound->GetSetup();
    setup.mpAgent = agent;
    // A second instance on the same controller, with the agent.
    Sound* placed = static_cast<Sound*>(GetMetaClassDescription<Sound>()->NewObject());
    placed->Setup(setup);
    K(sound)->AddObjData<Sound>(placed, Symbol("placed"));
    K(sound)->SetTime(0.5f);
    Frame(K(sound), 0.5f);
    ASSERT_TRUE(placed->GetChannel());
    unsigned mode = 0;
    placed->GetChannel().getMode(&mode);
    EXPECT_EQ(mode & (plat::kAudioMode3D | plat::kAudioMode3DInverseRolloff),
              plat::kAudioMode3D | plat::kAudioMode3DInverseRolloff);
    float minDistance = 0.0f, maxDistance = 0.0f;
    placed->GetChannel().get3DMinMaxDistance(&minDistance, &maxDistance);
    EXPECT_FLOAT_EQ(minDistance, 2.0f);
    EXPECT_FLOAT_EQ(maxDistance, 50.0f);
    plat::AudioVector at;
    placed->GetChannel().get3DAttributes(&at, nullptr);
    const Vector3 expected = SoundSystem::GetListenerRelativePosition(agent->GetWorldPos());
    EXPECT_FLOAT_EQ(at.x, expected.x);
    EXPECT_FLOAT_EQ(at.z, expected.z);
}

TEST_F(SoundInstanceTest, AVoicesCompletionLetsGoOfItsSoundAtOnce) {
    Sound* voice = Start("short.wav", PlaybackController::eVoice);
    Frame(K(voice), 0.1f);
    ASSERT_TRUE(voice->GetChannel());
    SoundData* data = voice->GetSetup().mhSoundData.GetObject();
    ASSERT_NE(data->GetHeldLibrarySound(), nullptr);
    K(voice)->Complete();
    EXPECT_FALSE(voice->GetChannel());
    EXPECT_EQ(data->GetInstanceCount(), 0);
    EXPECT_EQ(data->GetHeldLibrarySound(), nullptr);
    // Later frames leave the released instance alone.
    Frame(nullptr, 0.0f);
    EXPECT_FALSE(voice->GetChannel());
}

TEST_F(SoundInstanceTest, WithoutItsOwnPropertiesAnInstanceUsesTheModuleProperties) {
    StoredSet(SoundData::kModulePropsName,
              [](PropertySet& s) { s.SetKeyValue(Symbol("Sound Data: Volume dB"), -6.0f, true); });
    StoredSet("long.wav.prop", [](PropertySet& s) {
        s.AddParent(Handle<PropertySet>(ResourceAddress(SoundData::kModulePropsName)), false);
        s.SetKeyValue(Symbol("Sound Data: Pitch Cents"), 1200.0f, true);
    });
    struct Case {
        const char* name;
        const char* props; // the set the instance takes
        float frequency;   // multiple of the file's rate
    };
    for (const Case& c : {Case{"short.wav", SoundData::kModulePropsName, 1.0f}, Case{"long.wav", "long.wav.prop", 2.0f}}) {
        SCOPED_TRACE(c.name);
        Sound* sound = Start(c.name);
        EXPECT_EQ(sound->GetSetup().mhProperties.GetObjectName(), Symbol(c.props));
        Frame(K(sound), 0.1f);
        ASSERT_TRUE(sound->GetChannel());
        Frame(K(sound), 0.12f);
        EXPECT_NEAR(Volume(sound), 0.501f, 0.002f); // the module's level, inherited or not
        float frequency = 0.0f;
        sound->GetChannel().getFrequency(&frequency);
        EXPECT_NEAR(frequency, c.frequency * float(kSoundInstanceRate), 1.0f);
        K(sound)->Kill();
    }
}

TEST_F(SoundInstanceTest, SoundDataThatCanNoLongerLoadLeavesTheInstanceSilent) {
    mFiles->Put("gone.wav", soundtest::SoundFileWav(kSoundInstanceRate * 3));
    Sound* sound = Start("gone.wav");
    Frame(K(sound), 0.5f);
    ASSERT_TRUE(sound->GetChannel());
    // The file goes away and the record lets go of its data.
    mFiles->entries.erase("gone.wav");
    HandleObjectInfo* record = sound->GetSetup().mhSoundData.GetHandleObjectInfo();
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->Unload());
    for (int i = 0; i < 5; ++i) Frame(K(sound), 0.52f + 0.02f * float(i));
    const size_t from = Mixed();
    for (int i = 0; i < 10; ++i) Frame(K(sound), 0.7f + 0.02f * float(i));
    ASSERT_GT(Mixed(), from);
    EXPECT_EQ(Rms(from, Mixed() - from), 0.0);
    EXPECT_EQ(sound->GetSetup().mhSoundData.GetObject(), nullptr);
    EXPECT_TRUE(K(sound)->HasFlags(PlaybackController::eActive));
}

TEST_F(SoundInstanceTest, AdvancedRoutingPrefersTheOverrideThenTheRequestedBusThenTheAssetMap) {
    SoundBusSystem::BusHolder holder;
    holder.masterBus.children["ambience"].fReverbWetLeveldB = -3.0f;
    holder.masterBus.children["voices"];
    holder.masterBus.children["music"];
    holder.assetMap[Symbol("long.wav")] = Symbol("ambience");
    mGame->Put("master.audiobus",
               scenetest::StreamBytesOf(&holder, GetMetaClassDescription<SoundBusSystem::BusHolder>()));
    ASSERT_TRUE(SoundBusSystem::Initialize());
    SoundSystem::ActivateAdvancedFeatures();
    Handle<PropertySet> toMusic =
        Props("to_music.prop", [](PropertySet& s) { s.SetKeyValue(Symbol("Sound Data: Bus Override"), Symbol("music"), true); });
    Handle<PropertySet> toNowhere = Props("to_nowhere.prop", [](PropertySet& s) {
        s.SetKeyValue(Symbol("Sound Data: Bus Override"), Symbol("nowhere"), true);
    });
    struct Case {
        const char* what;
        const char* name;
        Handle<PropertySet> props;
        const char* requested;
        const char* bus;
        int room; // the bus's wet level reaches the send
    };
    const Case cases[] = {
        {"override beats the request", "long.wav", toMusic, "voices", "music", 0},
        {"unknown override, requested bus", "long.wav", toNowhere, "voices", "voices", 0},
        {"asset map", "long.wav", {}, "", "ambience", -300},
        {"unmapped asset", "short.wav", {}, "", "sfx", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sound* sound = Start(c.name, 0, c.props, Symbol(c.requested));
        Frame(K(sound), 0.1f);
        ASSERT_TRUE(sound->GetChannel());
        SoundBusSystem::Bus* bus = SoundBusSystem::FindBus(Symbol(c.bus));
        ASSERT_NE(bus, nullptr);
        plat::AudioChannelGroup* group = nullptr;
        sound->GetChannel().getChannelGroup(&group);
        EXPECT_EQ(group, bus->mpOutputChannelGroup);
        EXPECT_EQ(sound->GetAssignedBus(), Symbol(c.bus));
        plat::AudioReverbChannelProperties send;
        ASSERT_EQ(sound->GetChannel().getReverbProperties(&send), plat::kAudioOk);
        EXPECT_EQ(send.room, c.room);
        K(sound)->Kill();
    }
}

} // namespace
