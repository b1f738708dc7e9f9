// The sound system with a visible scene: the advanced reverb's cross-fade towards the
// scene's definition, and sounds placed relative to the player-origin agent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioSystem.h"
#include "audio/SoundSystem.h"
#include "audio/support/SoundFileLocation.h"
#include "scene/Camera.h"
#include "scene/SceneAudioSettings.h"
#include "scene/support/AgentWorld.h"

namespace {

struct SoundSceneHost final : SoundSystemHost {
    float GetFrameStep() override { return step; }
    float step = 0.0f;
};

class SoundSystemSceneTest : public scenetest::AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SoundSystem::ResetForTest();
        SceneAudioSettings::ResetForTest();
        SoundSystem::SetSetupForTest(&soundtest::SoundSilentOutput);
        SoundSystem::SetHost(&mHost);
        ASSERT_TRUE(SoundSystem::Initialize());
        mRoom = MakeScene("room.scene");
    }
    void TearDown() override {
        SoundSystem::ResetForTest();
        SceneAudioSettings::ResetForTest();
        AgentWorld::TearDown();
    }

    Handle<SoundReverbDefinition> StoredReverb(const char* name, const SoundReverbDefinition& d) {
        SoundReverbDefinition copy = d;
        mGame->Put(name, scenetest::StreamBytesOf(&copy, GetMetaClassDescription<SoundReverbDefinition>()));
        return Handle<SoundReverbDefinition>(ResourceAddress(name));
    }
    static plat::AudioReverbProperties Sent() {
        plat::AudioReverbProperties r;
        EXPECT_EQ(SoundSystem::GetAudioSystem()->getReverbProperties(&r), plat::kAudioOk);
        return r;
    }
    // One frame with a step of game time.
    void Frame(float step) {
        mHost.step = step;
        SoundSystem::Update();
    }

    SoundSceneHost mHost;
    Scene* mRoom = nullptr;
};

TEST_F(SoundSystemSceneTest, TheAdvancedReverbCrossFadesOverHalfASecondOfScaledTime) {
    SoundSystem::ActivateAdvancedFeatures();
    const SoundReverbDefinition off = SoundReverbDefinition::FromPreset(0);
    const SoundReverbDefinition hall = SoundReverbDefinition::FromPreset(10);
    mRoom->OnReverbDefinition(StoredReverb("hall.reverb", hall));

    // A sentinel shows whether a frame sends anything.
    plat::AudioReverbProperties sentinel;
    sentinel.room = 4321;
    auto MarkUnsent = [&] { SoundSystem::GetAudioSystem()->setReverbProperties(&sentinel); };

    Frame(0.025f); // a tenth of the way
    EXPECT_FLOAT_EQ(SoundSystem::GetReverbProgress(), 0.05f);
    EXPECT_EQ(SoundSystem::GetFromReverb(), off);
    EXPECT_EQ(Sent().room, SoundReverbDefinition::Interpolate(off, hall, 0.05f).ToLibraryProperties().room);
    EXPECT_TRUE(SoundSystem::GetCurrentReverb().mbEnabled); // switched on at once

    MarkUnsent();
    mRoom->mTimeScale = 0.0f; // frozen
    Frame(0.1f);
    Frame(0.0f);
    EXPECT_FLOAT_EQ(SoundSystem::GetReverbProgress(), 0.05f);
    EXPECT_EQ(Sent().room, 4321);
    mRoom->mTimeScale = 1.0f;

    Frame(1.0f); // a long frame advances a tenth at most
    EXPECT_NEAR(SoundSystem::GetReverbProgress(), 0.15f, 1e-6f);
    mRoom->mTimeScale = 0.5f;
    Frame(0.05f);
    EXPECT_NEAR(SoundSystem::GetReverbProgress(), 0.2f, 1e-6f);
    mRoom->mTimeScale = 1.0f;
    for (int i = 0; i < 7; ++i) Frame(0.05f);
    EXPECT_NEAR(SoundSystem::GetReverbProgress(), 0.9f, 1e-5f);
    EXPECT_NE(SoundSystem::GetCurrentReverb(), hall);
    Frame(0.05f);
    EXPECT_GE(SoundSystem::GetReverbProgress(), 1.0f);
    EXPECT_EQ(SoundSystem::GetCurrentReverb(), hall);
    EXPECT_EQ(Sent().room, hall.ToLibraryProperties().room);
    MarkUnsent();
    Frame(0.05f); // done: nothing more is sent
    EXPECT_EQ(Sent().room, 4321);

    // Another definition fades from where the last one stands; none fades to "Off".
    mRoom->OnReverbDefinition(Handle<SoundReverbDefinition>());
    Frame(0.05f);
    EXPECT_EQ(SoundSystem::GetFromReverb(), hall);
    EXPECT_FLOAT_EQ(SoundSystem::GetReverbProgress(), 0.1f);
    EXPECT_TRUE(SoundSystem::GetCurrentReverb().mbEnabled); // on until the fade ends
    for (int i = 0; i < 10; ++i) Frame(0.05f);
    EXPECT_EQ(SoundSystem::GetCurrentReverb(), off);
    EXPECT_EQ(Sent().environment, -1);
}

