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

// Decay time (s), room level and reverb level (dB) of presets 2 .. 23; every other field,
// and all of preset 1, is the record a new definition converts to.
struct SceneAudioPresetShape {
    float decayTime;
    float roomDb;
    float reverbDb;
};
constexpr SceneAudioPresetShape kPresetShapes[kReverbPresetCount - 2] = {
    {0.25f, -10, -12}, {0.8f, -10, -6}, {1.2f, -10, 0},  {0.6f, -12, -12}, {2.0f, -10, -3}, {3.5f, -10, -6},
    {3.0f, -10, -3},   {2.5f, -10, 0},  {6.0f, -10, -6}, {8.0f, -10, -3},  {0.4f, -12, -20}, {1.2f, -10, -3},
    {2.0f, -10, 0},    {1.0f, -12, -6}, {0.8f, -20, -12}, {1.0f, -20, -20}, {3.0f, -25, -20}, {1.2f, -12, -3},
    {0.5f, -25, -20},  {1.2f, -10, -6}, {3.0f, -10, 3},  {1.0f, -30, 0},
};

struct SceneAudioPresetTable {
    plat::AudioReverbProperties records[kReverbPresetCount];
    SceneAudioPresetTable() {
        // The record's defaults are the Generic values with the reverb off.
        for (int i = 1; i < kReverbPresetCount; ++i) records[i].environment = 0;
        for (int i = 2; i < kReverbPresetCount; ++i) {
            const SceneAudioPresetShape& shape = kPresetShapes[i - 2];
            records[i].decayTime = shape.decayTime;
            records[i].room = static_cast<int>(shape.roomDb * 100.0f);
            records[i].reverb = static_cast<int>(shape.reverbDb * 100.0f);
        }
    }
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

const plat::AudioReverbProperties* GetReverbPresetProperties(int32_t index) {
    static const SceneAudioPresetTable table;
    return index >= 0 && index < kReverbPresetCount ? &table.records[index] : nullptr;
}

void ResetForTest() {
    for (int i = 0; i < kSettingCount; ++i) gValues[i] = kInitial[i];
    gReverbPreset = 0;
}

} // namespace SceneAudioSettings
