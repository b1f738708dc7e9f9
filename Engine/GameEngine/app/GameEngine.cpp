#include "app/GameEngine.h"

#include "core/String.h"

namespace {
String& ExecutablePath() {
    static String sPath;
    return sPath;
}
bool sbRestartRequested = false;
} // namespace

void GameEngine::SetExecutablePath(const char* path) { ExecutablePath() = path ? path : ""; }
const char* GameEngine::GetExecutablePath() { return ExecutablePath().c_str(); }
void GameEngine::RequestRestart() { sbRestartRequested = true; }
bool GameEngine::IsRestartRequested() { return sbRestartRequested; }
void GameEngine::ClearRestartRequest() { sbRestartRequested = false; }
