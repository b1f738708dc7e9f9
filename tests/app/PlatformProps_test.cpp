#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "renderdevice/K3Texture.h"
#include "app/PlatformProps.h"
#include "resource/Handle.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "resource/PropertySet.h"
#include "support/GameFolderCache.h"

namespace {

// The stored "platform.prop" is written before the game folder is mounted.
class PlatformPropsFileTest : public test::GameFolderCache {
protected:
    PlatformPropsFileTest() { mMountAtSetUp = false; }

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

// A texture key holds a texture handle; reading it gives the handle, which names the
// texture without loading it.
TEST_F(PlatformPropsFileTest, TheResetTextureKeyReadsAsATextureHandle) {
    PropertySet stored;
    stored.SetKeyValue(Symbol("Reset Texture"), Handle<K3Texture>(ResourceAddress(Symbol("reset.d3dtx"))), true);
    stored.SetKeyValue(Symbol("Not A Texture"), int32_t(3), true);
    WriteProps(stored);
    MountFolder();

    std::unique_ptr<PlatformProps> props = OpenPlatformProps();
    ASSERT_TRUE(props);
    Handle<K3Texture> texture;
    ASSERT_TRUE(props->GetTexture(Symbol("Reset Texture"), texture));
    EXPECT_EQ(texture.GetObjectName(), Symbol("reset.d3dtx"));
    Handle<K3Texture> untouched;
    EXPECT_FALSE(props->GetTexture(Symbol("Not A Texture"), untouched));
    EXPECT_FALSE(props->GetTexture(Symbol("Missing"), untouched));
    EXPECT_TRUE(untouched.IsEmpty());
}

TEST_F(PlatformPropsFileTest, NoFileGivesNoSettings) {
    MountFolder();
    EXPECT_FALSE(OpenPlatformProps());
}

} // namespace