TEST_F(SoundSystemSceneTest, ADamagedOrNonFiniteDefinitionFadesToOff) {
    SoundSystem::ActivateAdvancedFeatures();
    const SoundReverbDefinition off = SoundReverbDefinition::FromPreset(0);
    SoundReverbDefinition broken = SoundReverbDefinition::FromPreset(5);
    broken.mfReverb = std::numeric_limits<float>::infinity();
    broken.mfRoomEffectLevel = std::nanf("");
    const Handle<SoundReverbDefinition> good = StoredReverb("good.reverb", SoundReverbDefinition::FromPreset(3));
    const Handle<SoundReverbDefinition> nonFinite = StoredReverb("broken.reverb", broken);
    mGame->Put("damaged.reverb", {'E', 'R', 'T', 'M', 1, 2});
    const Handle<SoundReverbDefinition> damaged(ResourceAddress("damaged.reverb"));

    for (const Handle<SoundReverbDefinition>* h : {&nonFinite, &damaged}) {
        SCOPED_TRACE(h->GetObjectName().DisplayText().c_str());
        mRoom->OnReverbDefinition(good);
        for (int i = 0; i < 12; ++i) Frame(0.05f);
        ASSERT_EQ(SoundSystem::GetCurrentReverb(), SoundReverbDefinition::FromPreset(3));
        mRoom->OnReverbDefinition(*h);
        for (int i = 0; i < 12; ++i) Frame(0.05f);
        EXPECT_EQ(SoundSystem::GetCurrentReverb(), off);
        const plat::AudioReverbProperties sent = Sent();
        EXPECT_EQ(sent.environment, -1);
        EXPECT_EQ(sent.room, off.ToLibraryProperties().room);
    }
}

TEST_F(SoundSystemSceneTest, ALoadableCameraOverrideBeatsTheScenesDefinition) {
    SoundSystem::ActivateAdvancedFeatures();
    const SoundReverbDefinition cave = SoundReverbDefinition::FromPreset(9);
    const SoundReverbDefinition hall = SoundReverbDefinition::FromPreset(10);
    mRoom->OnReverbDefinition(StoredReverb("hall.reverb", hall));
    Camera camera;
    mRoom->SetActiveCamera(&camera);
    camera.mhAudioReverbOverride = Handle<SoundReverbDefinition>(ResourceAddress("missing.reverb"));
    for (int i = 0; i < 12; ++i) Frame(0.05f);
    EXPECT_EQ(SoundSystem::GetCurrentReverb(), hall); // an override that does not load counts for nothing
    camera.mhAudioReverbOverride = StoredReverb("cave.reverb", cave);
    Frame(0.05f);
    EXPECT_EQ(SoundSystem::GetFromReverb(), hall);
    for (int i = 0; i < 12; ++i) Frame(0.05f);
    EXPECT_EQ(SoundSystem::GetCurrentReverb(), cave);
    EXPECT_EQ(Sent().decayTime, cave.mfDecayTime);
    mRoom->SetActiveCamera(nullptr);
}

TEST_F(SoundSystemSceneTest, SoundsKeepTheListenersDirectionAndThePlayerOriginsDistance) {
    const Vector3 p{10.0f, 0.0f, 0.0f};
    EXPECT_EQ(SoundSystem::GetListenerRelativePosition(p), p); // no origin agent

    Agent* origin = mRoom->CreateAgent("player", Handle<PropertySet>(), Vector3(7.0f, 4.0f, 0.0f), Quaternion(), false);
    ASSERT_TRUE(origin);
    mRoom->OnAudioPlayerOrigin("player");
    const plat::AudioVector listener{0.0f, 0.0f, 0.0f};
    SoundSystem::GetAudioSystem()->set3DListenerAttributes(0, &listener, nullptr, nullptr, nullptr);
    // |P - A| = 5 along the listener's direction to P.
    const Vector3 placed = SoundSystem::GetListenerRelativePosition(p);
    EXPECT_NEAR(placed.x, 5.0f, 1e-5f);
    EXPECT_NEAR(placed.y, 0.0f, 1e-5f);
    EXPECT_NEAR(placed.z, 0.0f, 1e-5f);
    // At the listener itself: unchanged.
    EXPECT_EQ(SoundSystem::GetListenerRelativePosition(Vector3(0.0f, 0.0f, 0.0f)), Vector3(0.0f, 0.0f, 0.0f));
    const plat::AudioVector moved{1.0f, 1.0f, 0.0f};
    SoundSystem::GetAudioSystem()->set3DListenerAttributes(0, &moved, nullptr, nullptr, nullptr);
    const Vector3 q = SoundSystem::GetListenerRelativePosition(Vector3(1.0f, 5.0f, 0.0f)); // |Q - A| = 6.08
    EXPECT_NEAR(q.x, 1.0f, 1e-5f);
    EXPECT_NEAR(q.y, 1.0f + std::sqrt(37.0f), 1e-4f);
}

} // namespace
