#include "script/ScriptResourceCollector.h"

#include "resource/ObjCacheMgr.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

void ScriptResourceCollector::CollectGarbage() {
    ScriptManager::CollectGarbage(1);
}

void ScriptResourceCollector::ReleaseScriptObject(HandleObjectInfo* record) {
    if (Ptr<ScriptObject> proxy = ScriptObject::Find(record)) proxy->SetObject(nullptr, nullptr);
}

void ScriptResourceCollector::RunLoadingCall(const String& text) { ScriptExecuteString(text); }

void ScriptResourceCollector::Install(bool install) {
    static ScriptResourceCollector sCollector;
    // The texts name functions of the state that goes.
    if (!install)
        if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) cache->ClearLoadingCall();
    ResourceRuntimeHooks::SetScriptCollector(install ? &sCollector : nullptr);
}
