#pragma once
// The program's saved games: the lifecycle's save/load slots over SaveLoadManager, and the
// manager's view of the running game (SaveLoadWorld) over the engine's subsystems, the
// script manager, the frame timer and the script event recorder. Making one installs it
// as the manager's world for its lifetime. Main thread only.
#include "app/EngineSubsystems.h"
#include "resource/SaveLoadWorld.h"

class EngineSaveLoad final : public GameServices, public SaveLoadWorld {
public:
    EngineSaveLoad();
    ~EngineSaveLoad() override;
    EngineSaveLoad(const EngineSaveLoad&) = delete;
    EngineSaveLoad& operator=(const EngineSaveLoad&) = delete;

    // ---- GameServices
    void InitializeSaveLoad() override;
    void UpdateSaveLoad() override;
    void ShutdownSaveLoad() override;

    // ---- SaveLoadWorld
    void StopDialogs() override;
    void ForgetLanguageDatabaseNames() override;
    void CloseAllScenes() override;
    void ResetInputMappers() override;
    void KillControllers() override;
    void CollectAgents(std::vector<SaveLoadAgent>& out) override;
    bool ApplyAgentInfo(const SaveGame::AgentInfo& info) override;
    void SetNextScript(const String& name, bool loaded) override;
    String GetLastScriptName() override;
    void BeginEventFrame(const char* source, int line) override;
    void AddSymbolItem(Symbol key, Symbol value, int severity) override;
    void AddInt64Item(Symbol key, int64_t value, int severity) override;
    void EndEventFrame() override;
    double GetGameTime() override;
    void RaiseRenderDelay(int frames) override;
    bool SavePrefs() override;
};
