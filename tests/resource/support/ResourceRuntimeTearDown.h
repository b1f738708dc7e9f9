#pragma once
// Ends what a test started of the resource runtime, in the engine's shutdown order: the
// cache first (its records may still hold streams), then the stream threads, the
// locations, and the address resolver.
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceLogicalRegistry.h"
#include "stream/AsyncStreamManager.h"
#include "stream/ResourceAddressResolver.h"

namespace test {

// Whatever holds handles must let go of them before this runs.
inline void ShutDownObjectCache(ObjCacheMgr*& cache) {
    if (!cache) return;
    cache->ClearAllKeepLoaded();
    cache->Flush();
    delete cache;
    cache = nullptr;
}

inline void TearDownResourceRuntime(ObjCacheMgr*& cache) {
    ShutDownObjectCache(cache);
    AsyncStreamManager::Destroy();
    ResourceLogicalLocation::DestroyAll();
    ForgetMasterLocation();
    ResourceAddressResolver::Set(nullptr);
}

} // namespace test
