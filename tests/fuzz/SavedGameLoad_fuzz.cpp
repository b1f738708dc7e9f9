// The saved-game load path: an input is a saved-game bundle file, loaded as a game loads a
// slot (the bundle through the object cache, its "default.save" record, each runtime
// property set it names), then the agent entries applied. The resource runtime is made
// afresh for each input, as the engine has it.
#include <vector>

#include "app/TypeRegistration.h"
#include "fuzz/FuzzHarness.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceBundle.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/ResourcePatchSet.h"
#include "resource/SaveGame.h"
#include "resource/SaveLoadManager.h"
#include "resource/support/ResourceRuntimeTearDown.h"
#include "stream/AsyncStreamManager.h"
#include "support/MemoryLocation.h"

namespace {

// The registry with an in-memory location "Game", the stream manager and the object
// cache, and the save/load manager over its do-nothing world.
class SavedGameRuntime {
public:
    SavedGameRuntime() {
        // Every type a save may hold, as the program registers them at start-up: alone in
        // a fuzz program, no other harness has built them first.
        static const bool registered = (RegisterMetaClassDescriptions(), true);
        (void)registered;
        ResourceLogicalLocation::InitializeRegistry();
        mGame = new test::MemoryLocation("Game", "/mem/game/");
        GetMasterLocation()->AddSubLocation(Symbol("Game"), 0, Ptr<ResourceLogicalLocation>(mGame));
        AsyncStreamManager::Create();
        mCache = new ObjCacheMgr;
        SaveLoadManager::Initialize();
    }
    ~SavedGameRuntime() {
        SaveLoadManager::Shutdown();
        ResourcePatchSet::DeleteAll();
        test::TearDownResourceRuntime(mCache);
    }
    ResourceAddressString Address(const char* name) const {
        return mGame->GetAddress().MakeChildAddress(String(name));
    }

    test::MemoryLocation* mGame = nullptr; // deleted with every location
    ObjCacheMgr* mCache = nullptr;
};

// A saved game as the engine writes one: its runtime sets, a script to run and the
// bootable sets named, through the bundle's own write.
std::vector<uint8_t> SavedGameSeed(bool withSets) {
    SavedGameRuntime runtime;
    if (withSets) {
        SaveLoadManager::CreateRuntimePropertySet(Symbol("score.prop"))->SetKeyValue(Symbol("Score"), int32_t(5), true);
        SaveLoadManager::CreateRuntimePropertySet(Symbol("flags.prop"))->SetKeyValue(Symbol("Door Open"), true, true);
        auto* boot = new ResourcePatchSet();
        boot->SetName(Symbol("Boot"));
        boot->GetFlags() = ResourcePatchSet::eSet_Bootable | ResourcePatchSet::eSet_Enabled;
    }
    runtime.mGame->Put("seed.bundle", {});
    MetaClassDescription* bundleClass = GetMetaClassDescription<ResourceBundle>();
    void* object = bundleClass->NewObject();
    Ptr<HandleObjectInfo> record =
        runtime.mCache->CreateHandleObjectInfo(runtime.mGame->GetAddress().MakeChildAddress(Symbol("seed.bundle")),
                                               object, bundleClass);
    Handle<ResourceBundle> bundle(record.get());
    std::vector<uint8_t> bytes;
    if (SaveLoadManager::SaveGameToBundle(*bundle.GetObject()) && bundle.Save()) {
        for (int i = 0; i < 20000 && ResourceBundle::IsSaving(); ++i) AsyncStreamManager::GetInstance()->Poll();
        if (const test::MemoryLocation::Bytes* stored = runtime.mGame->Get("seed.bundle")) bytes = *stored;
    }
    bundle.Clear();
    return bytes;
}

} // namespace

GE_FUZZ_BUDGET(SavedGameLoad, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(SavedGameLoad, 8 << 20, 1100) {
    SavedGameRuntime runtime;
    runtime.mGame->Put("slot.bundle", std::vector<uint8_t>(data, data + size));
    SaveLoadManager::RequestLoadGame(Handle<ResourceBundle>(runtime.Address("slot.bundle")));
    if (SaveLoadManager::Update()) SaveLoadManager::ApplyLoadedAgentInfo();
}

GE_FUZZ_SEEDS(SavedGameLoad) {
    fuzz::EnsureEngine();
    return {SavedGameSeed(false), SavedGameSeed(true)};
}
