#pragma once
// The running engine as the script manager sees it: the reset code, restart and quit, the
// preferences, the frame timer, the game window's display mode and the object cache.
// Installed by EngineScripts for the program's life. Main thread only.
#include "script/ScriptEngineHost.h"

class EngineScriptHost final : public ScriptEngineHost {
public:
    // A String key of the preferences (through their parents); false without preferences.
    bool GetPreferenceString(const Symbol& key, String& value) override;
    PropertySet* GetPreferences() override;
    // Queues the write of "prefs.prop"; false when nothing was queued.
    bool SavePrefs() override;
    // The frame timer's game time of this frame.
    float GetFrameTime() override;
    // The frame timer's global time scale and total game time.
    float GetTimeScale() override;
    double GetTotalGameTime() override;

    // The lifecycle's reset code; exclusive replaces its kind bits.
    uint32_t GetResetFlags() override;
    void SetResetBits(uint32_t bits, bool exclusive) override;
    void SetResetUserBit(int32_t index, bool on) override;
    bool GetResetUserBit(int32_t index) override;
    void RequestRestart() override;
    // Posted like the system's quit message: the frame ends, shutdown runs in full and the
    // run ends with exitCode.
    void RequestQuit(int exitCode) override;
    // The platform's hardware reset.
    void ResetHardware() override;

    void SetDoPostUpdateScriptCall(bool on) override;
    // Stored only: nothing in the engine reads them.
    void SetPermitsManualSaves(bool on) override { mPermitsManualSaves = on; }
    void SetSystemInterruptionEnabled(bool on) override { mSystemInterruption = on; }
    void SetProjectID(int32_t id) override { mProjectID = id; }
    bool PermitsManualSaves() const { return mPermitsManualSaves; }
    bool IsSystemInterruptionEnabled() const { return mSystemInterruption; }
    int32_t GetProjectID() override { return mProjectID; }

    // Unloads what the object cache can; nothing without a cache.
    void FlushCache() override;

    // The game window's display mode (kept without a window).
    bool IsWindowed() override;
    void ToggleWindowed(bool storePreference) override;
    void RestoreWindowPosition() override;
    // InputMapper::ReleaseAllHandlers and Cursor::ClearRolloverCallbacks.
    void ReleaseScriptInputHandlers() override;
    // Subtitle::ReleaseForScriptShutdown.
    void ReleaseSubtitles() override;

    // An empty frame on screen (render area cleared, presented, the device reset when it
    // asks), then the object cache's load notice and both of its memory pools trimmed to
    // half their budgets, so the next script loads into free memory.
    void BeforeScriptRestart() override;
    void ResetInputMappers() override;

private:
    bool mPermitsManualSaves = true;
    bool mSystemInterruption = true;
    int32_t mProjectID = 0;
};
