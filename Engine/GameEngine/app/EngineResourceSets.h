#pragma once
// The program's resource sets: the start-up scan through the script manager
// (ResourceAssembly) behind the lifecycle's resource-set service, and every patch set
// deleted at shutdown.
#include "app/EngineSubsystems.h"

struct EngineResourceSets final : ResourceSetService {
    // ResourceFramer::ScanGameData with a ResourceAssembly; nothing without a framer.
    void ScanGameData() override;
    void DeleteAllPatchSets() override;
};
