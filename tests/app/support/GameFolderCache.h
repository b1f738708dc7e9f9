#pragma once
// The resource runtime for one test: the object cache, the stream manager and a scratch
// folder mounted into the master location as the game's folder; everything undone after.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "meta/ValueTypes.h"
#include "stream/AsyncStreamManager.h"
#include "resource/Handle.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "stream/ResourceAddressResolver.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/support/ResourceRuntimeTearDown.h"

namespace test {

class GameFolderCache : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/game-folder.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mFolder = pattern;
        RegisterValueTypeMetaClasses();
        GetMetaClassDescription<PropertySet>();
        ResourceLogicalLocation::InitializeRegistry();
        ASSERT_TRUE(AsyncStreamManager::Create());
        mCache = new ObjCacheMgr;
        if (mMountAtSetUp)
            MountFolder();
    }
    // The folder's names are read when it is mounted: a fixture that writes files first
    // clears mMountAtSetUp and mounts afterwards.
    void MountFolder() {
        mLocation = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("Game/"), String(mFolder.string() + "/"), false);
        ASSERT_TRUE(mLocation);
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Game"), 0, Ptr<ResourceLogicalLocation>(mLocation.get())));
    }
    // Whatever holds handles must let go of them before this runs.
    void TearDown() override {
        mLocation = nullptr;
        TearDownResourceRuntime(mCache);
        std::filesystem::remove_all(mFolder);
    }

    // A set made in memory under "qmcache:<name>"; the cache owns it.
    Handle<PropertySet> MakeProps(const char* name, PropertySet** out = nullptr) {
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->NewObject());
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(
            ResourceAddress(String("qmcache:") + name), set, GetMetaClassDescription<PropertySet>());
        if (out) *out = set;
        return Handle<PropertySet>(record.get());
    }

    bool mMountAtSetUp = true;
    std::filesystem::path mFolder;
    ObjCacheMgr* mCache = nullptr;
    Ptr<ResourceConcreteLocation> mLocation;
};

} // namespace test
