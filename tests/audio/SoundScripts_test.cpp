// The audio script functions over the sound system on the no-sound output with a manual
// clock: what each play function gives the new controller, the waiting forms, the
// functions on a controller's sound, the sound system's switches and hostile arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioSystem.h"
#include "anim/LuaControllers.h"
#include "anim/PlaybackController.h"
#include "audio/LuaSounds.h"
#include "audio/Sound.h"
#include "audio/SoundBusSystem.h"
#include "audio/SoundData.h"
#include "audio/SoundSystem.h"
#include "audio/support/SoundFileLocation.h"
#include "scene/LuaAgents.h"
#include "scene/LuaScenes.h"
#include "scene/support/AgentWorld.h"
#include "scene/support/HostileArguments.h"
#include "scene/support/SceneScriptWorldOf.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptValues.h"

namespace {

void SoundScriptFamilies() {
    AddScriptManagerFamilies();
    AddControllerScriptFunctions();
    AddAgentScriptFunctions();
    AddSceneScriptFunctions();
    AddSoundScriptFunctions();
}
const ScriptFamilyAdder kSoundScriptAdders[] = {&SoundScriptFamilies};
const bool kSoundScriptFamiliesInstalled = (SetScriptFamilyAdders(kSoundScriptAdders, 1), true);

using SoundScriptWorld = scenetest::SceneScriptWorldOf<scenetest::AgentWorld>;

class SoundScriptsTest : public SoundScriptWorld {
protected:
    void SetUp() override {
        ASSERT_TRUE(kSoundScriptFamiliesInstalled);
        SoundScriptWorld::SetUp();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SoundSystem::ResetForTest();
        SoundSystem::SetSetupForTest(&soundtest::SoundSilentOutput);
        mFiles = new soundtest::SoundFileLocation("sound-script-files");
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("SoundScripts"), 1, Ptr<ResourceLogicalLocation>(mFiles)));
        // 4 s at 48 kHz, so that whole milliseconds are whole sample positions.
        std::vector<uint8_t> chime = soundtest::SoundFileWav(48000 * 4);
        const uint32_t rate = 48000, bytes = 96000;
        for (int i = 0; i < 4; ++i) {
            chime[24 + i] = uint8_t(rate >> (8 * i));
            chime[28 + i] = uint8_t(bytes >> (8 * i));
        }
        mFiles->Put("chime.wav", chime);
        mFiles->Put("tick.wav", soundtest::SoundFileWav(22050 / 5));  // 0.2 s
        ASSERT_TRUE(SoundSystem::Initialize());
        mRoom = MakeScene("script_room.scene");
        StartScripts();
    }
    void TearDown() override {
        PlaybackController::KillAll();
        // The sound system's loader thread may still be opening a sound from mFiles: stop it
        // before the world's teardown deletes the locations.
        SoundSystem::ResetForTest();
        SoundScriptWorld::TearDown();
        PlaybackController::KillAll();
    }
    // The controller a script global holds.
    PlaybackController* ControllerOf(const char* global) {
        lua_State* L = ScriptManager::GetState();
        lua_getglobal(L, global);
        lua_insert(L, 1);
        Ptr<PlaybackController> k = ScriptArgToController(L, global);
        lua_remove(L, 1);
        return k.get();
    }
    // Frames of 20 ms: the audio frame, then the controllers.
    static void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            soundtest::gSoundSilentClock.AdvanceMilliseconds(20);
            SoundSystem::Update();
            PlaybackController::UpdateAll(0.02f, 0.02f);
        }
    }
    // Frames until the controller's sound has a channel.
    static Sound* FramesUntilChannel(PlaybackController* k) {
        for (int i = 0; i < 50; ++i) {
            Frames(1);
            Sound* s = Sound::FindOnController(k);
            if (s && s->GetChannel()) return s;
        }
        return nullptr;
    }

    soundtest::SoundFileLocation* mFiles = nullptr;
    Scene* mRoom = nullptr;
};

