#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "meta/ContainerInterface.h"
#include "platform/support/ScratchFolder.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceFramer.h"
#include "resource/ResourceLogicalLocation.h"

namespace {

// Records what the scan asks the script side to do, in order.
struct RecordingScripts final : ResourceFramer::DescriptionScripts {
    void Begin() override { calls.push_back("begin"); }
    void Run(const String& folder, const String& file) override { calls.push_back(folder + "|" + file); }
    void Finish() override { calls.push_back("finish"); }
    std::vector<std::string> calls;
};

class ResourceFramerTest : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        ResourceFramer::Create();
    }
    void TearDown() override {
        ResourceFramer::Destroy();
        ResourceLogicalLocation::DestroyAll();
        ResourceDirectory::ReleaseCached();
        ScratchFolder::TearDown();
    }

    // Makes folder (below the scratch root) with the files and adds it to the framer;
    // its path as the directory spells it.
    std::string AddFolder(const std::string& folder, const std::vector<std::string>& files) {
        const std::string path = Path(folder) + "/";
        std::filesystem::create_directories(path);
        for (const std::string& file : files) WriteText(path + file, "-- " + file);
        Ptr<ResourceDirectory> directory = ResourceDirectory::FindOrCreate(String(path), false);
        EXPECT_TRUE(directory);
        ResourceFramer::Get()->AddGameDataDirectory(directory.get());
        return path;
    }

    static ResourceDirectory* MountedDirectory(int n) {
        Ptr<ResourceConcreteLocation> location =
            ResourceConcreteLocation::FindByName(Symbol(String::Format("<GameDataMountPoint%d>/", n)));
        auto* folder = dynamic_cast<ResourceConcreteLocation_Directory*>(location.get());
        return folder ? folder->GetDirectory() : nullptr;
    }

    std::vector<std::string> Scan() {
        RecordingScripts scripts;
        EXPECT_TRUE(ResourceFramer::Get()->ScanGameData(scripts));
        return scripts.calls;
    }
};

TEST_F(ResourceFramerTest, EncipheredDescriptionIsMountedAndRunUnderItsLuaName) {
    const std::string base = AddFolder("base", {"_resourcedescriptions_base.lenc", "other.lua"});
    EXPECT_EQ(Scan(), (std::vector<std::string>{"begin", base + "|_resourcedescriptions_base.lua", "finish"}));
    ASSERT_NE(MountedDirectory(1), nullptr);
    EXPECT_EQ(MountedDirectory(1)->GetPath(), base);
}

TEST_F(ResourceFramerTest, OnlyMatchingFoldersCountAndOnlyScriptsRun) {
    // Folder paths sort a < b < c < d, the order the scan visits them in.
    AddFolder("a", {"readme.lua"});
    const std::string notes = AddFolder("b", {"_resourcedescriptions_notes.txt", "_resourcedescriptions_x.LENC"});
    const std::string both = AddFolder("c", {"_resourcedescriptions_z.lua", "_resourcedescriptions_z.lenc"});
    EXPECT_EQ(Scan(), (std::vector<std::string>{"begin", both + "|_resourcedescriptions_z.lua", "finish"}));
    ASSERT_NE(MountedDirectory(1), nullptr);
    EXPECT_EQ(MountedDirectory(1)->GetPath(), notes) << "a folder with no match is not counted";
    ASSERT_NE(MountedDirectory(2), nullptr);
    EXPECT_EQ(MountedDirectory(2)->GetPath(), both);
    EXPECT_EQ(MountedDirectory(3), nullptr);
}

TEST_F(ResourceFramerTest, ScriptsRunInByteOrderOfTheirNamesAndTheFirstFolderWins) {
    const std::string first = AddFolder("1", {"_resourcedescriptions_b.lua", "_resourcedescriptions_same.lua"});
    const std::string second = AddFolder("2", {"_resourcedescriptions_A.lenc", "_resourcedescriptions_same.lua",
                                               "_resourcedescriptions_a.lua"});
    EXPECT_EQ(Scan(), (std::vector<std::string>{
                          "begin",
                          second + "|_resourcedescriptions_A.lua",
                          second + "|_resourcedescriptions_a.lua",
                          first + "|_resourcedescriptions_b.lua",
                          first + "|_resourcedescriptions_same.lua",
                          "finish",
                      }));
}

TEST_F(ResourceFramerTest, AnExistingMountPointLocationIsKept) {
    const std::string other = AddFolder("other", {});
    const std::string game = AddFolder("game", {"_resourcedescriptions_g.lua"});
    Ptr<ResourceConcreteLocation> existing =
        ResourceConcreteLocation_Directory::FindOrCreate(Symbol("<GameDataMountPoint1>/"), String(other), false);
    ASSERT_TRUE(existing);
    EXPECT_EQ(Scan().size(), 3u);
    EXPECT_EQ(MountedDirectory(1)->GetPath(), other);
}

