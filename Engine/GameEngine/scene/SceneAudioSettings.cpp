#include "scene/SceneAudioSettings.h"

#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Scene.h"

namespace SceneAudioSettings {
namespace {

constexpr float kInitial[kSettingCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
float gValues[kSettingCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
int32_t gReverbPreset = 0;

const char* const kPresetNames[kReverbPresetCount] = {
    "Off",      "Generic",    "Padded Cell",      "Room",    "Bathroom",       "Living Room",
    "Stone Room", "Auditorium", "Concert Hall",   "Cave",    "Arena",          "Hangar",
    "Carpeted Hallway", "Hallway", "Stone Corridor", "Alley", "Forest",        "City",
    "Mountains", "Quarry",    "Plain",            "Parking Lot", "Sewer Pipe", "Underwater",
};

// The setting, first re-read from its key in the first visible scene's scene agent.
float Refreshed(Setting setting, const char* key) {
    Scene* scene = Scene::GetFirstVisible();
    Agent* agent = scene ? scene->GetSceneAgent() : nullptr;
    if (agent) {
        Handle<PropertySet> handle;
        float value = 0.0f;
        if (PropertySet* props = agent->GetProperties(handle).GetObject())
            if (props->GetKeyValue(Symbol(key), value, true)) Set(setting, value);
    }
    return gValues[setting];
}

} // namespace

void Set(Setting setting, float value) {
    if (setting >= 0 && setting < kSettingCount && value >= 0.0f) gValues[setting] = value;
}

float Get(Setting setting) { return setting >= 0 && setting < kSettingCount ? gValues[setting] : 0.0f; }

void SetReverbPreset(int32_t index) {
    if (index >= 0) gReverbPreset = index;
}

int32_t GetReverbPreset() { return gReverbPreset; }

float GetVoiceVolume() { return Refreshed(eVoice, "Scene Audio: Voice"); }
float GetSFXVolume() { return Refreshed(eSFX, "Scene Audio: SFX"); }
float GetMusicVolume() { return Refreshed(eMusic, "Scene Audio: Music"); }
float GetAmbientVolume() { return Refreshed(eAmbient, "Scene Audio: Ambient"); }

const char* GetReverbPresetName(int32_t index) {
    return index >= 0 && index < kReverbPresetCount ? kPresetNames[index] : nullptr;
}

void ResetForTest() {
    for (int i = 0; i < kSettingCount; ++i) gValues[i] = kInitial[i];
    gReverbPreset = 0;
}

} // namespace SceneAudioSettings
