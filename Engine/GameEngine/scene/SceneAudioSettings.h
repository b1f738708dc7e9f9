#pragma once
// The process-wide audio settings that scene keys set: each starts at its initial value and
// keeps the last value any scene gave it (a negative value is ignored), so they outlive
// scenes. The four volume queries first re-read their key from the scene agent of the first
// visible scene. The 24 reverb presets are named here; their values come with the sound
// system. Main thread only.
#include <cstdint>

#include "Platform/Audio/AudioTypes.h"

namespace SceneAudioSettings {

enum Setting : int {
    eMaster,
    eVoice,
    eSFX,
    eMusic,
    eAmbient,
    eReverbScale,
    kSettingCount
};

constexpr int32_t kReverbPresetCount = 24;

// Stores value when it is 0 or more.
void Set(Setting setting, float value);
float Get(Setting setting);
void SetReverbPreset(int32_t index);
int32_t GetReverbPreset();

// The volume queries: the key of the first visible scene's scene agent (when there is
// one), then the setting.
float GetVoiceVolume();
float GetSFXVolume();
float GetMusicVolume();
float GetAmbientVolume();

// "Off" .. "Underwater"; null outside 0 .. 23.
const char* GetReverbPresetName(int32_t index);
// The library reverb record of a preset (docs/scene-data-types.md); null outside 0 .. 23.
const plat::AudioReverbProperties* GetReverbPresetProperties(int32_t index);

// Back to the initial values (tests only).
void ResetForTest();

} // namespace SceneAudioSettings
