// The animation module's property file: made empty when missing, never rewritten.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "anim/Animation.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "platform/support/ScratchFolder.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceDirectory.h"
#include "stream/DataStreamFile.h"

namespace {

class AnimationModulePropertiesTest : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        std::filesystem::create_directory(Path("game"));
        // A location name of its own per test: locations outlive the test's folder.
        const String folder(Path("game/").c_str());
        mLocation = ResourceConcreteLocation_Directory::FindOrCreate(Symbol(folder), folder, true);
        ASSERT_TRUE(mLocation);
    }
    void TearDown() override {
        mLocation = nullptr;
        ResourceDirectory::ReleaseCached();
        ScratchFolder::TearDown();
    }
    std::string File() const { return Path("game/module_animation.prop"); }

    Ptr<ResourceConcreteLocation> mLocation;
};

bool ReadSet(const std::string& path, PropertySet& set) {
    Ptr<DataStream> file = DataStreamFile::Open(path, 1, 2);
    MetaStream s;
    if (!file || !s.Open(file, MetaStream::eMode_Read, 0)) return false;
    return Meta::PerformOperation(&set, GetMetaClassDescription<PropertySet>(), nullptr, MetaOperation_Serialize, &s) !=
           eMetaOp_Fail;
}

TEST_F(AnimationModulePropertiesTest, MissingFileIsCreatedEmpty) {
    ASSERT_TRUE(Animation::RegisterModuleProperties(mLocation));
    PropertySet stored;
    ASSERT_TRUE(ReadSet(File(), stored));
    EXPECT_EQ(stored.GetNumKeys(false), 0);
    EXPECT_TRUE(stored.GetParentList().empty());
}

TEST_F(AnimationModulePropertiesTest, ExistingFileIsLeftAsItIs) {
    // A file holding a key of its own keeps it, byte for byte.
    PropertySet own;
    own.SetKeyValue(Symbol("Blend Time"), 0.25f, true);
    Ptr<DataStream> bytes = PropertyResourceFile::StoredForm(own, "module_animation.prop");
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(MergeDefaultsIntoPropertyResource(mLocation, "module_animation.prop", own));
    const std::string before = ReadText(File());
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(Animation::RegisterModuleProperties(mLocation));
    EXPECT_EQ(ReadText(File()), before);

    // An unreadable file is neither replaced nor reported as done.
    WriteText(File(), "not a property set");
    ResourceDirectory::RefreshAll();
    EXPECT_FALSE(Animation::RegisterModuleProperties(mLocation));
    EXPECT_EQ(ReadText(File()), "not a property set");
}

TEST_F(AnimationModulePropertiesTest, NoLocationWritesNothing) {
    EXPECT_FALSE(Animation::RegisterModuleProperties(Ptr<ResourceConcreteLocation>()));
    EXPECT_FALSE(std::filesystem::exists(File()));
}

} // namespace
