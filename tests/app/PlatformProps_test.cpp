#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/PlatformProps.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "resource/AsyncStreamManager.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourceAddressResolver.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceLogicalRegistry.h"

namespace {

// The resource runtime over a temporary game folder mounted into the master location.
class PlatformPropsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/platform-props.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mFolder = pattern;
        GetMetaClassDescription<PropertySet>();
        ResourceLogicalLocation::InitializeRegistry();
        ASSERT_TRUE(AsyncStreamManager::Create());
        mCache = new ObjCacheMgr;
    }
    void TearDown() override {
        mCache->ClearAllKeepLoaded();
        mCache->Flush();
        delete mCache;
        AsyncStreamManager::Destroy();
        ResourceLogicalLocation::DestroyAll();
        ForgetMasterLocation();
        ResourceAddressResolver::Set(nullptr);
        std::filesystem::remove_all(mFolder);
    }

    void WriteProps(PropertySet& set) {
        MetaStream meta;
        ASSERT_TRUE(meta.OpenForWrite(Symbol("platform.prop"), false));
        ASSERT_EQ(Meta::PerformOperation(&set, GetMetaClassDescription<PropertySet>(), nullptr,
                                         MetaOperation_Serialize, &meta),
                  eMetaOp_Succeed);
        const std::vector<uint8_t> bytes = BytesOf(meta.CloseToStream());
        std::ofstream(mFolder / "platform.prop", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void MountFolder() {
        Ptr<ResourceConcreteLocation> folder =
            ResourceConcreteLocation_Directory::FindOrCreate(Symbol("Game/"), String(mFolder.string() + "/"), false);
        ASSERT_TRUE(folder);
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Game"), 0, Ptr<ResourceLogicalLocation>(folder.get())));
    }

    std::filesystem::path mFolder;
    ObjCacheMgr* mCache = nullptr;
};

TEST_F(PlatformPropsFileTest, TypedReadsComeFromTheStoredFile) {
    PropertySet stored;
    stored.SetKeyValue(Symbol("Store Name"), String("Greyhaven"), true);
    stored.SetKeyValue(Symbol("Save Slots"), int32_t(4), true);
    WriteProps(stored);
    MountFolder();

    std::unique_ptr<PlatformProps> props = OpenPlatformProps();
    ASSERT_TRUE(props);
    String name;
    int32_t slots = 0;
    EXPECT_TRUE(props->GetString(Symbol("Store Name"), name));
    EXPECT_EQ(name, "Greyhaven");
    EXPECT_TRUE(props->GetInt(Symbol("Save Slots"), slots));
    EXPECT_EQ(slots, 4);
    // Another type or a missing key: false, and the value stays as it was.
    bool flag = true;
    EXPECT_FALSE(props->GetBool(Symbol("Save Slots"), flag));
    EXPECT_FALSE(props->GetInt(Symbol("Missing"), slots));
    EXPECT_TRUE(flag);
    EXPECT_EQ(slots, 4);
}

TEST_F(PlatformPropsFileTest, NoFileGivesNoSettings) {
    MountFolder();
    EXPECT_FALSE(OpenPlatformProps());
}

} // namespace