TEST_F(ResourceFramerTest, WithoutDescriptionsTheScriptSideStillAssembles) {
    AddFolder("empty", {"a.txt"});
    EXPECT_EQ(Scan(), (std::vector<std::string>{"begin", "finish"}));
    EXPECT_EQ(MountedDirectory(1), nullptr);
}

// Folders found after the first scan (synchronised ones) are scanned on their own: the mount
// numbers go on, the folders the first scan saw are not run again, and a call with nothing
// new leaves the script side alone.
TEST_F(ResourceFramerTest, ALaterScanRunsOnlyNewFoldersAndNumbersOn) {
    const std::string game = AddFolder("game", {"_resourcedescriptions_game.lua"});
    EXPECT_EQ(Scan().size(), 3u);
    const std::string path = Path("synced") + "/";
    std::filesystem::create_directories(path);
    WriteText(path + "_resourcedescriptions_game.lua", "-- same name as the game's");
    WriteText(path + "_resourcedescriptions_x.lua", "-- x");
    Ptr<ResourceDirectory> synced = ResourceDirectory::FindOrCreate(String(path), false);
    Ptr<ResourceDirectory> gameFolder = ResourceDirectory::FindOrCreate(String(game), false);
    ASSERT_TRUE(synced && gameFolder);

    RecordingScripts later;
    ASSERT_TRUE(ResourceFramer::Get()->ScanMoreGameData({gameFolder.get(), nullptr, synced.get(), synced.get()}, later));
    EXPECT_EQ(later.calls, (std::vector<std::string>{
                               "begin",
                               path + "|_resourcedescriptions_game.lua",
                               path + "|_resourcedescriptions_x.lua",
                               "finish",
                           }));
    ASSERT_NE(MountedDirectory(1), nullptr);
    EXPECT_EQ(MountedDirectory(1)->GetPath(), game);
    ASSERT_NE(MountedDirectory(2), nullptr);
    EXPECT_EQ(MountedDirectory(2)->GetPath(), path);
    EXPECT_EQ(ResourceFramer::Get()->GetGameDataDirectories().count(synced.get()), 0u);

    RecordingScripts again;
    ASSERT_TRUE(ResourceFramer::Get()->ScanMoreGameData({synced.get(), gameFolder.get()}, again));
    EXPECT_TRUE(again.calls.empty()) << "nothing new: no fresh script state";
    EXPECT_EQ(MountedDirectory(3), nullptr);
}

TEST_F(ResourceFramerTest, DescriptionsKeepEveryRegistrationAndGrowByTen) {
    ResourceFramer& framer = *ResourceFramer::Get();
    ResourceFramer::ResourceSetDescription d;
    d.name = "Base";
    d.localDirExclude.insert("_dev/");
    const int32_t expectedCapacity[] = {10, 10, 20, 20, 40};
    const int32_t sizes[] = {1, 10, 11, 20, 21};
    int32_t added = 0;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        while (added < sizes[i]) {
            d.priority = added++;
            ASSERT_TRUE(framer.AddDescription(d));
        }
        EXPECT_EQ(framer.GetDescriptions().GetCapacity(), expectedCapacity[i]) << sizes[i] << " descriptions";
    }
    ASSERT_EQ(framer.GetDescriptions().GetSize(), 21);
    for (int32_t i = 0; i < 21; ++i) {
        EXPECT_EQ(framer.GetDescriptions()[i].name, "Base");
        EXPECT_EQ(framer.GetDescriptions()[i].priority, i);
        EXPECT_TRUE(framer.GetDescriptions()[i].localDirExclude.Contains("_dev/"));
    }
}

TEST_F(ResourceFramerTest, TheDescriptionArrayWorksThroughTheContainerInterface) {
    MetaClassDescription* description = GetMetaClassDescription<ResourceFramer::ResourceSetDescription>();
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->GetTypeName(), "ResourceFramer::ResourceSetDescription");

    ContainerInterface& array = ResourceFramer::Get()->GetDescriptions();
    EXPECT_EQ(array.GetElementDescription(), description);
    ResourceFramer::ResourceSetDescription d;
    d.name = "Added";
    array.AddElement(0, nullptr, &d, description);
    array.AddElement(0, nullptr, nullptr, description);
    ASSERT_EQ(array.GetSize(), 2);
    EXPECT_EQ(static_cast<ResourceFramer::ResourceSetDescription*>(array.GetElement(0))->name, "");
    EXPECT_EQ(static_cast<ResourceFramer::ResourceSetDescription*>(array.GetElement(1))->name, "Added");
    array.RemoveElement(0);
    ASSERT_EQ(array.GetSize(), 1);
    EXPECT_EQ(static_cast<ResourceFramer::ResourceSetDescription*>(array.GetElement(0))->name, "Added");
}

} // namespace