TEST_F(SoundScriptsTest, ThePlayFunctionsSetUpTheirControllers) {
    struct Row {
        const char* call;
        float contribution;
        bool fading;
        bool voice;
        bool scene;
        int reports = 0;
    };
    const Row rows[] = {
        {"SoundPlay('chime.wav')", 1.0f, false, false, true},
        {"SoundPlay('chime.wav', 'loud')", 1.0f, false, false, true}, // not a number: full volume
        {"SoundPlay('chime.wav', '0.25')", 0.25f, false, false, true}, // a numeric string counts
        {"SoundPlay('chime.wav', 1, '0.5')", 0.0f, true, false, true},  // fading in from 0
        {"SoundPlay('chime.wav', 2)", 1.0f, false, false, true}, // only below 1 reaches the controller
        // nil is the default; not a number is reported and plays at the default.
        {"AudioPlay('chime.wav', 'loud')", 1.0f, false, false, false, 1},
        {"AudioPlay('chime.wav', nil, nil)", 1.0f, false, false, false},
        {"AudioPlay('chime.wav', 1, true)", 1.0f, false, false, false, 1},
        {"VoicePlay('chime.wav', nil, true)", 1.0f, false, true, false},
        {"VoicePlay('chime.wav', {})", 1.0f, false, false, false, 1},
        {"AudioPlay('chime.wav', '0.5')", 0.5f, false, false, false},
        {"AudioPlay('chime.wav', 0.5)", 0.5f, false, false, false},
        {"AudioPlay('chime.wav', 1, 0.25)", 0.0f, true, false, false},
        {"VoicePlay('chime.wav')", 1.0f, false, false, false},
        {"VoicePlay('chime.wav', 1, true)", 1.0f, false, true, false},
        {"VoicePlay('chime.wav', 0.5, 1)", 0.5f, false, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.call);
        ClearReports();
        Run(std::string("k = ") + r.call);
        const std::vector<std::string> errors = Lines("ScriptError");
        EXPECT_EQ(errors.size(), size_t(r.reports));
        for (const std::string& e : errors) EXPECT_EQ(e.find("Play: argument "), 5u) << e;
        PlaybackController* k = ControllerOf("k");
        ASSERT_NE(k, nullptr);
        EXPECT_FLOAT_EQ(k->GetContribution(), r.contribution);
        EXPECT_EQ(k->HasFlags(PlaybackController::eFadingIn), r.fading);
        EXPECT_EQ(k->HasFlags(PlaybackController::eVoice), r.voice);
        EXPECT_EQ(k->GetScene(), r.scene ? mRoom : nullptr);
        EXPECT_FALSE(k->HasFlags(PlaybackController::eLooping));
        EXPECT_TRUE(k->HasFlags(PlaybackController::eActive | PlaybackController::eJustStarted));
        EXPECT_EQ(k->GetName(), Symbol("chime.wav"));
        EXPECT_NE(Sound::FindOnController(k), nullptr);
        Run("ControllerKill(k); k = nil");
    }
    // SoundPlay asks for a compressed sample unless told to stream; AudioPlay leaves it.
    SoundData* chime = Handle<SoundData>(ResourceAddress("chime.wav")).GetObject();
    ASSERT_NE(chime, nullptr);
    Run("ControllerKill(SoundPlay('chime.wav', 1, 0, nil, true))");
    EXPECT_TRUE(chime->GetFlags() & SoundData::eStreamRequested);
    Run("ControllerKill(AudioPlay('chime.wav'))");
    EXPECT_TRUE(chime->GetFlags() & SoundData::eStreamRequested);
    Run("ControllerKill(SoundPlay('chime.wav'))");
    EXPECT_TRUE(chime->GetFlags() & SoundData::eSampleRequested);

    // A sound that does not load: nil, nothing started, nothing reported.
    const int32_t controllers = PlaybackController::GetCount();
    for (const char* call : {"SoundPlay('missing.wav')", "AudioPlay('missing.wav')", "VoicePlay('missing')"})
        EXPECT_EQ(Eval(call), "nil") << call;
    EXPECT_EQ(Eval("SoundPlayNoReturn('chime.wav')"), "none");
    EXPECT_EQ(PlaybackController::GetCount(), controllers + 1);
    EXPECT_EQ(Reports("ScriptError"), 0);
}

