#pragma once
// The resource runtime as the engine starts it, over an in-memory location "Game"
// mounted into the master: registries, the asynchronous stream manager, the object cache
// with a test clock. TearDown shuts down as the engine does and checks that no record and
// no note is left.
#include <gtest/gtest.h>

#include "stream/AsyncStreamManager.h"
#include "resource/HandleObjectInfo.h"
#include "stream/ResourceAddressResolver.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/ResourceRuntimeHooks.h"
#include "support/MemoryLocation.h"
#include "resource/support/ResourceRuntimeTearDown.h"
#include "resource/support/ResourceTestTypes.h"

namespace test {

class CacheFixture : public ::testing::Test {
protected:
    static double sNow;
    static double Clock() { return sNow; }

    void SetUp() override {
        sNow = 0.0;
        // The engine registers its types at start-up; lookups by extension find them.
        GetMetaClassDescription<Note>();
        GetMetaClassDescription<Picture>();
        GetMetaClassDescription<NestedNote>();
        ResourceRuntimeHooks::SetClock(&Clock);
        ResourceLogicalLocation::InitializeRegistry();
        mGame = new MemoryLocation("Game", "/mem/game/");
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Game"), 0, Ptr<ResourceLogicalLocation>(mGame)));
        ASSERT_TRUE(AsyncStreamManager::Create());
        mCache = new ObjCacheMgr;
        mRecordsBefore = HandleObjectInfo::GetRecordCount();
    }

    void TearDown() override {
        ShutDownCache();
        TearDownResourceRuntime(mCache);
        ResourceRuntimeHooks::SetClock(nullptr);
        ResourceRuntimeHooks::SetHeapGauge(nullptr);
        ResourceRuntimeHooks::SetDeviceMemory(nullptr);
        ResourceRuntimeHooks::SetFrameSkip(nullptr);
        ResourceRuntimeHooks::SetDeviceReady(true);
    }

    // The engine's shutdown of the cache; afterwards no record and no note lives.
    void ShutDownCache() {
        if (!mCache) return;
        ShutDownObjectCache(mCache);
        EXPECT_EQ(HandleObjectInfo::GetRecordCount(), 0);
        EXPECT_EQ(Note::sLive, 0);
    }

    // A record made in memory for name with a note of the given heap cost, last used
    // framesAgo frames ago.
    HandleObjectInfo* MakeLoaded(const char* name, uint32_t cost, int32_t framesAgo, uint32_t secondaryCost = 0) {
        auto* note = static_cast<Note*>(GetMetaClassDescription<Note>()->NewObject());
        note->mCost = cost;
        note->mSecondaryCost = secondaryCost;
        note->Charge();
        HandleObjectInfo* record =
            mCache->CreateHandleObjectInfo(ResourceAddress(Symbol(name)), note, GetMetaClassDescription<Note>()).get();
        record->SetObjectSizeKB(cost);
        record->SetSecondarySizeKB(secondaryCost);
        record->SetLastUseFrame(HandleObjectInfo::GetCacheFrame() - framesAgo);
        return record;
    }

    void PutNote(const char* name, int32_t value, int32_t payload = 0) {
        mGame->Put(name, NoteBytes(value, name, payload));
    }

    MemoryLocation* mGame = nullptr; // deleted with every location at shutdown
    ObjCacheMgr* mCache = nullptr;
    int32_t mRecordsBefore = 0;
};

inline double CacheFixture::sNow = 0.0;

} // namespace test
