// 3-D sounds on agents, frame by frame on the no-sound output with a manual clock: which
// agents get an instance, what the module files hold, how key changes start, restart,
// re-place and stop the playbacks, and how the listener step moves the output's listener.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Audio/AudioChannel.h"
#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioSystem.h"
#include "anim/PlaybackController.h"
#include "audio/Sound.h"
#include "audio/Sound3dInstance.h"
#include "audio/SoundData.h"
#include "audio/SoundSystem.h"
#include "audio/support/SoundConsoleLines.h"
#include "audio/support/SoundFileLocation.h"
#include "core/EngineConsole.h"
#include "resource/PropertySet.h"
#include "scene/Camera.h"
#include "scene/support/AgentWorld.h"

namespace {

// The sfx group silent while muted: no channel starts in it.
struct Sound3dHost final : SoundSystemHost {
    bool muted = false;
    float GetPreference(const char* key) override { return muted && std::string(key) == "Volume Sound" ? 0.0f : 1.0f; }
};

constexpr float kSound3dRate = 22050.0f; // the rate SoundFileWav writes

class Sound3dInstanceTest : public scenetest::AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        ASSERT_TRUE(CreateEngineConsole(false));
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SoundSystem::ResetForTest();
        SoundData::ResetReportsForTest();
        SoundSystem::SetSetupForTest(&soundtest::SoundSilentOutput);
        SoundSystem::SetHost(&mHost);
        mFiles = new soundtest::SoundFileLocation("sound-3d-files");
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Sounds3d"), 1, Ptr<ResourceLogicalLocation>(mFiles)));
        mFiles->Put("hum.wav", soundtest::SoundFileWav(uint32_t(kSound3dRate) * 3)); // 3 s
        mFiles->Put("buzz.wav", soundtest::SoundFileWav(uint32_t(kSound3dRate) * 2)); // 2 s
        mFiles->Put("blip.wav", soundtest::SoundFileWav(uint32_t(kSound3dRate) / 5)); // 0.2 s
        mFiles->Put("noise.wav", {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'});
        ASSERT_TRUE(SoundSystem::Initialize());
        InitModulePropertyHandles(nullptr);
        Sound3dInstance::RegisterModule();
        const Ptr<ResourceConcreteLocation> game(mGame);
        ASSERT_TRUE(Sound3dInstance::WriteParamsModuleDefaults(game));
        ASSERT_TRUE(Sound3dInstance::WriteModuleDefaults(game));
        mRoom = MakeScene("sound3d_room.scene");
    }
    void TearDown() override {
        for (Handle<Scene>& h : mScenes)
            if (Scene* s = h.GetObject()) s->DestroyAgents();
        PlaybackController::KillAll();
        EXPECT_EQ(Sound3dInstance::GetAll().GetCount(), 0);
        EXPECT_EQ(Sound::GetList().GetCount(), 0);
        SetModuleAttachHook(eAttach_Sound3d, nullptr);
        SetModuleDefaultsHook("module_sound_3d_params.prop", nullptr);
        SetModuleDefaultsHook("module_sound_3d.prop", nullptr);
        ShutdownModulePropertyHandles();
        SoundSystem::ResetForTest();
        SoundSystem::SetHost(nullptr);
        DestroyEngineConsole();
        AgentWorld::TearDown();
    }

    // An agent of a class under the 3-D sound module, with the keys fill sets.
    template <class Fill> Agent* Emitter(const char* name, const Vector3& at, Fill fill) {
        const std::string cls = std::string("cls_") + name + ".prop";
        Handle<PropertySet> props = ModuleClass(cls.c_str(), eModuleFile_Sound3d, fill);
        return mRoom->CreateAgent(name, props, at, Quaternion(), false);
    }
    // Playing file (looping when asked).
    Agent* Playing(const char* name, const Vector3& at, bool loop = false, const char* file = "hum.wav") {
        return Emitter(name, at, [&](PropertySet& s) {
            s.SetKeyValue(Symbol("Sound3d: Filename"), Handle<SoundData>(ResourceAddress(file)), true);
            s.SetKeyValue(Symbol("Sound3d: Play"), true, true);
            s.SetKeyValue(Symbol("Sound3d: Loop"), loop, true);
        });
    }
    static Sound3dInstance* InstanceOf(Agent* agent) {
        MetaClassDescription* type = GetMetaClassDescription<Sound3dInstance>();
        for (const ObjOwner::ObjData* e = agent->mpNode->GetOldestObjData(); e; e = e->mpNewer)
            if (e->mpType == type) return static_cast<Sound3dInstance*>(e->mpObject);
        return nullptr;
    }
    template <class T> static void SetKey(Agent* agent, const char* key, const T& value) {
        Props(agent)->SetKeyValue(Symbol(key), value, true);
        PropertySet::ProcessPendingChanges();
    }
    // One frame of 20 ms: the audio frame, then the controllers.
    static void Frame() {
        soundtest::gSoundSilentClock.AdvanceMilliseconds(20);
        SoundSystem::Update();
        PlaybackController::UpdateAll(0.02f, 0.02f);
    }
    // Frames until every sound of the instance has a channel (at most 50).
    static bool FramesUntilPlaced(Sound3dInstance* instance) {
        for (int i = 0; i < 50; ++i) {
            Frame();
            bool all = !instance->GetSounds().empty();
            for (Sound* s : instance->GetSounds()) all = all && s->GetChannel();
            if (all && instance->GetDirtyLevel() == 0) return true;
        }
        return false;
    }
    static plat::AudioVector Position(Sound* sound) {
        plat::AudioVector p{-1.0f, -1.0f, -1.0f};
        sound->GetChannel().get3DAttributes(&p, nullptr);
        return p;
    }
    static plat::AudioVector ListenerPosition() {
        plat::AudioVector p{};
        SoundSystem::GetAudioSystem()->get3DListenerAttributes(0, &p, nullptr, nullptr, nullptr);
        return p;
    }

    Sound3dHost mHost;
    soundtest::SoundFileLocation* mFiles = nullptr;
    Scene* mRoom = nullptr;
};

TEST_F(Sound3dInstanceTest, OnlyModuleAgentsGetAnInstanceAndTheModuleFilesHoldTheirDefaults) {
    Handle<PropertySet> module(ResourceAddress("module_sound_3d.prop"));
    PropertySet* set = module.GetObject();
    ASSERT_NE(set, nullptr);
    float f = 0.0f;
    bool b = true;
    Handle<SoundData> h(ResourceAddress("x.wav"));
    EXPECT_TRUE(set->GetKeyValue<Handle<SoundData>>(Symbol("Sound3d: Filename"), h, true));
    EXPECT_TRUE(h.IsEmpty());
    EXPECT_TRUE(set->GetKeyValue<bool>(Symbol("Sound3d: Play"), b, true) && !b);
    b = true;
    EXPECT_TRUE(set->GetKeyValue<bool>(Symbol("Sound3d: Loop"), b, true) && !b);
    b = true;
    EXPECT_TRUE(set->GetKeyValue<bool>(Symbol("Sound3d: Stream"), b, true) && !b);
    EXPECT_TRUE(set->GetKeyValue<float>(Symbol("Sound3d: Volume"), f, true) && f == 1.0f);
    EXPECT_TRUE(set->GetKeyValue<float>(Symbol("Sound3d: Pitch"), f, true) && f == 1.0f);
    // The distances come from the parameters file through the parent.
    EXPECT_TRUE(set->GetKeyValue<float>(Symbol("Sound3d: Min distance"), f, true) && f == 5.0f);
    EXPECT_TRUE(set->GetKeyValue<float>(Symbol("Sound3d: Max distance"), f, true) && f == 30.0f);
    b = true;
    EXPECT_TRUE(set->GetKeyValue<bool>(Symbol("Sound3d: Draw Min/Max Spheres"), b, true) && !b);
    EXPECT_FALSE(set->GetKeyValue<float>(Symbol("Sound3d: Min distance"), f, false));

    Agent* plain = mRoom->CreateAgent("plain", StoredSet("cls_plain.prop"), Vector3(), Quaternion(), false);
    Agent* emitter = Emitter("emitter", Vector3(), [](PropertySet&) {});
    ASSERT_TRUE(plain && emitter);
    EXPECT_EQ(InstanceOf(plain), nullptr);
    Sound3dInstance* instance = InstanceOf(emitter);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(Sound3dInstance::GetAll().GetCount(), 1);
    EXPECT_EQ(instance->GetDirtyLevel(), 3);
    EXPECT_EQ(instance->mMinDistance, 5.0f);
    EXPECT_EQ(GetMetaClassDescription<Sound3dInstance>()->NewObject(), nullptr);

    // Not playing: the first update only cleans it.
    Frame();
    EXPECT_EQ(instance->GetDirtyLevel(), 0);
    EXPECT_TRUE(instance->GetSounds().empty());
    EXPECT_EQ(Sound3dInstance::GetDirty().GetCount(), 0);
}

TEST_F(Sound3dInstanceTest, TheFirstUpdateStartsAndPlacesThePlayback) {
    struct Case {
        bool loop;
        unsigned mode;
    };
    const Case cases[] = {{false, 0x400011u}, {true, 0x400012u}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop ? "looping" : "one-shot");
        const std::string name = "emitter" + std::to_string(n++);
        Agent* agent = Playing(name.c_str(), Vector3(3.0f, 0.0f, 4.0f), c.loop);
        ASSERT_TRUE(agent);
        Sound3dInstance* instance = InstanceOf(agent);
        ASSERT_NE(instance, nullptr);
        Frame();
        ASSERT_EQ(instance->GetSounds().size(), 1u);
        PlaybackController* k = instance->GetControllers()[0].get();
        EXPECT_TRUE(k->HasFlags(PlaybackController::eTimeSyncDisabled));
        EXPECT_EQ(k->HasFlags(PlaybackController::eLooping), c.loop);
        EXPECT_EQ(k->GetScene(), mRoom);
        EXPECT_EQ(instance->GetSounds()[0]->GetFlags() & 1u, 1u);
        ASSERT_TRUE(FramesUntilPlaced(instance));
        Sound* sound = instance->GetSounds()[0];
        unsigned mode = 0;
        sound->GetChannel().getMode(&mode);
        EXPECT_EQ(mode & (c.mode | 0x3u | 0x18u), c.mode);
        float lo = 0.0f, hi = 0.0f;
        sound->GetChannel().get3DMinMaxDistance(&lo, &hi);
        EXPECT_EQ(lo, 5.0f);
        EXPECT_EQ(hi, 30.0f);
        const plat::AudioVector p = Position(sound);
        EXPECT_FLOAT_EQ(p.x, 3.0f);
        EXPECT_FLOAT_EQ(p.z, 4.0f);
        EXPECT_EQ(Sound3dInstance::GetDirty().GetCount(), 0);
    }
}

