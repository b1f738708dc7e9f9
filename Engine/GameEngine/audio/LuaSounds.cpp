#include "audio/LuaSounds.h"

#include <iterator>
#include <string>

extern "C" {
#include <lua.h>
}

#include "anim/LuaControllers.h"
#include "anim/PlaybackController.h"
#include "audio/Sound.h"
#include "audio/SoundBusSystem.h"
#include "audio/SoundData.h"
#include "audio/SoundSystem.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/SceneScriptServices.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptReport.h"
#include "script/ScriptThread.h"
#include "script/ScriptValues.h"

namespace {

using SoundPC = PlaybackController;

// A volume or time argument that Lua's number test accepts (a number or a numeric string).
bool SoundArgNumber(lua_State* L, int index, int count, float& out) {
    if (count < index || !lua_isnumber(L, index)) return false;
    out = ScriptNumberToFloat(lua_tonumber(L, index));
    return true;
}

// A volume or time argument of AudioPlay and VoicePlay: nil or missing is the default; a
// value that is no number is reported and reads the default too.
float SoundArgNumberOrDefault(lua_State* L, int index, float fallback) {
    if (lua_isnoneornil(L, index)) return fallback;
    if (!lua_isnumber(L, index)) {
        ReportScriptArgument(L, index, "expected a number, got " + ScriptDescribeArgument(L, index));
        return fallback;
    }
    return ScriptNumberToFloat(lua_tonumber(L, index));
}

// SoundPlay's start: the stack is emptied; no controller when the sound does not load.
Ptr<SoundPC> SoundStart(lua_State* L) {
    lua_checkstack(L, 2);
    const int count = lua_gettop(L);
    const Handle<SoundData> sound = ScriptArgToHandle<SoundData>(L, 1);
    float volume = 1.0f, fadeIn = 0.0f;
    SoundArgNumber(L, 2, count, volume);
    SoundArgNumber(L, 3, count, fadeIn);
    Scene* scene = count >= 4 ? ScriptArgToScene(L, 4) : nullptr;
    const bool stream = count >= 5 && lua_toboolean(L, 5);
    lua_settop(L, 0);
    SoundData* data = sound.GetObject();
    if (!data) return Ptr<SoundPC>();
    if (!scene) scene = Scene::GetFirstVisible();
    data->SetStreamMode(stream);
    SoundPlayParams params;
    params.mContribution = volume;
    params.mFadeInTime = fadeIn;
    params.mpScene = scene;
    return Sound::Play(sound, params).mpController;
}

// AudioPlay's and VoicePlay's start: volume 1 and fade-in 0 unless given as numbers.
Ptr<SoundPC> SoundStartPlain(lua_State* L, bool voiceFunction) {
    lua_checkstack(L, 2);
    const int count = lua_gettop(L);
    const Handle<SoundData> sound = ScriptArgToHandle<SoundData>(L, 1);
    const float volume = SoundArgNumberOrDefault(L, 2, 1.0f);
    float fadeIn = 0.0f;
    bool voice = false;
    if (voiceFunction) voice = count >= 3 && lua_toboolean(L, 3);
    else fadeIn = SoundArgNumberOrDefault(L, 3, 0.0f);
    lua_settop(L, 0);
    if (!sound.GetObject()) return Ptr<SoundPC>();
    SoundPlayParams params;
    params.mContribution = volume;
    params.mFadeInTime = fadeIn;
    params.mControllerFlags = voice ? uint32_t(SoundPC::eVoice) : 0u;
    return Sound::Play(sound, params).mpController;
}

// The waiting forms: the calling thread sleeps until the controller ends.
template <Ptr<SoundPC> (*Start)(lua_State*)> int SoundWaiting(lua_State* L, const char* function) {
    ScriptObject* thread = ScriptThreadForWait(L, function);
    {
        Ptr<SoundPC> k = Start(L);
        if (!k || !thread) return 0;
        ScriptThreadWaitForController(thread, k.get());
    }
    // Nothing with a destructor is left on this frame when it yields.
    return ScriptYield(L);
}

Ptr<SoundPC> SoundStartAudio(lua_State* L) { return SoundStartPlain(L, false); }
Ptr<SoundPC> SoundStartVoice(lua_State* L) { return SoundStartPlain(L, true); }

int luaSoundPlay(lua_State* L) {
    Ptr<SoundPC> k = SoundStart(L);
    return ScriptPushPlaybackController(L, k.get());
}

int luaSoundPlayNoReturn(lua_State* L) {
    SoundStart(L);
    return 0;
}

int luaSoundPlayAndWait(lua_State* L) { return SoundWaiting<&SoundStart>(L, "SoundPlayAndWait"); }

int luaAudioPlay(lua_State* L) {
    Ptr<SoundPC> k = SoundStartAudio(L);
    return ScriptPushPlaybackController(L, k.get());
}

int luaAudioPlayAndWait(lua_State* L) { return SoundWaiting<&SoundStartAudio>(L, "AudioPlayAndWait"); }

int luaVoicePlay(lua_State* L) {
    Ptr<SoundPC> k = SoundStartVoice(L);
    return ScriptPushPlaybackController(L, k.get());
}

int luaVoicePlayAndWait(lua_State* L) { return SoundWaiting<&SoundStartVoice>(L, "VoicePlayAndWait"); }

// The first sound of the controller argument, or null; the controller is held in k.
Sound* SoundOfArgument(lua_State* L, const char* function, Ptr<SoundPC>& k) {
    lua_checkstack(L, 2);
    k = ScriptArgToController(L, function);
    return k ? Sound::FindOnController(k.get()) : nullptr;
}

int luaSoundSetPitch(lua_State* L) {
    Ptr<SoundPC> k;
    Sound* sound = SoundOfArgument(L, "SoundSetPitch", k);
    const float pitch = ScriptArgToFloat(L, 2);
    lua_settop(L, 0);
    if (sound) sound->SetPitchRatio(pitch);
    return 0;
}

int luaSoundGetRawTime(lua_State* L) {
    Ptr<SoundPC> k;
    Sound* sound = SoundOfArgument(L, "SoundGetRawTime", k);
    lua_settop(L, 0);
    ScriptPushNumber(L, sound ? sound->GetChannelTime() : 0.0f);
    return 1;
}

int luaSoundRawSetTime(lua_State* L) {
    Ptr<SoundPC> k;
    Sound* sound = SoundOfArgument(L, "SoundRawSetTime", k);
    const float seconds = ScriptArgToFloat(L, 2);
    lua_settop(L, 0);
    if (sound) sound->SetChannelTime(seconds);
    return 0;
}

int luaSoundRawAdjustTime(lua_State* L) {
    Ptr<SoundPC> k;
    Sound* sound = SoundOfArgument(L, "SoundRawAdjustTime", k);
    const float delta = ScriptArgToFloat(L, 2);
    lua_settop(L, 0);
    if (sound) sound->SetChannelTime(sound->GetChannelTime() + delta);
    return 0;
}

int luaGetVoiceLength(lua_State* L) {
    lua_checkstack(L, 2);
    lua_settop(L, 0);
    ScriptPushNumber(L, 0.0f);
    return 1;
}

int luaSoundSystemActivateAdvancedFeatures(lua_State* L) {
    lua_checkstack(L, 2);
    lua_settop(L, 0);
    SoundSystem::ActivateAdvancedFeatures();
    return 0;
}

int luaSoundSystemCreateBuses(lua_State* L) {
    lua_checkstack(L, 2);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    if (agent) SoundBusSystem::CreateBusParameters(agent.get());
    return 0;
}

const ScriptFunctionEntry kSoundSystemFunctions[] = {
    {"SoundSystemActivateAdvancedFeatures", &luaSoundSystemActivateAdvancedFeatures},
    {"SoundSystemCreateBuses", &luaSoundSystemCreateBuses},
};

const ScriptFunctionEntry kSoundFunctions[] = {
    {"SoundPlay", &luaSoundPlay},
    {"SoundPlayNoReturn", &luaSoundPlayNoReturn},
    {"SoundPlayAndWait", &luaSoundPlayAndWait},
    {"SoundSetPitch", &luaSoundSetPitch},
    {"SoundGetRawTime", &luaSoundGetRawTime},
    {"SoundRawSetTime", &luaSoundRawSetTime},
    {"SoundRawAdjustTime", &luaSoundRawAdjustTime},
};

const ScriptFunctionEntry kAudioVoiceFunctions[] = {
    {"AudioPlay", &luaAudioPlay},
    {"AudioPlayAndWait", &luaAudioPlayAndWait},
    {"VoicePlay", &luaVoicePlay},
    {"VoicePlayAndWait", &luaVoicePlayAndWait},
    {"GetVoiceLength", &luaGetVoiceLength},
};

} // namespace

void AddSoundScriptFunctions() {
    AddScriptFunctions(kFamilySoundSystem, kSoundSystemFunctions, std::size(kSoundSystemFunctions));
    AddScriptFunctions(kFamilySounds, kSoundFunctions, std::size(kSoundFunctions));
    AddScriptFunctions(kFamilyAudioVoice, kAudioVoiceFunctions, std::size(kAudioVoiceFunctions));
}
