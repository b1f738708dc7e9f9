#pragma once
// The program's audio service: the lifecycle's sound steps run the sound system, and the
// sound system reads the preferences and the frame's game-time step through this host.
// The buses' start-up stays empty until the bus system joins.
#include "app/EngineSubsystems.h"
#include "audio/SoundSystem.h"

struct EngineAudio final : AudioService, SoundSystemHost {
    // Installs itself as the sound system's host, then starts the sound system.
    void Initialize() override;
    void Update() override;
    void Shutdown() override;
    // Mutes the master group while paused.
    void SetPaused(bool paused) override;

    // "Volume ..." and "Audio Mix ..." from EnginePreferences::GetValues (1 without one).
    float GetPreference(const char* key) override;
    // FrameTimer's game-time step.
    float GetFrameStep() override;
};
