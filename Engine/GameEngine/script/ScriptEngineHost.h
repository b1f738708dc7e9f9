#pragma once
// What the script manager and the engine-control script functions need from the running
// engine (reset flags, restart and quit, preferences, the frame's game-time step, the
// display mode). The engine lifecycle plugs its own implementation in with
// SetScriptEngineHost; until then, and in tests, ScriptEngineHostStandIn answers.
// Main thread only.
#include <cstdint>

#include "core/String.h"
#include "core/Symbol.h"

class PropertySet;

class ScriptEngineHost {
public:
    // Reset-flags bits: the reset code lives in 0x10, 0x20 and 0x40; user bit i is 8 + i.
    static constexpr uint32_t kResetCodeMask = 0x70;
    static constexpr uint32_t kResetColdStart = 0x10;
    static constexpr uint32_t kResetRequested = 0x20;

    virtual ~ScriptEngineHost() = default;

    // The preference value of key as text; false when the preferences or the key are
    // missing or the value is not a String.
    virtual bool GetPreferenceString(const Symbol& key, String& value) = 0;
    // The preferences set; null when there is none yet.
    virtual PropertySet* GetPreferences() { return nullptr; }
    // Writes the preferences back to their file; false when nothing was written.
    virtual bool SavePrefs() { return false; }
    // Game time of the current frame in seconds (what timed script sleeps count down).
    virtual float GetFrameTime() = 0;
    // The global time scale (SetTimeScale); the frame's game step already carries it once.
    virtual float GetTimeScale() { return 1.0f; }
    // Game time since start in seconds.
    virtual double GetTotalGameTime() { return 0.0; }

    // The program-wide reset-flags word; restarts keep it.
    virtual uint32_t GetResetFlags() = 0;
    // exclusive: the reset-code bits become exactly bits; else bits are added.
    virtual void SetResetBits(uint32_t bits, bool exclusive) = 0;
    // Sets or clears user bit index (0 to 7); any other index changes nothing.
    virtual void SetResetUserBit(int32_t index, bool on) = 0;
    virtual bool GetResetUserBit(int32_t index) = 0;
    // The engine finishes the frame, shuts down and initialises again.
    virtual void RequestRestart() = 0;
    // The frame loop ends after this frame and the engine shuts down in full
    // (preferences and saves included); the program exits with exitCode.
    virtual void RequestQuit(int exitCode) = 0;
    // Base platforms do nothing; one that can reset its hardware restarts the engine.
    virtual void ResetHardware() {}

    // While on, the frame loop calls the global script function "EnginePostUpdate".
    virtual void SetDoPostUpdateScriptCall(bool on) = 0;
    virtual void SetPermitsManualSaves(bool on) = 0;
    virtual void SetSystemInterruptionEnabled(bool on) = 0;
    virtual void SetProjectID(int32_t id) = 0;
    // The id ProjectSetID stored last; 0 before any.
    virtual int32_t GetProjectID() = 0;

    // The object cache's flush; nothing while there is no cache.
    virtual void FlushCache() {}

    virtual bool IsWindowed() = 0;
    // Switches between window and full screen; the new mode is stored in the
    // preference "Windowed" when storePreference.
    virtual void ToggleWindowed(bool storePreference) = 0;
    // Puts the window back at the preference "Game Window Position".
    virtual void RestoreWindowPosition() {}

    // Runs before a pending script restarts the state: the empty frame on screen, the
    // object cache's load notice and cache trim, a new event-log recording.
    virtual void BeforeScriptRestart() {}

    // The input mappers forget their script handlers (after the resource assembly).
    virtual void ResetInputMappers() {}
    // Every state teardown (restart and shutdown alike): the input mappers drop their
    // handler references and the cursors the names scripts set on them, so nothing points
    // into a state that is about to close.
    virtual void ReleaseScriptInputHandlers() {}
    // The shutdown's subtitle step, while the state is still open: every subtitle detaches
    // (audible lines announce their end once more), then the subtitle callbacks go.
    virtual void ReleaseSubtitles() {}
};

// A host that only records: preferences from a table, a settable frame time, the flags
// word, and counts of the requests it received.
class ScriptEngineHostStandIn : public ScriptEngineHost {
public:
    bool GetPreferenceString(const Symbol& key, String& value) override;
    PropertySet* GetPreferences() override { return mpPreferences; }
    bool SavePrefs() override {
        ++mPrefsSaves;
        return mbSavePrefsResult;
    }
    float GetFrameTime() override { return mFrameTime; }
    float GetTimeScale() override { return mTimeScale; }
    double GetTotalGameTime() override { return mTotalGameTime; }
    uint32_t GetResetFlags() override { return mResetFlags; }
    void SetResetBits(uint32_t bits, bool exclusive) override;
    void SetResetUserBit(int32_t index, bool on) override;
    bool GetResetUserBit(int32_t index) override;
    void RequestRestart() override { ++mRestartRequests; }
    void RequestQuit(int exitCode) override;
    void SetDoPostUpdateScriptCall(bool on) override { mPostUpdateCall = on; }
    void SetPermitsManualSaves(bool on) override { mPermitsManualSaves = on; }
    void SetSystemInterruptionEnabled(bool on) override { mSystemInterruption = on; }
    void SetProjectID(int32_t id) override { mProjectID = id; }
    int32_t GetProjectID() override { return mProjectID; }
    void FlushCache() override { ++mCacheFlushes; }
    void ResetInputMappers() override { ++mInputMapperResets; }
    bool IsWindowed() override { return mWindowed; }
    void ToggleWindowed(bool storePreference) override;
    void RestoreWindowPosition() override { ++mWindowRestores; }
    void BeforeScriptRestart() override { ++mScriptRestarts; }
    void ReleaseScriptInputHandlers() override { ++mInputHandlerReleases; }
    void ReleaseSubtitles() override { ++mSubtitleReleases; }

    void SetPreference(const Symbol& key, const String& value);

    PropertySet* mpPreferences = nullptr; // not owned
    int mPrefsSaves = 0;
    bool mbSavePrefsResult = true;
    float mFrameTime = 0.0f;
    float mTimeScale = 1.0f;
    double mTotalGameTime = 0.0;
    uint32_t mResetFlags = kResetColdStart;
    int mRestartRequests = 0;
    bool mQuitRequested = false;
    int mExitCode = -1;
    bool mPostUpdateCall = false;
    bool mPermitsManualSaves = true;
    bool mSystemInterruption = true;
    int32_t mProjectID = 0;
    int mCacheFlushes = 0;
    int mInputMapperResets = 0;
    bool mWindowed = true;
    bool mWindowedPreference = true;
    int mWindowRestores = 0;
    int mScriptRestarts = 0;
    int mInputHandlerReleases = 0;
    int mSubtitleReleases = 0;

private:
    struct Preference {
        Symbol mKey;
        String mValue;
    };
    static constexpr int kMaxPreferences = 8;
    Preference mPreferences[kMaxPreferences];
    int mPreferenceCount = 0;
};

// The host in use: the one set last, else a process-wide stand-in.
ScriptEngineHost& GetScriptEngineHost();
// Null goes back to the process-wide stand-in. The host must outlive its use.
void SetScriptEngineHost(ScriptEngineHost* host);
