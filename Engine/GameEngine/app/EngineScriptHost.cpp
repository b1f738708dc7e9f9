#include "app/EngineScriptHost.h"

#include "app/Application.h"
#include "app/Cursor.h"
#include "app/EngineSubsystems.h"
#include "app/FrameTimer.h"
#include "app/GameEngine.h"
#include "app/GameWindow.h"
#include "app/InputMapper.h"
#include "app/Platform.h"
#include "online/SessionLog.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "text/Subtitle.h"

bool EngineScriptHost::GetPreferenceString(const Symbol& key, String& value) {
    PropertySet* prefs = GameEngine::GetPreferences();
    return prefs && prefs->GetKeyValue(key, value, true);
}

PropertySet* EngineScriptHost::GetPreferences() { return GameEngine::GetPreferences(); }

bool EngineScriptHost::SavePrefs() { return EngineSubsystems::Get().preferences->SavePrefs(); }

float EngineScriptHost::GetFrameTime() { return FrameTimer::GetFrameTime(); }
float EngineScriptHost::GetTimeScale() { return FrameTimer::GetTimeScale(); }
double EngineScriptHost::GetTotalGameTime() { return FrameTimer::GetTotalGameTimeD(); }

uint32_t EngineScriptHost::GetResetFlags() { return GameEngine::GetResetCode(); }

void EngineScriptHost::SetResetBits(uint32_t bits, bool exclusive) {
    GameEngine::SetResetKind(bits & kResetCodeMask, exclusive);
}

// A negative index turns into a large unsigned one, which the lifecycle ignores.
void EngineScriptHost::SetResetUserBit(int32_t index, bool on) {
    GameEngine::SetResetUserBit(static_cast<uint32_t>(index), on);
}

bool EngineScriptHost::GetResetUserBit(int32_t index) {
    return GameEngine::GetResetUserBit(static_cast<uint32_t>(index));
}

void EngineScriptHost::RequestRestart() { GameEngine::RequestRestart(); }

void EngineScriptHost::RequestQuit(int exitCode) { Application::PostGameQuit(exitCode); }

void EngineScriptHost::ResetHardware() {
    if (Platform* platform = Platform::Get())
        platform->ResetHardware();
}

void EngineScriptHost::SetDoPostUpdateScriptCall(bool on) { GameEngine::SetPostUpdateCallEnabled(on); }

void EngineScriptHost::FlushCache() {
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance())
        cache->Flush();
}

bool EngineScriptHost::IsWindowed() { return GameWindow::IsWindowed(); }

void EngineScriptHost::ToggleWindowed(bool storePreference) { GameWindow::ToggleWindowed(storePreference); }

void EngineScriptHost::RestoreWindowPosition() { GameWindow::ApplyWindowPosition(); }

void EngineScriptHost::BeforeScriptRestart() {
    // The session log's pages go up before the scripts that allowed it are gone.
    SessionLog::Process(false);
    // Scripts reload from the frame's script step, never inside a render.
    WindowService& window = *EngineSubsystems::Get().window;
    if (window.Exists()) {
        GameWindow::SetViewportToRenderArea();
        GameWindow::ClearColorAndDepth();
        window.Present();
        window.ResetDeviceIfNeeded();
    }
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!cache)
        return;
    cache->NotifyLoadActivity(false);
    cache->TrimHeapTo(cache->GetHeapBudget() / 2, 0, nullptr);
    cache->TrimSecondaryTo(cache->GetSecondaryBudget() / 2);
}

void EngineScriptHost::ResetInputMappers() { EngineSubsystems::Get().script->ResetInputMappers(); }

void EngineScriptHost::ReleaseScriptInputHandlers() {
    InputMapper::ReleaseAllHandlers();
    Cursor::ClearRolloverCallbacks();
}

void EngineScriptHost::ReleaseSubtitles() { Subtitle::ReleaseForScriptShutdown(); }
