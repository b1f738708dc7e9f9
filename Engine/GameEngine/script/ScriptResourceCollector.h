#pragma once
// The script manager's side of the object cache. Before a heap purge the cache asks for
// a full collection, so that proxies scripts have let go release the resources they keep
// locked; a record whose resource is deleted detaches its proxy (scripts keep the table,
// which then stands for no object); the cache's loading call runs as a script string.
// Installed while a script state exists; the cache's loading-call texts are cleared when
// the state goes.
#include "resource/ResourceRuntimeHooks.h"

class ScriptResourceCollector : public ResourceScriptCollector {
public:
    void CollectGarbage() override;
    void ReleaseScriptObject(HandleObjectInfo* record) override;
    void RunLoadingCall(const String& text) override;

    // Puts the one instance into the cache's hooks, or the default back.
    static void Install(bool install);
};
