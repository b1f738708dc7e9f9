#include "app/GameEngine.h"

#include "core/String.h"

namespace GameEngine {

namespace {
struct EngineState {
    String mExecutablePath;
    bool mbRestartRequested = false;
};
EngineState gState;
} // namespace

void SetExecutablePath(const char* path) { gState.mExecutablePath = path ? path : ""; }
const char* GetExecutablePath() { return gState.mExecutablePath.c_str(); }
void RequestRestart() { gState.mbRestartRequested = true; }
bool IsRestartRequested() { return gState.mbRestartRequested; }
void ResetForTest() { gState = EngineState(); }

} // namespace GameEngine