TEST_F(Sound3dInstanceTest, KeyChangesStartReplaceAndStopWhatTheyShould) {
    Agent* agent = Playing("emitter", Vector3(1.0f, 0.0f, 0.0f));
    Sound3dInstance* instance = InstanceOf(agent);
    ASSERT_TRUE(FramesUntilPlaced(instance));
    Sound* first = instance->GetSounds()[0];
    Ptr<PlaybackController> firstK = instance->GetControllers()[0];

    SetKey(agent, "Sound3d: Play", true); // unchanged: nothing restarts
    Frame();
    EXPECT_EQ(instance->GetSounds().size(), 1u);

    SetKey(agent, "Sound3d: Pitch", 2.0f);
    Frame();
    Frame();
    ASSERT_EQ(instance->GetSounds().size(), 1u);
    EXPECT_EQ(instance->GetSounds()[0], first);
    float frequency = 0.0f;
    first->GetChannel().getFrequency(&frequency);
    EXPECT_FLOAT_EQ(frequency, 2.0f * kSound3dRate);

    SetKey(agent, "Sound3d: Volume", 0.5f);
    Frame();
    EXPECT_FLOAT_EQ(firstK->GetContribution(), 0.5f);
    EXPECT_EQ(instance->GetSounds()[0], first);

    SetKey(agent, "Sound3d: Filename", Handle<SoundData>(ResourceAddress("buzz.wav")));
    Frame();
    EXPECT_TRUE(firstK->HasFlags(PlaybackController::eKillPending) || firstK->HasFlags(PlaybackController::eCompleted));
    ASSERT_EQ(instance->GetSounds().size(), 1u);
    EXPECT_EQ(instance->GetControllers()[0]->GetName(), Symbol("buzz.wav"));
    EXPECT_FLOAT_EQ(instance->GetControllers()[0]->GetContribution(), 0.5f);
    Ptr<PlaybackController> second = instance->GetControllers()[0];

    SetKey(agent, "Sound3d: Play", false);
    Frame();
    EXPECT_TRUE(instance->GetSounds().empty());
    EXPECT_TRUE(second->HasFlags(PlaybackController::eCompleted));
    firstK = nullptr;
    second = nullptr;
    Frame();
}