// A sound that cannot be opened is said once, by its file's name and why, on the path a
// script's play takes (nobody asks IsReady).
TEST_F(SoundScriptsTest, ASoundThatCannotBeOpenedIsReportedOnceByNameAndWhy) {
    std::vector<uint8_t> lying = soundtest::SoundFileWav(4800);
    lying[40] = 0xFF, lying[41] = 0xFF, lying[42] = 0xFF, lying[43] = 0x7F; // a data size past the end
    mFiles->Put("junk.wav", std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd', '!'});
    mFiles->Put("lying.wav", lying);
    ClearReports();
    Run("a = SoundPlay('junk.wav'); b = SoundPlay('lying.wav'); c = SoundPlay('missing.wav')");
    Frames(10);
    Run("a2 = SoundPlay('junk.wav')");
    Frames(10);
    std::vector<std::string> lines;
    ConsoleBase* console = GetEngineConsole();
    for (size_t i = 0; i < console->GetLineCount(); ++i)
        if ((console->GetLine(i).mChannel == "Sound" || console->GetLine(i).mChannel == "ResourceLocation") &&
            console->GetLine(i).mText.find(".wav") != std::string::npos)
            lines.push_back(console->GetLine(i).mText);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"Failed to load resource missing.wav: not found",
                                               "Sound junk.wav: unsupported format", "Sound lying.wav: damaged"}));
}

TEST_F(SoundScriptsTest, TheWaitingFormsResumeAfterTheEndAndReturnAtOnceForAMissingSound) {
    // What a played sound's own instance holds on its controller.
    Run("SoundPlayNoReturn('tick.wav')");
    const int32_t own = PlaybackController::GetFirst() ? [] {
        PlaybackController* last = nullptr;
        for (PlaybackController* c = PlaybackController::GetFirst(); c; c = PlaybackController::GetNext(c)) last = c;
        return last->GetRefCount();
    }() : 0;
    Run("ControllerKill(ControllerFind('tick.wav'))");
    Frames(1);
    const char* waits[] = {"SoundPlayAndWait", "AudioPlayAndWait", "VoicePlayAndWait"};
    for (const char* wait : waits) {
        SCOPED_TRACE(wait);
        Run(std::string("done = false; ThreadStart(function() ") + wait + "('missing.wav'); done = true end)");
        EXPECT_EQ(Global("done"), "true");

        Run(std::string("done = false; ThreadStart(function() ") + wait + "('tick.wav'); done = true end)");
        EXPECT_EQ(Global("done"), "false");
        PlaybackController* k = nullptr;
        for (PlaybackController* c = PlaybackController::GetFirst(); c; c = PlaybackController::GetNext(c))
            if (c->GetName() == Symbol("tick.wav") && !c->HasFlags(PlaybackController::eCompleted)) k = c;
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->GetRefCount(), own + 1) << "beside its sound only the waiting thread holds it";
        Frames(5); // 0.1 s of 0.2
        EXPECT_EQ(Global("done"), "false");
        Frames(15);
        EXPECT_EQ(Global("done"), "true");
    }
}

