// Synchronised folders' resource descriptions at start-up: the game's own scan never sees
// them; they are mounted and run at their own step, after the project's properties, only when
// the project (never the player's preferences) switches them on.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <optional>
#include <string>

extern "C" {
#include <lua.h>
}

#include "app/EngineObjectCache.h"
#include "app/EngineOnlineServices.h"
#include "app/EnginePreferences.h"
#include "app/EngineResourceSets.h"
#include "app/EngineScripts.h"
#include "meta/support/StreamBytes.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceFramer.h"
#include "script/ScriptManager.h"
#include "support/EngineTestKit.h"

namespace {

const char* const kSyncDescriptionsKey = "Enable SyncFs Resource Descriptions";

// The marker global of the current script state; empty when it is not set.
std::string SyncMarkerNow() {
    lua_State* L = ScriptManager::GetState();
    if (!L) return std::string();
    lua_getglobal(L, "syncedMarker");
    const char* text = lua_tostring(L, -1);
    std::string marker = text ? text : "";
    lua_pop(L, 1);
    return marker;
}

// The program's online services, noting the marker around the step that may run the synced
// folders' descriptions, and what that step was told.
struct SyncDescriptionsProbe : EngineOnlineServices {
    std::string markerBefore = "unset", markerAfter = "unset";
    std::optional<bool> enabled;
    void ScanSyncFsResourceDescriptions(bool on) override {
        enabled = on;
        markerBefore = SyncMarkerNow();
        EngineOnlineServices::ScanSyncFsResourceDescriptions(on);
        markerAfter = SyncMarkerNow();
    }
};

class EngineSyncFsDescriptionsTest : public enginetest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        GameEngine::SetExecutablePath(Path("games/Adventure/GameEngine").c_str());
        EngineSubsystems& sys = EngineSubsystems::Get();
        sys.online = &mOnline;
        sys.objectCache = &mCache;
        sys.preferences = &mPrefs;
        sys.resourceSets = &mSets;
        sys.script = &mScripts;
        mUserData = Path("data/Quillmark Games/Adventure/");
        mSynced = mUserData + "SyncFs/Data/extra/";
        std::filesystem::create_directories(mSynced);
        std::filesystem::create_directories(mUserData + "SyncFs/Meta");
        WriteText(mUserData + "SyncFs/Meta/extra.json", "{}");
        WriteText(mSynced + "_resourcedescriptions_x.lua", "syncedMarker = 'synced'\n");
        // The game folder is the project: "project.prop" and its parts are found through it.
        WriteText(Path("game/_resourcedescriptions_game.lua"),
                  "local set = CreateSetDescription('Project')\n"
                  "set.logicalDestination = '<>'\n"
                  "set.enableMode = 'constant'\n"
                  "set.priority = 100\n"
                  "RegisterSetDescription(set)\n");
        StoreSyncProps(Path("game/project.prop"), std::nullopt);
    }
    void TearDown() override {
        ScriptManager::Shutdown();
        EngineFixture::TearDown();
    }

    // A stored property set at path, holding the key when a value is given.
    static void StoreSyncProps(const std::string& path, std::optional<bool> value) {
        PropertySet set;
        if (value) set.SetKeyValue(Symbol(kSyncDescriptionsKey), *value, true);
        const std::string name = std::filesystem::path(path).filename().string();
        const std::vector<uint8_t> bytes = BytesOf(PropertyResourceFile::StoredForm(set, String(name.c_str())));
        ASSERT_FALSE(bytes.empty());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // The folder mounted as "<GameDataMountPoint<n>>/", or "" when there is none.
    static std::string MountedFolder(int n) {
        Ptr<ResourceConcreteLocation> location =
            ResourceConcreteLocation::FindByName(Symbol(String::Format("<GameDataMountPoint%d>/", n)));
        auto* folder = dynamic_cast<ResourceConcreteLocation_Directory*>(location.get());
        return folder && folder->GetDirectory() ? std::string(folder->GetDirectory()->GetPath().c_str()) : "";
    }

    static int DescriptionsNamed(const char* name) {
        int count = 0;
        const DCArray<ResourceFramer::ResourceSetDescription>& all = ResourceFramer::Get()->GetDescriptions();
        for (int32_t i = 0; i < all.GetSize(); ++i) count += all[i].name == name ? 1 : 0;
        return count;
    }

    SyncDescriptionsProbe mOnline;
    EngineObjectCache mCache;
    EnginePreferences mPrefs;
    EngineResourceSets mSets;
    EngineScripts mScripts;
    std::string mUserData, mSynced;
};

} // namespace

TEST_F(EngineSyncFsDescriptionsTest, OnlyTheProjectLetsASyncedFolderDescribeResources) {
    struct Case {
        const char* what;
        std::optional<bool> projectPart; // in "project_sync.prop"
        std::optional<bool> prefs;       // in the player's "prefs.prop"
        bool runs;
    } cases[] = {
        {"key absent", std::nullopt, std::nullopt, false},
        {"key false", false, std::nullopt, false},
        {"only the player's preferences set it", std::nullopt, true, false},
        {"the project false, the player true", false, true, false},
        {"the project sets it", true, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(Path("game/project_sync.prop"));
        std::filesystem::remove(mUserData + "prefs.prop");
        if (c.projectPart) StoreSyncProps(Path("game/project_sync.prop"), c.projectPart);
        if (c.prefs) StoreSyncProps(mUserData + "prefs.prop", c.prefs);

        std::vector<std::string> trace;
        GameEngine::SetStepTrace(&trace);
        ASSERT_TRUE(GameEngine::Initialize(""));
        GameEngine::SetStepTrace(nullptr);
        const auto at = [&](const char* step) { return std::find(trace.begin(), trace.end(), step) - trace.begin(); };
        EXPECT_LT(at("GameEngine::LoadProjectProperties"), at("SyncFs::ScanResourceDescriptions"));
        EXPECT_LT(at("SyncFs::ScanResourceDescriptions"), at("ScriptManager::Initialize"));

        ASSERT_TRUE(mOnline.enabled.has_value());
        EXPECT_EQ(*mOnline.enabled, c.runs);
        EXPECT_EQ(mOnline.markerBefore, "") << "the game's scan never runs a synced folder's script";
        EXPECT_EQ(mOnline.markerAfter, c.runs ? "synced" : "");
        EXPECT_EQ(MountedFolder(1), Path("game") + "/");
        EXPECT_EQ(MountedFolder(2), c.runs ? mSynced : "");
        EXPECT_EQ(DescriptionsNamed("Project"), 1) << "the game's own descriptions ran once";
        GameEngine::Shutdown();
        mOnline.enabled.reset();
    }
}

TEST_F(EngineSyncFsDescriptionsTest, TheProjectFileItselfSwitchesItOnWhileTheGameStillBoots) {
    StoreSyncProps(Path("game/project.prop"), true);
    WriteText(Path("game/_project.lua"), "projectRan = true\n");
    ASSERT_TRUE(GameEngine::Initialize(""));
    EXPECT_EQ(mOnline.markerAfter, "synced");
    EXPECT_EQ(MountedFolder(2), mSynced);
    EXPECT_EQ(DescriptionsNamed("Project"), 1);
    // The game's own start-up script runs in the state made after the scan.
    lua_State* L = ScriptManager::GetState();
    ASSERT_NE(L, nullptr);
    lua_getglobal(L, "projectRan");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(SyncMarkerNow(), "") << "the description state is gone";
    GameEngine::Shutdown();
}
