#include "script/ScriptResourceCollector.h"

#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

void ScriptResourceCollector::CollectGarbage() {
    ScriptManager::CollectGarbage(1);
}

void ScriptResourceCollector::ReleaseScriptObject(HandleObjectInfo* record) {
    if (Ptr<ScriptObject> proxy = ScriptObject::Find(record)) proxy->SetObject(nullptr, nullptr);
}

void ScriptResourceCollector::Install(bool install) {
    static ScriptResourceCollector sCollector;
    ResourceRuntimeHooks::SetScriptCollector(install ? &sCollector : nullptr);
}
