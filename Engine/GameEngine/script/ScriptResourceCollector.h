#pragma once
// The script manager's side of the object cache. Before a heap purge the cache asks for
// a full collection, so that proxies scripts have let go release the resources they keep
// locked; a record whose resource is deleted detaches its proxy (scripts keep the table,
// which then stands for no object). Installed while a script state exists.
#include "resource/ResourceRuntimeHooks.h"

class ScriptResourceCollector : public ResourceScriptCollector {
public:
    void CollectGarbage() override;
    void ReleaseScriptObject(HandleObjectInfo* record) override;

    // Puts the one instance into the cache's hooks, or the default back.
    static void Install(bool install);
};
