#pragma once
// The program's script manager: the lifecycle's script service over ScriptManager and the
// script loader. Making one installs its EngineScriptHost as the script manager's engine
// host for its lifetime (the program keeps one until it exits). Main thread only.
#include "app/EngineScriptHost.h"
#include "app/EngineSubsystems.h"

class EngineScripts final : public ScriptService {
public:
    EngineScripts();
    ~EngineScripts() override;
    EngineScripts(const EngineScripts&) = delete;
    EngineScripts& operator=(const EngineScripts&) = delete;

    // The script a fresh state runs at the next update; loaded becomes its global "loaded".
    void SetPendingScriptName(const char* name, bool loaded) override;
    // A fresh state (start-up form: the "Engine Script" preference runs, the system file
    // does not).
    void Initialize() override;
    // Failures are reported by the script manager; the lifecycle goes on.
    void RunScript(const char* name) override;
    // The script manager's frame step; the frame time comes from the host.
    void Update(float frameTime) override;
    bool FunctionExists(const char* name) override;
    // A protected call without arguments and without a thread.
    void CallFunction(const char* name) override;
    void CallShutdownCallback() override;
    // Script values held by the engine read nil from here on.
    void ReleaseRegistryRefs() override;
    // "InputMapperDeactivateAll()" in the scripts, then the mappers' handler references
    // and the cursors' rollover callbacks dropped.
    void ResetInputMappers() override;
    // Closes the state: threads, proxies and references go with it.
    void Shutdown() override;

    EngineScriptHost& GetHost() { return mHost; }

private:
    EngineScriptHost mHost;
};
