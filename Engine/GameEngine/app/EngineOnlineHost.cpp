#include "app/EngineOnlineHost.h"

#include "app/GameEngine.h"
#include "app/FrameTimer.h"
#include "app/Platform.h"
#include "resource/PropertySet.h"

namespace {

String EngineOnlinePreference(const char* key) {
    String value;
    PropertySet* prefs = GameEngine::GetPreferences();
    if (!prefs || !prefs->GetKeyValue(Symbol(key), value, true))
        return String();
    return value;
}

} // namespace

String EngineOnlineHost::GetPlatformName() {
    Platform* platform = Platform::Get();
    return platform ? platform->GetPlatformName() : String();
}

String EngineOnlineHost::GetApplicationVersion() {
    Platform* platform = Platform::Get();
    return platform ? platform->GetApplicationVersion() : String();
}

String EngineOnlineHost::GetMachineId() {
    Platform* platform = Platform::Get();
    return platform ? platform->GetMachineID() : String();
}

String EngineOnlineHost::GetUserId() {
    Platform* platform = Platform::Get();
    return platform ? platform->GetUserID() : String();
}

String EngineOnlineHost::GetProjectName() {
    return EngineOnlinePreference("Project Name");
}

String EngineOnlineHost::GetExtraCaFile() {
    return EngineOnlinePreference("Http Extra CA File");
}

String EngineOnlineHost::GetResourceURL() {
    return EngineOnlinePreference("Quillmark Resource URL");
}

String EngineOnlineHost::GetSyncURL() {
    return EngineOnlinePreference("Quillmark Sync URL");
}

String EngineOnlineHost::GetUserDataPath() {
    Platform* platform = Platform::Get();
    if (!platform) return String();
    const char* executable = GameEngine::GetExecutablePath();
    return platform->GetUserDataPath(String(executable ? executable : "").GetFileName());
}

bool EngineOnlineHost::IsConnectedToInternet() {
    Platform* platform = Platform::Get();
    return platform && platform->IsConnectedToInternet();
}

double EngineOnlineHost::GetFrameTime() { return FrameTimer::GetTotalGameTimeD(); }
