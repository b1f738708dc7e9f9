#pragma once
// The resource runtime as the engine starts it, over an in-memory location "Game": the
// logical registry, the asynchronous stream manager and the object cache, so that handles
// find or make records by name. TearDown shuts down as the engine does and checks that no
// record is left.
#include <gtest/gtest.h>

#include "resource/HandleObjectInfo.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/ResourceRuntimeHooks.h"
#include "stream/AsyncStreamManager.h"
#include "stream/ResourceAddressResolver.h"
#include "resource/support/ResourceRuntimeTearDown.h"
#include "support/MemoryLocation.h"

namespace scenetest {

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResourceLogicalLocation::InitializeRegistry();
        mGame = new test::MemoryLocation("Game", "/mem/game/");
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Game"), 0, Ptr<ResourceLogicalLocation>(mGame)));
        ASSERT_TRUE(AsyncStreamManager::Create());
        mCache = new ObjCacheMgr;
    }

    void TearDown() override {
        ShutDownCache();
        test::TearDownResourceRuntime(mCache);
    }

    void ShutDownCache() {
        if (!mCache) return;
        test::ShutDownObjectCache(mCache);
        EXPECT_EQ(HandleObjectInfo::GetRecordCount(), 0);
    }

    test::MemoryLocation* mGame = nullptr; // deleted with every location at shutdown
    ObjCacheMgr* mCache = nullptr;
};

} // namespace scenetest
