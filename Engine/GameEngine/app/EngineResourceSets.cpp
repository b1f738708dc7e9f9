#include "app/EngineResourceSets.h"

#include "resource/ResourceFramer.h"
#include "resource/ResourcePatchSet.h"
#include "script/ResourceAssembly.h"

void EngineResourceSets::ScanGameData() {
    ResourceFramer* framer = ResourceFramer::Get();
    if (!framer) return;
    ResourceAssembly assembly;
    framer->ScanGameData(assembly);
}

void EngineResourceSets::DeleteAllPatchSets() { ResourcePatchSet::DeleteAll(); }
