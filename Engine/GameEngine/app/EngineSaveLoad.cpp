#include "app/EngineSaveLoad.h"

#include "app/FrameTimer.h"
#include "app/GameEngine.h"
#include "app/ScriptEventRecorder.h"
#include "resource/SaveLoadManager.h"
#include "scene/Scene.h"
#include "scene/SceneSavedAgents.h"
#include "script/ScriptManager.h"
#include "text/LanguageDB.h"

EngineSaveLoad::EngineSaveLoad() { SaveLoadManager::SetWorld(this); }

EngineSaveLoad::~EngineSaveLoad() {
    if (&SaveLoadManager::GetWorld() == this) SaveLoadManager::SetWorld(nullptr);
}

void EngineSaveLoad::InitializeSaveLoad() { SaveLoadManager::Initialize(); }
void EngineSaveLoad::UpdateSaveLoad() { SaveLoadManager::Update(); }
void EngineSaveLoad::ShutdownSaveLoad() { SaveLoadManager::Shutdown(); }

void EngineSaveLoad::StopDialogs() {
    DialogService& dialog = *EngineSubsystems::Get().dialog;
    if (dialog.IsDlg20SystemEnabled()) dialog.ResetDialogManager();
    else dialog.ResetDialogUIAndStopAll();
}

// The next search of a record by name enumerates the language database files again.
void EngineSaveLoad::ForgetLanguageDatabaseNames() { LanguageDB::ClearResNameSetFilled(); }

void EngineSaveLoad::CloseAllScenes() { Scene::RemoveAll(); }
void EngineSaveLoad::CollectAgents(std::vector<SaveLoadAgent>& out) { CollectSavedGameAgents(out); }
bool EngineSaveLoad::ApplyAgentInfo(const SaveGame::AgentInfo& info) { return ApplySavedGameAgentInfo(info); }

void EngineSaveLoad::ResetInputMappers() { EngineSubsystems::Get().script->ResetInputMappers(); }

void EngineSaveLoad::KillControllers() {
    AnimationService& animation = *EngineSubsystems::Get().animation;
    animation.KillAllControllers();
    animation.CollectReleasedControllers();
}

void EngineSaveLoad::SetNextScript(const String& name, bool loaded) {
    EngineSubsystems::Get().script->SetPendingScriptName(name.c_str(), loaded);
}

// A save made while the boot script (or another run) is still running names that script, not
// the one that finished before it: loading must run the game, not its resource descriptions.
String EngineSaveLoad::GetLastScriptName() {
    const String& running = ScriptManager::GetRunningScriptName();
    return running.empty() ? ScriptManager::GetCurrentScriptName() : running;
}

void EngineSaveLoad::BeginEventFrame(const char* source, int line) {
    if (ScriptEventRecorder* recorder = GetScriptEventRecorder()) recorder->Begin(source, line);
}

void EngineSaveLoad::AddSymbolItem(Symbol key, Symbol value, int severity) {
    if (ScriptEventRecorder* recorder = GetScriptEventRecorder()) recorder->AddSymbolItem(key, value, severity, 0);
}

void EngineSaveLoad::AddInt64Item(Symbol key, int64_t value, int severity) {
    if (ScriptEventRecorder* recorder = GetScriptEventRecorder()) recorder->AddInt64Item(key, value, severity, 0);
}

void EngineSaveLoad::EndEventFrame() {
    if (ScriptEventRecorder* recorder = GetScriptEventRecorder()) recorder->End();
}

double EngineSaveLoad::GetGameTime() { return FrameTimer::GetTotalGameTimeD(); }

void EngineSaveLoad::RaiseRenderDelay(int frames) { GameEngine::RaiseRenderDelay(frames); }

bool EngineSaveLoad::SavePrefs() { return EngineSubsystems::Get().preferences->SavePrefs(); }
