#include "app/EngineScripts.h"

#include "app/Cursor.h"
#include "app/InputMapper.h"
#include "resource/ResourceRuntimeHooks.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptShutdownCallback.h"

namespace {

// What the object cache asks of the scripts: a collection before it purges, and a record
// it deletes detached from its proxy, so no script reaches the freed object.
struct CacheScriptCollector final : ResourceScriptCollector {
    void CollectGarbage() override { ScriptManager::CollectGarbage(1); }
    void ReleaseScriptObject(HandleObjectInfo* record) override {
        if (Ptr<ScriptObject> proxy = ScriptObject::Find(record))
            proxy->SetObject(nullptr, nullptr);
    }
};

CacheScriptCollector gCollector;

} // namespace

EngineScripts::EngineScripts() {
    SetScriptEngineHost(&mHost);
    ResourceRuntimeHooks::SetScriptCollector(&gCollector);
}

EngineScripts::~EngineScripts() {
    if (&GetScriptEngineHost() == &mHost)
        SetScriptEngineHost(nullptr);
    if (&ResourceRuntimeHooks::ScriptCollector() == &gCollector)
        ResourceRuntimeHooks::SetScriptCollector(nullptr);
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

void EngineScripts::ResetInputMappers() {
    if (ScriptManager::GetState())
        ScriptExecuteString(String("InputMapperDeactivateAll()"));
    InputMapper::ReleaseAllHandlers();
    Cursor::ClearRolloverCallbacks();
}

void EngineScripts::Shutdown() { ScriptManager::Shutdown(); }
