#include "app/EngineScripts.h"

#include "app/Cursor.h"
#include "app/InputMapper.h"
#include "app/ScriptFamilyTable.h"
#include "dialog/DialogUI.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistryRef.h"
#include "script/ScriptShutdownCallback.h"

EngineScripts::EngineScripts() {
    InstallScriptFamilyTable();
    SetScriptEngineHost(&mHost);
}

EngineScripts::~EngineScripts() {
    if (&GetScriptEngineHost() == &mHost)
        SetScriptEngineHost(nullptr);
}

void EngineScripts::SetPendingScriptName(const char* name, bool loaded) {
    ScriptManager::SetPendingScriptName(String(name ? name : ""), loaded);
}

void EngineScripts::Initialize() { ScriptManager::Initialize(false, true); }

void EngineScripts::RunScript(const char* name) {
    if (name)
        ScriptManager::RunScript(String(name));
}

void EngineScripts::Update(float) { ScriptManager::Update(); }

bool EngineScripts::FunctionExists(const char* name) { return name && ScriptFunctionExists(String(name)); }

void EngineScripts::CallFunction(const char* name) {
    if (name)
        ScriptCallFunctionNoThread(String(name));
}

void EngineScripts::CallShutdownCallback() { CallScriptShutdownCallback(); }

void EngineScripts::ReleaseRegistryRefs() { ScriptRegistryRef::ReleaseAll(); }

void EngineScripts::ResetInputMappers() {
    if (ScriptManager::GetState()) {
        QuietScriptStubs quiet;
        ScriptExecuteString(String("InputMapperDeactivateAll()"));
    }
    InputMapper::ReleaseAllHandlers();
    Cursor::ClearRolloverCallbacks();
    GetDialogUI().ClearDlgTestCallback();
}

void EngineScripts::Shutdown() { ScriptManager::Shutdown(); }
