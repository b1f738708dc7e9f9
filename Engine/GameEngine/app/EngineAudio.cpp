#include "app/EngineAudio.h"

#include <cstring>

#include "app/EnginePreferences.h"
#include "app/FrameTimer.h"
#include "audio/Sound.h"
#include "audio/SoundBusSystem.h"

void EngineAudio::Initialize() {
    SoundSystem::SetHost(this);
    SoundSystem::Initialize();
}

void EngineAudio::InitializeBuses() { SoundBusSystem::Initialize(); }

void EngineAudio::Update() { SoundSystem::Update(); }

void EngineAudio::Shutdown() {
    SoundSystem::Shutdown();
    SoundSystem::SetHost(nullptr);
}

void EngineAudio::SetPaused(bool paused) {
    Sound::SetAllPaused(paused);
    SoundSystem::SetMute(paused);
}

float EngineAudio::GetTimeScale() { return FrameTimer::GetTimeScale(); }

bool EngineAudio::GetBoolPreference(const char* key) {
    auto* prefs = dynamic_cast<EnginePreferences*>(EngineSubsystems::Get().preferences);
    if (!prefs || !key) return false;
    if (std::strcmp(key, "Lang Respect Volume Contribution") == 0)
        return prefs->GetValues().langRespectVolumeContribution;
    return false;
}

float EngineAudio::GetPreference(const char* key) {
    auto* prefs = dynamic_cast<EnginePreferences*>(EngineSubsystems::Get().preferences);
    if (!prefs || !key) return 1.0f;
    const PreferenceValues& v = prefs->GetValues();
    struct Entry {
        const char* key;
        float PreferenceValues::* value;
    };
    static constexpr Entry kEngineAudioKeys[] = {
        {"Volume Master", &PreferenceValues::volumeMaster},   {"Volume Voice", &PreferenceValues::volumeVoice},
        {"Volume Sound", &PreferenceValues::volumeSound},     {"Volume Music", &PreferenceValues::volumeMusic},
        {"Volume Ambient", &PreferenceValues::volumeAmbient}, {"Audio Mix Master", &PreferenceValues::mixMaster},
        {"Audio Mix Voice", &PreferenceValues::mixVoice},     {"Audio Mix Sound", &PreferenceValues::mixSound},
        {"Audio Mix Music", &PreferenceValues::mixMusic},     {"Audio Mix Ambient", &PreferenceValues::mixAmbient},
    };
    for (const Entry& e : kEngineAudioKeys)
        if (std::strcmp(e.key, key) == 0) return v.*(e.value);
    return 1.0f;
}

float EngineAudio::GetFrameStep() { return FrameTimer::GetFrameTime(); }

bool EngineAudio::HasFixedFrameStep() { return FrameTimer::GetFixedFrameTime() > 0.0f; }
