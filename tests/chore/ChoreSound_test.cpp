// Sounds of chores: a sound resource gets an instance on its resource controller with the
// resource's sound values and the chore-level factors of its chore's own agent resource;
// a voice line asks for the bus named like its agent and takes the language factors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Audio/AudioChannel.h"
#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioSystem.h"
#include "anim/AddToChore.h"
#include "anim/AnimationManager.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/KeyframedValue.h"
#include "anim/PlaybackController.h"
#include "audio/Sound.h"
#include "audio/SoundData.h"
#include "audio/SoundSystem.h"
#include "audio/support/SoundFileLocation.h"
#include "chore/Chore.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreMetaClasses.h"
#include "chore/ChoreResource.h"
#include "chore/ChoreSound.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/Meta.h"
#include "scene/support/AgentWorld.h"
#include "scene/support/SceneRecord.h"
#include "text/LanguageRes.h"

namespace {

KeyframedValue<float>* ChoreSoundConstant(const char* name, float value) {
    auto* v = static_cast<KeyframedValue<float>*>(GetMetaClassDescription<KeyframedValue<float>>()->NewObject());
    v->mName = Symbol(name);
    v->AddSample(0.0f, value, eTangentKnot);
    return v;
}

// The agent instance a context names: only its agent is asked for.
struct ChoreSoundAgentInst final : ChoreAgentInstInterface {
    Agent* agent = nullptr;
    void AddValue(AddToChoreContext&, AnimationValueInterfaceBase*) override {}
    Agent* GetAgent() override { return agent; }
};

class ChoreSoundTest : public scenetest::AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        RegisterChoreMetaClasses();
        StartAnimationSystem();
        ASSERT_TRUE(CreateEngineConsole(false));
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SoundSystem::ResetForTest();
        SoundSystem::SetSetupForTest(&soundtest::SoundSilentOutput);
        mFiles = new soundtest::SoundFileLocation("chore-sound-files");
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Sounds"), 1, Ptr<ResourceLogicalLocation>(mFiles)));
        mFiles->Put("clank.wav", soundtest::SoundFileWav(22050 * 3));
        ASSERT_TRUE(SoundSystem::Initialize());
        // Loaded before any chore names it: a resource added by name alone makes a record
        // that does not know the type.
        mClank = Handle<SoundData>(ResourceAddress("clank.wav"));
        ASSERT_NE(mClank.GetObject(), nullptr);
        mRoom = MakeScene("sound_chore_room.scene");
        mBob = mRoom->CreateAgent("Bob", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    }
    void TearDown() override {
        for (Ptr<PlaybackController>& c : mControllers)
            if (c) c->Kill();
        mControllers.clear();
        PlaybackController::CollectReleased();
        EXPECT_EQ(Sound::GetList().GetCount(), 0);
        mRecords.clear();
        mClank = Handle<SoundData>();
        SoundSystem::ResetForTest();
        DestroyEngineConsole();
        PropertySet::ProcessPendingChanges();
        HandleObjectInfo::DestroyUnreferenced();
        AgentWorld::TearDown();
    }
    PlaybackController* NewController() {
        mControllers.emplace_back(new PlaybackController());
        return mControllers.back().get();
    }
    // A chore whose own agent's resource carries the chore-level values.
    Chore* NewChore(const char* name) {
        auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->NewObject());
        chore->mName = name;
        chore->mLength = 4.0f;
        scenetest::KeptRecord(mRecords, name, GetMetaClassDescription<Chore>(), chore);
        chore->AddAgent("Bob");
        const int32_t own = chore->AddAgent(name);
        chore->GetAgent(own)->mFlags.Set(ChoreAgent::eChoreAgent);
        const int32_t index = chore->AddResource(Symbol(name), nullptr, 0);
        chore->GetAgent(own)->AddResource(index);
        ChoreResource* values = chore->GetResource(index);
        values->mbIsAgentResource = true;
        Animation& a = values->mControlAnimation;
        a.ClearValues();
        a.AddValue(ChoreSoundConstant("Chore Volume", 0.5f));
        a.AddValue(ChoreSoundConstant("Chore Sfx Volume", 0.8f));
        a.AddValue(ChoreSoundConstant("Chore Language Volume", 0.2f));
        return chore;
    }
    // A sound resource of Bob's playing clank.wav, its length given.
    ChoreResource* AddSound(Chore* chore, float length) {
        const int32_t index = chore->AddResource(Symbol("clank.wav"), nullptr, 0);
        chore->GetAgent(0)->AddResource(index);
        ChoreResource* res = chore->GetResource(index);
        res->mControlAnimation.ClearValues();
        res->mhObject = mClank;
        res->mResLength = length;
        return res;
    }
    static PlaybackController* ChildNamed(PlaybackController* parent, const char* name) {
        for (PlaybackController* c = parent->GetFirstChild(); c; c = c->GetNextSibling())
            if (c->GetName() == Symbol(name)) return c;
        return nullptr;
    }

    soundtest::SoundFileLocation* mFiles = nullptr;
    Scene* mRoom = nullptr;
    Agent* mBob = nullptr;
    std::vector<Ptr<PlaybackController>> mControllers;
    std::vector<HandleBase> mRecords;
    Handle<SoundData> mClank;
};

