#pragma once
// The program's object cache: the resource runtime's ObjCacheMgr behind the lifecycle's
// object-cache service, made at start-up and deleted at shutdown of every cycle.
#include "app/EngineSubsystems.h"

struct EngineObjectCache final : ObjectCacheService {
    void Create() override;
    void Destroy() override;
    bool Exists() override;
    void UpdateFrame() override;
    void PromoteLoadingCall() override;
    void ClearAllKeepLoadedAndFlush() override;
};
