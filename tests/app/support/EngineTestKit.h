#pragma once
// Recording stand-ins for the engine's subsystems and a fixture that installs them, drives
// the frame timer by a test clock and puts the engine back afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/EngineSubsystems.h"
#include "app/FrameTimer.h"
#include "app/GameEngine.h"
#include "platform/support/ScratchFolder.h"

namespace enginetest {

inline uint32_t gClockMs = 0;
inline uint32_t gStepMs = 16;
// Every read advances the clock, so every frame has game time unless gStepMs is 0.
inline uint32_t TestClock() { return gClockMs += gStepMs; }

struct RecordingWindow : WindowService {
    std::vector<bool> windowedCalls;
    int presents = 0, lostFrames = 0, destroys = 0, deletes = 0, creates = 0, shows = 0;
    bool deviceResetRequested = false;
    bool active = true;
    std::vector<int> waits;
    bool IsActive() override { return active && Exists(); }
    bool IsApplicationActive() override { return active && Exists(); }
    void WaitMessage(int timeoutMs) override { waits.push_back(timeoutMs); }
    void CreateWindowAndDevice() override {
        ++creates;
        WindowService::CreateWindowAndDevice();
    }
    void Show() override {
        ++shows;
        WindowService::Show();
    }
    void DestroyWindow() override {
        ++destroys;
        WindowService::DestroyWindow();
    }
    void DeleteWindow() override {
        ++deletes;
        WindowService::DeleteWindow();
    }
    void SetWindowed(bool windowed) override { windowedCalls.push_back(windowed); }
    bool IsDeviceResetRequested() override { return deviceResetRequested; }
    void CountLostFrame() override { ++lostFrames; }
    void Present() override { ++presents; }
};

struct RecordingScript : ScriptService {
    std::vector<std::string> pendingNames;
    std::vector<bool> pendingLoaded;
    std::vector<std::string> scriptsRun;
    std::vector<std::string> calls;
    bool definesPostUpdate = false;
    bool commandLineDuringInit = false;
    int updates = 0;
    std::function<void()> onUpdate;
    void SetPendingScriptName(const char* name, bool loaded) override {
        pendingNames.emplace_back(name);
        pendingLoaded.push_back(loaded);
    }
    void RunScript(const char* name) override {
        scriptsRun.emplace_back(name);
        commandLineDuringInit = GameEngine::HasCommandLine();
    }
    void Update(float) override {
        ++updates;
        if (onUpdate)
            onUpdate();
    }
    bool FunctionExists(const char* name) override {
        return definesPostUpdate && std::string(name) == "EnginePostUpdate";
    }
    void CallFunction(const char* name) override { calls.emplace_back(name); }
};

struct RecordingOnline : OnlineServices {
    std::vector<int64_t> engineShutdowns;
    void LogEngineShutdown(int64_t seconds) override { engineShutdowns.push_back(seconds); }
};

struct PresentCache : ObjectCacheService {
    bool Exists() override { return true; }
};

struct RecordingPrefs : PreferencesService {
    bool loaded = true;
    bool windowed = false;
    bool IsLoaded() override { return loaded; }
    bool GetWindowed() override { return windowed; }
};

// The engine in a scratch home (XDG folders) with an empty game folder as the working
// folder.
class EngineFixture : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        char* previous = ::getcwd(nullptr, 0);
        mPreviousFolder = previous ? previous : "";
        std::free(previous);
        std::filesystem::create_directory(Path("game"));
        ASSERT_EQ(::chdir(Path("game").c_str()), 0);
        EngineSubsystems::RestoreDefaults();
        GameEngine::ResetForTest();
        Application::ResetForTest();
        FrameTimer::ResetForTest();
        gClockMs = 1000;
        gStepMs = 16;
        FrameTimer::SetClock(TestClock);
        EngineSubsystems& sys = EngineSubsystems::Get();
        sys.window = &window;
        sys.script = &script;
        sys.online = &online;
        sys.objectCache = &cache;
        sys.preferences = &prefs;
    }
    void TearDown() override {
        GameEngine::ResetForTest();
        Application::ResetForTest();
        EngineSubsystems::RestoreDefaults();
        FrameTimer::SetClock(nullptr);
        FrameTimer::ResetForTest();
        if (!mPreviousFolder.empty()) {
            EXPECT_EQ(::chdir(mPreviousFolder.c_str()), 0);
        }
        ScratchFolder::TearDown();
    }

    std::string mPreviousFolder;

    RecordingWindow window;
    RecordingScript script;
    RecordingOnline online;
    PresentCache cache;
    RecordingPrefs prefs;
    std::vector<std::string> trace;
};

} // namespace enginetest