TEST_F(SoundScriptsTest, TheFunctionsOnAControllersSound) {
    EXPECT_EQ(Eval("SoundGetRawTime(nil)"), "0");
    EXPECT_EQ(Eval("GetVoiceLength('chime.wav')"), "0");
    EXPECT_EQ(Eval("GetVoiceLength()"), "0");

    Run("k = SoundPlay('chime.wav')");
    PlaybackController* k = ControllerOf("k");
    ASSERT_NE(k, nullptr);
    Sound* sound = Sound::FindOnController(k);
    ASSERT_NE(sound, nullptr);
    // No channel yet: the time functions change nothing and answer 0.
    EXPECT_EQ(Eval("SoundGetRawTime(k)"), "0");
    Run("SoundRawAdjustTime(k, 2)");
    Run("SoundRawSetTime(k, 1)");
    EXPECT_FALSE(sound->GetChannel());

    ASSERT_EQ(FramesUntilChannel(k), sound);
    Run("SoundRawSetTime(k, 1.25)");
    EXPECT_EQ(Eval("SoundGetRawTime(k)"), "1.25");
    Run("SoundRawAdjustTime(k, 2)");
    unsigned ms = 0;
    sound->GetChannel().getPosition(&ms, plat::kAudioTimeUnitMs);
    EXPECT_EQ(ms, 3250u);

    Run("SoundSetPitch(k, 1.5)");
    EXPECT_FLOAT_EQ(sound->GetPitchRatio(), 1.5f);
    // A pitched sound is not pulled back to its controller's time.
    Run("SoundRawSetTime(k, 2.5)");
    Frames(2);
    sound->GetChannel().getPosition(&ms, plat::kAudioTimeUnitMs);
    EXPECT_GE(ms, 2500u);
    Run("SoundSetPitch(k, 1)");
    Frames(2);
    sound->GetChannel().getPosition(&ms, plat::kAudioTimeUnitMs);
    EXPECT_LT(ms, 1000u) << "resynchronised to the controller's time";

    // A controller without a sound, and a value of a wrong kind.
    Run("bare = ControllerFind('nothing')");
    EXPECT_EQ(Eval("SoundGetRawTime(bare)"), "0");
    ClearReports();
    EXPECT_EQ(Eval("SoundGetRawTime(5)"), "0");
    Run("SoundSetPitch('x', 2)");
    EXPECT_EQ(Reports("ScriptError"), 2);
    const int32_t refs = k->GetRefCount();
    Run("SoundGetRawTime(k); SoundSetPitch(k, 1); SoundRawSetTime(k, 0); SoundRawAdjustTime(k, 0)");
    EXPECT_EQ(k->GetRefCount(), refs) << "no function keeps a reference";
}

TEST_F(SoundScriptsTest, TheSoundSystemSwitches) {
    Run("SoundSystemCreateBuses('nobody')");
    EXPECT_EQ(Lines("ScriptError"), std::vector<std::string>{"SoundSystemCreateBuses: argument 1: no agent 'nobody'"});
    ClearReports();
    EXPECT_FALSE(SoundSystem::IsAdvancedFeaturesActive());
    Run("SoundSystemActivateAdvancedFeatures()");
    EXPECT_TRUE(SoundSystem::IsAdvancedFeaturesActive());
    SoundSystem::Shutdown();
    ASSERT_TRUE(SoundSystem::Initialize());
    EXPECT_TRUE(SoundSystem::IsAdvancedFeaturesActive()) << "a restart keeps it";
}

TEST_F(SoundScriptsTest, HostileArgumentsRaiseNothing) {
    mRoom->CreateAgent("a", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    mRoom->CreateAgent("b", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    EXPECT_EQ(Eval(scenetest::HostileCallFailures(
                  "'SoundSystemActivateAdvancedFeatures', 'SoundSystemCreateBuses', 'SoundPlay', "
                  "'SoundPlayNoReturn', 'SoundPlayAndWait', 'AudioPlay', 'AudioPlayAndWait', 'VoicePlay', "
                  "'VoicePlayAndWait', 'SoundSetPitch', 'SoundGetRawTime', 'SoundRawSetTime', "
                  "'SoundRawAdjustTime', 'GetVoiceLength'")),
              "");
    Frames(3);
}

} // namespace
