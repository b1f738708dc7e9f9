#pragma once
// The program's audio service: the lifecycle's sound steps run the sound system, and the
// sound system reads the preferences and the frame's game-time step through this host.
// The buses are built at the end of start-up and torn down with the sound system.
#include "app/EngineSubsystems.h"
#include "audio/SoundSystem.h"

struct EngineAudio final : AudioService, SoundSystemHost {
    // Installs itself as the sound system's host, then starts the sound system.
    void Initialize() override;
    // The bus tree (from "master.audiobus", else the default tree).
    void InitializeBuses() override;
    void Update() override;
    void Shutdown() override;
    // Pauses every sound's channel and mutes the master group while paused.
    void SetPaused(bool paused) override;

    // "Volume ..." and "Audio Mix ..." from EnginePreferences::GetValues (1 without one).
    float GetPreference(const char* key) override;
    // FrameTimer's game-time step.
    float GetFrameStep() override;
    // FrameTimer's time scale.
    float GetTimeScale() override;
    // FrameTimer's fixed step is set (headless and frame-limited runs).
    bool HasFixedFrameStep() override;
    // "Lang Respect Volume Contribution" from EnginePreferences::GetValues.
    bool GetBoolPreference(const char* key) override;
};
