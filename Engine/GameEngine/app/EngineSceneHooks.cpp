#include "app/EngineSceneHooks.h"

#include "app/EngineSubsystems.h"
#include "app/FrameTimer.h"
#include "app/GameEngine.h"
#include "app/ScriptEventRecorder.h"
#include "scene/SceneOpening.h"

namespace {

void ResetDialogs() {
    DialogService& dialog = *EngineSubsystems::Get().dialog;
    if (dialog.IsDlg20SystemEnabled()) dialog.ResetDialogManager();
    else dialog.ResetDialogUIAndStopAll();
}

void ClearActingPalettes() { EngineSubsystems::Get().animation->ResetActingPalettes(); }

int64_t RunningSeconds() { return int64_t(FrameTimer::GetTotalGameTimeD()); }

void LogSceneOpen(const char* source, int line, int64_t seconds, Symbol sceneName) {
    ScriptEventRecorder* recorder = GetScriptEventRecorder();
    recorder->Begin(source, line);
    recorder->AddInt64Item(Symbol("Time"), seconds, 10, 2);
    recorder->AddSymbolItem(Symbol("Scene Open"), sceneName, 10, 0);
    recorder->End();
}

} // namespace

void InstallEngineSceneOpenHooks() {
    // The controller collection comes from anim (InstallAnimSceneHooks): kept.
    SceneOpenHooks hooks = GetSceneOpenHooks();
    hooks.clearActingPalettes = &ClearActingPalettes;
    hooks.resetDialogs = &ResetDialogs;
    hooks.advanceProgramCacheFrame = &GameEngine::AdvanceCacheFrameNumber;
    hooks.runningSeconds = &RunningSeconds;
    hooks.logSceneOpen = &LogSceneOpen;
    SetSceneOpenHooks(&hooks);
}