TEST_F(ChoreSoundTest, ASoundResourcePlaysWithItsValuesAndTheChoreFactors) {
    Chore* chore = NewChore("clank.chore");
    ChoreResource* res = AddSound(chore, 3.0f);
    res->mControlAnimation.AddValue(ChoreSoundConstant("pan", -0.25f));
    // A "pitch" of another type is not a sound value.
    auto* wrongType = static_cast<KeyframedValue<int32_t>*>(
        GetMetaClassDescription<KeyframedValue<int32_t>>()->NewObject());
    wrongType->mName = Symbol("pitch");
    wrongType->AddSample(0.0f, 3, eTangentKnot);
    res->mControlAnimation.AddValue(wrongType);

    PlaybackController* c = NewController();
    chore->CreateInstance(1, nullptr, c, false);
    PlaybackController* k = ChildNamed(c, "clank.wav");
    ASSERT_NE(k, nullptr);
    Sound* sound = Sound::FindOnController(k);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetSetup().mpTimeController.get(), c);
    EXPECT_EQ(sound->GetSetup().mBus, Symbol());
    EXPECT_EQ(sound->GetSetup().mpAgent.Get(), mBob);
    EXPECT_FALSE(SoundData::eStreamRequested & sound->GetSetup().mhSoundData.GetObject()->GetFlags());

    c->Play();
    c->SetTime(0.5f);
    sound->GetSetup().mhSoundData.GetObject()->GetLibrarySound(true);
    for (int i = 0; i < 3; ++i) {
        soundtest::gSoundSilentClock.AdvanceMilliseconds(20);
        SoundSystem::Update();
    }
    ASSERT_TRUE(sound->GetChannel());
    float volume = 0.0f, pan = 0.0f;
    sound->GetChannel().getVolume(&volume);
    sound->GetChannel().getPan(&pan);
    EXPECT_NEAR(volume, 0.5f * 0.8f, 1e-4f);
    EXPECT_FLOAT_EQ(pan, -0.25f);
    EXPECT_FLOAT_EQ(sound->GetPitchRatio(), 1.0f);
}

TEST_F(ChoreSoundTest, VoiceLinesAskForTheAgentsBusAndLongResourcesStream) {
    struct Case {
        const char* what;
        bool voiceLine; // the controller itself is not a voice: its level follows the factors
        float length;
        Symbol bus;
        bool streams;
        float volumeFactor;
    };
    const Case cases[] = {
        {"sfx", false, 3.0f, Symbol(), false, 0.5f * 0.8f},
        {"voice line", true, 3.0f, Symbol("Bob"), false, 0.5f * 0.2f},
        {"long sfx", false, 12.0f, Symbol(), true, 0.5f * 0.8f},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "line" + std::to_string(n++) + ".chore";
        Chore* chore = NewChore(name.c_str());
        ChoreResource* res = AddSound(chore, c.length);
        PlaybackController* top = NewController();
        chore->CreateInstance(1, nullptr, top, false);
        // The operation run again as the language layer would: the resource's object a line.
        if (c.voiceLine) {
            HandleBase line;
            line.SetObjectByAddress(ResourceAddress("bob_line.lang"), GetMetaClassDescription<LanguageRes>());
            mRecords.push_back(line);
            res->mhObject = line;
        }
        PlaybackController* k = new PlaybackController();
        mControllers.emplace_back(k);
        k->SetLength(c.length);
        k->SetParent(top);
        ChoreSoundAgentInst agentInst;
        agentInst.agent = mBob;
        AddToChoreContext context;
        context.mpAgentInst = &agentInst;
        context.mpController = k;
        context.mpResource = res;
        Handle<SoundData> data(ResourceAddress("clank.wav"));
        ASSERT_EQ(Meta::PerformOperation(data.GetObject(), GetMetaClassDescription<SoundData>(), nullptr,
                                         MetaOperation_AddToChore, &context),
                  eMetaOp_Succeed);
        Sound* sound = Sound::FindOnController(k);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->GetSetup().mBus, c.bus);
        EXPECT_EQ(bool(data.GetObject()->GetFlags() & SoundData::eStreamRequested), c.streams);
        EXPECT_EQ(sound->GetSetup().mpTimeController.get(), top);

        top->Play();
        top->SetTime(0.5f);
        k->SetTime(0.5f);
        data.GetObject()->GetLibrarySound(true);
        for (int i = 0; i < 3; ++i) {
            soundtest::gSoundSilentClock.AdvanceMilliseconds(20);
            SoundSystem::Update();
        }
        ASSERT_TRUE(sound->GetChannel());
        float volume = 0.0f;
        sound->GetChannel().getVolume(&volume);
        EXPECT_NEAR(volume, c.volumeFactor, 1e-4f);
        top->Kill();
    }
}

} // namespace
