// The platform family over this system's own platform object: the settings store as the
// registry, and the store layers (fakes here) behind achievements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/SystemInfo.h"
#include "app/GameEngine.h"
#include "app/Platform_PC.h"
#include "app/StoreLayer.h"
#include "support/PlatformFixture.h"
#include "support/PlatformScriptFixture.h"

namespace {

class PCPlatformScriptsTest : public test::PlatformScriptFixture {
protected:
    void SetUp() override {
        PlatformScriptFixture::SetUp();
        Platform::Destroy();
        mpPlatform = nullptr;
        GameEngine::ResetForTest();
        GameEngine::SetExecutablePath(Path("games/Adventure/GameEngine").c_str());
        InstallSteamLayer(&mSteam);
        InstallGalaxyLayer(&mGalaxy);
        Platform::Create();
    }
    void TearDown() override {
        InstallSteamLayer(nullptr);
        InstallGalaxyLayer(nullptr);
        PlatformScriptFixture::TearDown();
        GameEngine::ResetForTest();
    }

    test::FakeStoreLayer mSteam;
    test::FakeStoreLayer mGalaxy;
};

struct AnswerCase {
    const char* call;
    const char* answer;
};

TEST_F(PCPlatformScriptsTest, WithNoStoreRunningAListAnswersAnEmptyTableAndNoListNothing) {
    EXPECT_EQ(Answer("type(PlatformGetAchievements({'a', 'b'}))"), "'table'");
    EXPECT_EQ(Answer("next(PlatformGetAchievements({'a'}))"), "nil");
    EXPECT_EQ(Answer("next(PlatformGetAchievements())"), "nil");
    const std::vector<String> asked = {"a", "b", "a"};
    EXPECT_EQ(mSteam.mAskedAchievements, asked) << "each name is asked of both layers";
    EXPECT_EQ(mGalaxy.mAskedAchievements, asked);
    EXPECT_EQ(Answer("GetAchievements()"), "none");
    EXPECT_EQ(mSteam.mAskedAchievements.size(), 3u);
}

TEST_F(PCPlatformScriptsTest, TheRunningStoresTableComesBackSteamFirst) {
    mGalaxy.mbActive = true;
    mGalaxy.mAchievements.push_back({"G1", "galaxy_g1", true});
    ASSERT_TRUE(Run("local t = PlatformGetAchievements({'A1'}); _g = t.G1.id; _ga = t.G1.achieved; _a = t.A1.id"));
    EXPECT_EQ(Global("_g"), "galaxy_g1");
    EXPECT_EQ(Global("_ga"), "true");
    EXPECT_EQ(Global("_a"), "id_A1");

    mSteam.mbActive = true;
    mSteam.mAchievements.push_back({"WON", "steam_won", true});
    ASSERT_TRUE(Run("local t = GetAchievements(); _won = t.WON.achieved; _id = t.WON.id; _g1 = t.G1; _a1 = t.A1.achieved"));
    EXPECT_EQ(Global("_won"), "true");
    EXPECT_EQ(Global("_id"), "steam_won");
    EXPECT_EQ(Global("_g1"), "nil") << "Steam's table, not Galaxy's";
    EXPECT_EQ(Global("_a1"), "false") << "Steam learnt A1 when it was asked earlier";
}

TEST_F(PCPlatformScriptsTest, TheSettingsStoreIsTheRegistry) {
    const AnswerCase cases[] = {
        {"PlatformGetUserID()", "''"},
        {"pgds('Launcher', 'login', 'player one')", "true"},
        {"PlatformGetUserID()", "'player one'"},
        {"RegistrySetValue('Settings', 'Volume', -5)", "none"},
        {"RegistryGetValue('Settings', 'Volume')", "-5"},
        {"PlatformGlobalData_Get('settings', 'volume')", "'-5'"},
        {"RegistrySetValue('Settings', 'Subtitles', false)", "none"},
        {"RegistryGetValue('Settings', 'Subtitles')", "false"},
        {"pgds('g', 'k', string.rep('x', 260))", "false"}, // over the store's limit
        {"pgdg('g', 'k')", "''"},
        {"IsRunningFromPack()", "false"},
        {"PlatformGetDeviceType()", "'PC'"},
    };
    for (const AnswerCase& c : cases) EXPECT_EQ(Answer(c.call), c.answer) << c.call;
    EXPECT_EQ(Answer("PlatformGetDeviceName()"), "'" + plat::HostName() + "'");
}

TEST_F(PCPlatformScriptsTest, TheBasePlatformLeavesOneNil) {
    struct BasePlatform : Platform {};
    Platform::Destroy();
    Platform::CreateWith(new BasePlatform);
    EXPECT_EQ(Answer("PlatformGetAchievements({'a'})"), "nil");
    EXPECT_EQ(Answer("GetAchievements()"), "nil");
    EXPECT_EQ(Answer("PlatformRequestSignIn(true)"), "none");
}

} // namespace