TEST_F(Sound3dInstanceTest, ARestartWhilePlayingStopsOnlyLoopingSounds) {
    struct Case {
        const char* name;
        bool loop;
        const char* key; // changed to true
        size_t sounds;   // afterwards
    };
    const Case cases[] = {
        {"oneshot_stream", false, "Sound3d: Stream", 2u}, // the old one plays on beside the new one
        {"looping_stream", true, "Sound3d: Stream", 1u},
        {"oneshot_to_loop", false, "Sound3d: Loop", 1u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".wav";
        mFiles->Put(file, soundtest::SoundFileWav(uint32_t(kSound3dRate) * 3));
        Agent* agent = Playing(c.name, Vector3(), c.loop, file.c_str());
        Sound3dInstance* instance = InstanceOf(agent);
        ASSERT_TRUE(FramesUntilPlaced(instance));
        Ptr<PlaybackController> old = instance->GetControllers()[0];
        SetKey(agent, c.key, true);
        Frame();
        EXPECT_EQ(instance->GetSounds().size(), c.sounds);
        EXPECT_NE(instance->GetControllers().back(), old);
        const bool oldStopped = old->HasFlags(PlaybackController::eKillPending) ||
                                old->HasFlags(PlaybackController::eCompleted);
        EXPECT_EQ(oldStopped, c.sounds == 1u);
        old = nullptr;
        SetKey(agent, "Sound3d: Play", false);
        Frame();
    }
}

TEST_F(Sound3dInstanceTest, WithoutAChannelTheInstanceStaysDirtyAndAFinishedSoundLeaves) {
    mHost.muted = true; // no channel starts in a silent group
    Agent* agent = Emitter("blipper", Vector3(), [](PropertySet& s) {
        s.SetKeyValue(Symbol("Sound3d: Filename"), Handle<SoundData>(ResourceAddress("blip.wav")), true);
        s.SetKeyValue(Symbol("Sound3d: Play"), true, true);
    });
    Sound3dInstance* instance = InstanceOf(agent);
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(instance->GetSounds().size(), 1u);
    EXPECT_EQ(instance->GetDirtyLevel(), 1);
    EXPECT_EQ(Sound3dInstance::GetDirty().GetCount(), 1);
    mHost.muted = false;
    ASSERT_TRUE(FramesUntilPlaced(instance));

    // 0.2 s of sound: its controller completes and the sound leaves the list.
    for (int i = 0; i < 100 && !instance->GetSounds().empty(); ++i) Frame();
    EXPECT_TRUE(instance->GetSounds().empty());
}

TEST_F(Sound3dInstanceTest, TheListenerFollowsTheListenerAgentAndReplacesEverySound) {
    Agent* ear = mRoom->CreateAgent("ear", Handle<PropertySet>(), Vector3(0.0f, 0.0f, 0.0f), Quaternion(), false);
    ASSERT_TRUE(ear);
    mRoom->OnAudioListener("ear");
    Agent* agent = Playing("emitter", Vector3(10.0f, 0.0f, 0.0f));
    Sound3dInstance* instance = InstanceOf(agent);
    ASSERT_TRUE(FramesUntilPlaced(instance));
    Sound* sound = instance->GetSounds()[0];
    const plat::AudioVector sentinel{-7.0f, -7.0f, -7.0f};
    auto MarkUnplaced = [&] { sound->GetChannel().set3DAttributes(&sentinel, nullptr); };

    // Below the threshold with the same rotation: nothing is sent or marked.
    ear->mpNode->SetWorldPos(Vector3(0.00005f, 0.0f, 0.0f));
    MarkUnplaced();
    Frame();
    EXPECT_EQ(ListenerPosition().x, 0.0f);
    EXPECT_EQ(Position(sound).x, -7.0f);
    EXPECT_EQ(instance->GetDirtyLevel(), 0);

    // A turn alone is sent: forward and up turned by it, every sound placed again.
    const Quaternion quarter(0.0f, 0.70710678f, 0.0f, 0.70710678f); // 90 degrees about y
    ear->mpNode->SetWorldRot(quarter);
    Frame();
    plat::AudioVector forward{}, up{};
    SoundSystem::GetAudioSystem()->get3DListenerAttributes(0, nullptr, nullptr, &forward, &up);
    EXPECT_NEAR(forward.x, 1.0f, 1e-5f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-5f);
    EXPECT_NEAR(up.y, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(Position(sound).x, 10.0f);

    ear->mpNode->SetWorldPos(Vector3(2.0f, 0.0f, 0.0f));
    MarkUnplaced();
    Frame();
    EXPECT_FLOAT_EQ(ListenerPosition().x, 2.0f);
    EXPECT_FLOAT_EQ(Position(sound).x, 10.0f);

    // A new player origin re-places without a listener move: 10 from the origin at x = -4.
    Agent* player = mRoom->CreateAgent("player", Handle<PropertySet>(), Vector3(4.0f, 0.0f, 0.0f), Quaternion(), false);
    ASSERT_TRUE(player);
    mRoom->OnAudioPlayerOrigin("player");
    Frame();
    EXPECT_NEAR(Position(sound).x, 8.0f, 1e-4f); // the listener at 2, |P - A| = 6 along +x
}

TEST_F(Sound3dInstanceTest, ADeletedAgentsLoopingSoundStopsAtTheNextControllerUpdate) {
    Sound3dInstance* instance = InstanceOf(Playing("emitter", Vector3(), true));
    ASSERT_TRUE(FramesUntilPlaced(instance));
    Ptr<PlaybackController> k = instance->GetControllers()[0];
    Sound* sound = instance->GetSounds()[0];
    const plat::AudioChannel channel = sound->GetChannel();
    Agent::Destroy(mRoom->FindAgentEntry(Symbol("emitter"))->mpAgent);
    EXPECT_EQ(Sound3dInstance::GetAll().GetCount(), 0);
    EXPECT_TRUE(k->HasFlags(PlaybackController::eKillPending));
    PlaybackController::UpdateAll(0.02f, 0.02f);
    EXPECT_TRUE(k->HasFlags(PlaybackController::eCompleted));
    bool playing = true;
    const plat::AudioResult r = channel.isPlaying(&playing);
    EXPECT_TRUE(r != plat::kAudioOk || !playing);
}

TEST_F(Sound3dInstanceTest, SoundDataThatDoesNotDecodePlaysNothingAndIsReportedOnce) {
    Agent* agent = Emitter("noisy", Vector3(), [](PropertySet& s) {
        s.SetKeyValue(Symbol("Sound3d: Filename"), Handle<SoundData>(ResourceAddress("noise.wav")), true);
        s.SetKeyValue(Symbol("Sound3d: Play"), true, true);
    });
    Sound3dInstance* instance = InstanceOf(agent);
    for (int i = 0; i < 10; ++i) Frame();
    SetKey(agent, "Sound3d: Play", false);
    Frame();
    SetKey(agent, "Sound3d: Play", true);
    for (int i = 0; i < 10; ++i) Frame();
    for (Sound* s : instance->GetSounds()) EXPECT_FALSE(s->GetChannel());
    int reports = 0;
    for (const std::string& line : soundtest::ConsoleLines())
        if (line.rfind("Sound: ", 0) == 0 && line.find("noise.wav") != std::string::npos) ++reports;
    EXPECT_EQ(reports, 1) << "the \"Sound3d: Filename\" path says it once, on \"Sound\"";
}

} // namespace
