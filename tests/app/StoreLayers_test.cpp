// The Steam and GOG Galaxy store layers: with no library, over fake store interfaces, and
// as the platform object forwards to them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/EngineSubsystems.h"
#include "app/GalaxyStoreLayer.h"
#include "app/GameEngine.h"
#include "app/Platform_PC.h"
#include "app/SteamStoreLayer.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "script/ScriptObject.h"
#include "support/FakeStoreApis.h"
#include "support/PlatformScriptFixture.h"

namespace {

using test::CallLog;
using test::FakeGalaxyApi;
using test::FakeSteamApi;
using Answer = FakeGalaxyApi::Answer;

// The platform family over Platform_PC, the console lines printed since a mark.
class StoreFixture : public test::PlatformScriptFixture {
protected:
    void SetUp() override {
        PlatformScriptFixture::SetUp();
        Platform::Destroy();
        mpPlatform = nullptr;
        GameEngine::ResetForTest();
        GameEngine::SetExecutablePath(Path("games/Adventure/GameEngine").c_str());
    }
    void TearDown() override {
        Platform::Destroy();
        InstallSteamLayer(nullptr);
        InstallGalaxyLayer(nullptr);
        PlatformScriptFixture::TearDown();
        GameEngine::ResetForTest();
    }
    Platform_PC& PC() {
        if (!Platform::Get()) {
            Platform::Create();
            PCRef().SetInternetTest([this] { return mbInternet; });
            PCRef().SetProgramStarter([this](const std::vector<std::string>& argv) {
                mStarted.push_back(argv.back());
                return true;
            });
        }
        return PCRef();
    }
    static Platform_PC& PCRef() { return static_cast<Platform_PC&>(*Platform::Get()); }
    // One frame's store slots, as the frame loop runs them.
    static void Frame() {
        EngineSubsystems::Get().game->UpdateSteam();
        EngineSubsystems::Get().game->UpdateGog();
    }
    size_t ConsoleMark() { return GetEngineConsole()->GetLineCount(); }
    std::vector<std::string> ConsoleSince(size_t mark) {
        std::vector<std::string> out;
        ConsoleBase* console = GetEngineConsole();
        for (size_t i = mark; i < console->GetLineCount(); ++i) out.push_back(console->GetLine(i).mText);
        return out;
    }

    bool mbInternet = true;
    std::vector<std::string> mStarted;
};

TEST_F(StoreFixture, WithoutALibraryBothLayersStayInactiveAndSilent) {
    ASSERT_TRUE(PC().SetRegistryString("Launcher", "login", "player one"));
    const size_t mark = ConsoleMark();
    PC().StartExternalPlatforms();
    Frame();
    Frame();
    auto& steam = static_cast<SteamStoreLayer&>(SteamLayer());
    auto& galaxy = static_cast<GalaxyStoreLayer&>(GalaxyLayer());
    EXPECT_TRUE(steam.WasAttempted());
    EXPECT_TRUE(galaxy.WasAttempted());
    EXPECT_FALSE(steam.IsActive());
    EXPECT_FALSE(galaxy.IsActive());
    EXPECT_EQ(PC().GetPlatformName(), "PC");
    EXPECT_EQ(PC().GetUserID(), "player one");

    int32_t i = 7;
    float f = 7.0f;
    EXPECT_FALSE(PC().SetStatInt("s", 1));
    EXPECT_FALSE(PC().SetStatFloat("s", 1.0f));
    EXPECT_FALSE(PC().GetStatInt("s", i));
    EXPECT_FALSE(PC().GetStatFloat("s", f));
    EXPECT_EQ(i, 7);
    PC().UnlockAchievement("a");
    PC().ResetStatsAndAchievements(true);
    PC().SetUserContext("k", "v");
    PC().OpenAchievementUI();
    PC().OpenURL("https://example.com/");
    EXPECT_EQ(mStarted, (std::vector<std::string>{"https://example.com/"}));

    lua_State* L = ScriptManager::GetState();
    const int top = lua_gettop(L);
    EXPECT_EQ(Answer("type(PlatformGetAchievements({'a', 'b'}))"), "'table'");
    EXPECT_EQ(Answer("next(PlatformGetAchievements({'a'}))"), "nil");
    EXPECT_EQ(lua_gettop(L), top);
    // Called with a thread, one empty table is left and the thread's reference goes.
    Ptr<ScriptObject> thread = ScriptObject::Create(nullptr, nullptr);
    const int32_t held = thread->GetRefCount();
    const std::vector<String> ids = {"a"};
    PC().UpdateAchievementList(L, thread, &ids);
    EXPECT_EQ(thread->GetRefCount(), held);
    ASSERT_EQ(lua_gettop(L), top + 1);
    ASSERT_TRUE(lua_istable(L, -1));
    lua_pushnil(L);
    EXPECT_EQ(lua_next(L, -2), 0);
    lua_settop(L, top);
    std::vector<StoreAchievement> list;
    steam.GetAchievements(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(ConsoleSince(mark), std::vector<std::string>{});
}

// Both layers over fakes that share one call log.
class StoreLayersTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        galaxy.SetSignInClock([this] { return now; }, [] {});
        galaxyApi.mpNow = &now;
        InstallSteamLayer(&steam);
        InstallGalaxyLayer(&galaxy);
    }
    void TearDown() override {
        Platform::Destroy();
        steam.Shutdown();
        galaxy.Shutdown();
        StoreFixture::TearDown();
    }
    // Started and through its first frame, the statistics of both stores in.
    void StartBoth() {
        PC().StartExternalPlatforms();
        Frame();
        steamApi.PostStatsReceived();
        Frame();
        ASSERT_TRUE(steam.IsReady());
        ASSERT_TRUE(galaxy.IsReady());
        log.clear();
    }

    CallLog log;
    double now = 100.0;
    FakeSteamApi steamApi{&log};
    FakeGalaxyApi galaxyApi{&log};
    SteamStoreLayer steam{steamApi};
    GalaxyStoreLayer galaxy{galaxyApi};
};

TEST_F(StoreLayersTest, PrepareLoadsNothingAndTheNextFrameTriesEachLibraryOnce) {
    PC().StartExternalPlatforms();
    EXPECT_TRUE(steam.IsPrepared());
    EXPECT_TRUE(galaxy.IsPrepared());
    EXPECT_EQ(log, CallLog{});
    Frame();
    EXPECT_EQ(log, (CallLog{"steam LoadLibrary", "steam Init", "steam RequestCurrentStats", "steam RunCallbacks",
                            "galaxy LoadLibrary", "galaxy CreateInstance", "galaxy Init", "galaxy SignIn",
                            "galaxy ProcessData", "galaxy RequestUserStatsAndAchievements 48000000000000001",
                            "galaxy ProcessData"}));
    EXPECT_EQ(galaxyApi.mClientId, GalaxyCredentials().mClientId);
    EXPECT_TRUE(FakeGalaxyApi::IsClientId(galaxyApi.mClientId));
    EXPECT_TRUE(FakeGalaxyApi::IsClientSecret(galaxyApi.mClientSecret));
    EXPECT_TRUE(steam.IsActive());
    EXPECT_TRUE(galaxy.IsActive());
    EXPECT_TRUE(galaxy.IsReady()) << "the statistics came with the frame's ProcessData";

    // Pending stores: the first layer runs its callbacks, then stores; then the second.
    steamApi.PostStatsReceived();
    Frame();
    PC().UnlockAchievement("WON");
    log.clear();
    Frame();
    EXPECT_EQ(log, (CallLog{"steam RunCallbacks", "steam StoreStats", "galaxy ProcessData",
                            "galaxy StoreStatsAndAchievements"}));
    EXPECT_EQ(steamApi.Count("steam LoadLibrary"), 0u) << "never tried again";
}

TEST_F(StoreLayersTest, AFailedStartLeavesThatLayerInactiveForGood) {
    struct Case {
        const char* name;
        bool steamInit, galaxyLibrary, galaxyThrows, galaxyError;
        CallLog galaxyCalls;
    };
    const Case cases[] = {
        {"steam init fails, galaxy absent", false, false, false, false, {"galaxy LoadLibrary"}},
        {"galaxy init throws", true, true, true, false,
         {"galaxy LoadLibrary", "galaxy CreateInstance", "galaxy Init", "galaxy ResetInstance", "galaxy FreeLibrary"}},
        {"galaxy init leaves an error", true, true, false, true,
         {"galaxy LoadLibrary", "galaxy CreateInstance", "galaxy Init", "galaxy ResetInstance", "galaxy FreeLibrary"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallLog calls;
        FakeSteamApi s(&calls);
        FakeGalaxyApi g(&calls);
        s.mbInit = c.steamInit;
        g.mbLibrary = c.galaxyLibrary;
        g.mbInitThrows = c.galaxyThrows;
        g.mbInitLeavesError = c.galaxyError;
        SteamStoreLayer sl(s);
        GalaxyStoreLayer gl(g);
        sl.Prepare();
        gl.Prepare();
        sl.Update();
        gl.Update();
        sl.Update();
        gl.Update();
        EXPECT_EQ(sl.IsActive(), c.steamInit);
        EXPECT_FALSE(gl.IsActive());
        EXPECT_EQ(s.Count("steam LoadLibrary"), 1u);
        EXPECT_EQ(s.Count("steam FreeLibrary"), c.steamInit ? 0u : 1u);
        CallLog galaxyCalls;
        for (const std::string& call : calls)
            if (call.rfind("galaxy", 0) == 0) galaxyCalls.push_back(call);
        EXPECT_EQ(galaxyCalls, c.galaxyCalls);
        EXPECT_TRUE(g.mRegistered.empty());
    }
}

TEST_F(StoreLayersTest, NameAndUserFollowTheActiveLayers) {
    StartBoth();
    EXPECT_EQ(PC().GetPlatformName(), "PC-steam-galaxy");
    EXPECT_EQ(PC().GetUserID(), "76561197960287930");
    steamApi.mbLoggedOn = false;
    EXPECT_EQ(PC().GetUserID(), "0");

    // Steam absent: Galaxy's user.
    CallLog calls;
    FakeSteamApi absent(&calls);
    absent.mbLibrary = false;
    SteamStoreLayer inactive(absent);
    InstallSteamLayer(&inactive);
    EXPECT_EQ(PC().GetPlatformName(), "PC-galaxy");
    EXPECT_EQ(PC().GetUserID(), "48000000000000001");
    InstallSteamLayer(&steam);
}

TEST_F(StoreLayersTest, ARestartKeepsTheLayersAndTheFinalShutdownEndsEachOnce) {
    StartBoth();
    GameEngine::RequestRestart();
    Platform::Destroy();
    PC().StartExternalPlatforms();
    EXPECT_EQ(log, CallLog{}) << "neither shut down nor prepared again";
    EXPECT_TRUE(steam.IsActive());
    EXPECT_TRUE(galaxy.IsActive());

    GameEngine::ResetForTest();
    Platform::Destroy();
    EXPECT_FALSE(steam.IsActive());
    EXPECT_FALSE(galaxy.IsActive());
    EXPECT_EQ(steamApi.mUnregistered, (std::vector<int>{1101, 1102, 1103}));
    EXPECT_EQ(galaxyApi.mUnregistered, (std::vector<int>{12, 13, 14, 7}));
    EXPECT_EQ(log, (CallLog{"steam FreeLibrary", "galaxy FreeLibrary"}));
    steam.Shutdown();
    galaxy.Shutdown();
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(StoreLayersTest, ThePlatformForwardsToBothLayers) {
    // Before Steam's statistics, pages go to the browser; the overlay takes them after.
    PC().StartExternalPlatforms();
    Frame();
    PC().OpenURL("https://example.com/a");
    PC().OpenAchievementUI();
    EXPECT_TRUE(steamApi.mOverlays.empty());
    steamApi.PostStatsReceived();
    Frame();
    PC().OpenURL("https://example.com/b");
    PC().OpenAchievementUI();
    steamApi.mbOverlay = false;
    PC().OpenURL("https://example.com/c");
    EXPECT_EQ(mStarted, (std::vector<std::string>{"https://example.com/a", "https://example.com/c"}));
    EXPECT_EQ(steamApi.mOverlays, (std::vector<std::string>{"page https://example.com/b", "Achievements"}));

    PC().UnlockAchievement("WON");
    EXPECT_EQ(steamApi.mSetAchievements, std::vector<std::string>{"WON"});
    EXPECT_EQ(galaxyApi.mSetAchievements, std::vector<std::string>{"WON"});

    // Setters reach both and answer the second's result; getters ask Steam while active.
    log.clear();
    EXPECT_TRUE(PC().SetStatInt("kills", 3));
    EXPECT_TRUE(PC().SetStatFloat("time", 1.5f));
    EXPECT_EQ(log, (CallLog{"steam SetStat kills", "galaxy SetStatInt kills", "steam SetStat time",
                            "galaxy SetStatFloat time"}));
    galaxyApi.mbError = true;
    EXPECT_FALSE(PC().SetStatInt("kills", 4)) << "Galaxy's answer";
    EXPECT_EQ(steamApi.mIntStats["kills"], 4);
    galaxyApi.mbError = false;
    steamApi.mIntStats["kills"] = 10;
    galaxyApi.mIntStats["kills"] = 20;
    int32_t value = 0;
    EXPECT_TRUE(PC().GetStatInt("kills", value));
    EXPECT_EQ(value, 10);
    float seconds = 0.0f;
    EXPECT_TRUE(PC().GetStatFloat("time", seconds));
    EXPECT_EQ(seconds, 1.5f);

    log.clear();
    PC().ResetStatsAndAchievements(true);
    EXPECT_EQ(log, (CallLog{"steam ResetAllStats true", "galaxy ResetStatsAndAchievements"}));

    // Galaxy's status only when the internet test answers true.
    PC().SetUserContext("steam_display", "In the cellar");
    mbInternet = false;
    PC().SetUserContext("steam_display", "In the attic");
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(steamApi.mPresence, (Pairs{{"steam_display", "In the cellar"}, {"steam_display", "In the attic"}}));
    EXPECT_EQ(galaxyApi.mPresence, (Pairs{{"status", "In the cellar"}}));

    // With Steam gone, getters ask Galaxy.
    CallLog calls;
    FakeSteamApi absent(&calls);
    SteamStoreLayer inactive(absent);
    InstallSteamLayer(&inactive);
    EXPECT_TRUE(PC().GetStatInt("kills", value));
    EXPECT_EQ(value, 20);
    InstallSteamLayer(&steam);
}

TEST_F(StoreLayersTest, TheAchievementListIsSteamsWhileActiveElseGalaxys) {
    steamApi.mServer = {{"B", true}, {"A", false}};
    galaxyApi.mServer = {{"chapter1_complete", true}};
    StartBoth();
    ASSERT_TRUE(Run("local t = PlatformGetAchievements({'B', 'A'}); _b = t.B.achieved; _a = t.A.achieved; _id = t.B.id"));
    EXPECT_EQ(Global("_b"), "true");
    EXPECT_EQ(Global("_a"), "false");
    EXPECT_EQ(Global("_id"), "B");
    EXPECT_EQ(steamApi.mQueried, (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(galaxyApi.mQueried, (std::vector<std::string>{"B", "A"}));

    CallLog calls;
    FakeSteamApi absent(&calls);
    SteamStoreLayer inactive(absent);
    InstallSteamLayer(&inactive);
    ASSERT_TRUE(Run("local t = PlatformGetAchievements({'chapter1.complete'}); _g = t.chapter1_complete.id; "
                    "_ga = t.chapter1_complete.achieved; _gb = t.B.id"));
    EXPECT_EQ(Global("_g"), "chapter1.complete");
    EXPECT_EQ(Global("_ga"), "true");
    EXPECT_EQ(Global("_gb"), "B");
    InstallSteamLayer(&steam);
}

TEST_F(StoreLayersTest, SteamWaitsForTheStatisticsOfItsOwnGame) {
    PC().StartExternalPlatforms();
    Frame();
    EXPECT_EQ(steamApi.mRegistered, (std::vector<int>{1101, 1102, 1103}));
    steamApi.mServer = {{"B", true}, {"A", true}, {"C", false}};

    // Before the statistics: nothing is queued, nothing answered, the table is empty.
    steam.UnlockAchievement("A");
    int32_t value = 0;
    EXPECT_FALSE(steam.SetStatInt("kills", 1));
    EXPECT_FALSE(steam.GetStatInt("kills", value));
    steam.FindOrAddAchievement("B");
    steam.FindOrAddAchievement("A");
    std::vector<StoreAchievement> list;
    steam.GetAchievements(list);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(steamApi.mQueried.empty());

    // A notice for another game (the app id's upper bits kept) changes nothing.
    steamApi.Post(plat::kSteamUserStatsReceived, steamApi.mAppID, plat::kSteamResultOK);
    steamApi.Post(plat::kSteamUserStatsReceived, steamApi.mAppID & 0xFFFFFF, 2);
    Frame();
    EXPECT_FALSE(steam.IsReady());
    steamApi.PostStatsReceived();
    Frame();
    ASSERT_TRUE(steam.IsReady());
    EXPECT_TRUE(steamApi.mSetAchievements.empty()) << "the early unlock was not queued";
    EXPECT_EQ(steamApi.Count("steam StoreStats"), 0u);
    steam.GetAchievements(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].mName, "A");
    EXPECT_TRUE(list[0].mbAchieved);
    EXPECT_EQ(list[1].mId, "B");
    EXPECT_TRUE(list[1].mbAchieved);

    // A constraint broken on the server re-reads every entry; other results do nothing.
    steamApi.mQueried.clear();
    steamApi.mServer["A"] = false;
    steamApi.Post(plat::kSteamUserStatsStored, steamApi.mAppID & 0xFFFFFF, plat::kSteamResultOK);
    Frame();
    EXPECT_TRUE(steamApi.mQueried.empty());
    steamApi.Post(plat::kSteamUserStatsStored, steamApi.mAppID & 0xFFFFFF, plat::kSteamResultInvalidParam);
    Frame();
    EXPECT_EQ(steamApi.mQueried, (std::vector<std::string>{"A", "B"}));
    steam.GetAchievements(list);
    EXPECT_FALSE(list[0].mbAchieved);

    // An unlock notice adds an id never asked for; progress notices do nothing.
    steamApi.Post(plat::kSteamUserAchievementStored, steamApi.mAppID & 0xFFFFFF, 0, "D", 3, 10);
    steamApi.Post(plat::kSteamUserAchievementStored, steamApi.mAppID & 0xFFFFFF, 0, "E", 0, 0);
    Frame();
    steam.GetAchievements(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].mName, "E");
    EXPECT_TRUE(list[2].mbAchieved);
}

TEST_F(StoreLayersTest, SteamStoresUntilItWorksAndClearsOnlyAfterASuccessfulReset) {
    steamApi.mServer = {{"A", true}};
    StartBoth();
    steam.FindOrAddAchievement("A");
    steamApi.mbStoreSucceeds = false;
    steam.UnlockAchievement("A");
    Frame();
    Frame();
    EXPECT_EQ(steamApi.Count("steam StoreStats"), 2u);
    steamApi.mbStoreSucceeds = true;
    Frame();
    Frame();
    EXPECT_EQ(steamApi.Count("steam StoreStats"), 3u);

    std::vector<StoreAchievement> list;
    steamApi.mbResetSucceeds = false;
    steam.ResetStats(true);
    steam.GetAchievements(list);
    EXPECT_TRUE(list[0].mbAchieved) << "a failing reset keeps the states";
    steamApi.mbResetSucceeds = true;
    steam.ResetStats(false);
    steam.GetAchievements(list);
    EXPECT_TRUE(list[0].mbAchieved);
    steam.ResetStats(true);
    steam.GetAchievements(list);
    EXPECT_FALSE(list[0].mbAchieved);

    steam.SetPresence(String(100, 'k'), String(300, 'v'));
    ASSERT_EQ(steamApi.mPresence.size(), 1u);
    EXPECT_EQ(steamApi.mPresence[0].first, std::string(63, 'k'));
    EXPECT_EQ(steamApi.mPresence[0].second, std::string(255, 'v'));
}

TEST_F(StoreLayersTest, SteamAsksForStatisticsOnlyForALoggedOnUser) {
    steamApi.mbLoggedOn = false;
    PC().StartExternalPlatforms();
    Frame();
    EXPECT_TRUE(steam.IsActive());
    EXPECT_EQ(steamApi.Count("steam RequestCurrentStats"), 0u);
    EXPECT_EQ(steam.GetUserID(), 0u);
}

TEST_F(StoreLayersTest, GalaxySignsInPrintingEachNotification) {
    const size_t mark = ConsoleMark();
    PC().StartExternalPlatforms();
    Frame();
    galaxyApi.Later([&] { galaxyApi.StoreListener()->OnUserStatsAndAchievementsStoreSuccess(); });
    galaxyApi.Later([&] { galaxyApi.StoreListener()->OnUserStatsAndAchievementsStoreFailure(1); });
    galaxyApi.Later([&] { galaxyApi.AchievementListener()->OnAchievementUnlocked("end_game"); });
    galaxyApi.Later([&] {
        galaxyApi.Auth()->OnAuthLost();
    });
    galaxyApi.Later([&] {
        static_cast<plat::GalaxyStatsRetrieveListener*>(galaxyApi.Listener(plat::kGalaxyStatsRetrieveListener))
            ->OnUserStatsAndAchievementsRetrieveFailure(1, 2);
    });
    galaxyApi.mSignInAnswers = {Answer::kFailure};
    Frame();
    Frame();
    EXPECT_EQ(ConsoleSince(mark), (std::vector<std::string>{
                                      "GOG GALAXY: Authentication completed",
                                      "GOG GALAXY: Stats retrieved!",
                                      "GOG GALAXY: Stat stored!",
                                      "GOG GALAXY: Stats store failed!",
                                      "GOG GALAXY: Achievement end_game stored",
                                      "GOG GALAXY: Lost authentication",
                                      "GOG GALAXY: Stats retrieve failed!",
                                      "GOG GALAXY: Failed to authenticate because of 3",
                                  }));
    // "end_game" comes back as "end.game".
    std::vector<StoreAchievement> list;
    galaxy.GetAchievements(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].mName, "end_game");
    EXPECT_EQ(list[0].mId, "end.game");
    EXPECT_TRUE(list[0].mbAchieved);
}

TEST_F(StoreLayersTest, AFailedSignInEndsTheWaitAndALaterSuccessBringsTheStatistics) {
    galaxyApi.mSignInAnswers = {Answer::kFailure, Answer::kNone};
    galaxyApi.mbSignedIn = false;
    PC().StartExternalPlatforms();
    Frame();
    EXPECT_EQ(galaxyApi.Count("galaxy SignIn"), 2u) << "signed in again after the failure";
    EXPECT_EQ(galaxyApi.Count("galaxy ProcessData"), 2u) << "the wait ended with the failure";
    EXPECT_TRUE(galaxy.IsActive());
    EXPECT_FALSE(galaxy.IsReady());
    int32_t value = 0;
    EXPECT_FALSE(galaxy.GetStatInt("kills", value));

    galaxyApi.Later([&] {
        galaxyApi.mbSignedIn = true;
        galaxyApi.Auth()->OnAuthSuccess();
    });
    Frame(); // success: statistics asked for
    EXPECT_FALSE(galaxy.IsReady());
    Frame(); // statistics in
    EXPECT_TRUE(galaxy.IsReady());
    galaxyApi.mIntStats["kills"] = 5;
    EXPECT_TRUE(galaxy.GetStatInt("kills", value));
    EXPECT_EQ(value, 5);
}

TEST_F(StoreLayersTest, AStoreThatNeverAnswersEndsTheSignInWaitAtTheLimit) {
    galaxyApi.mSignInAnswers = {Answer::kNone};
    PC().StartExternalPlatforms();
    Frame();
    EXPECT_TRUE(galaxy.IsActive());
    EXPECT_FALSE(galaxy.IsReady());
    // One poll per clock second until the limit, then the frame's own poll.
    EXPECT_EQ(galaxyApi.Count("galaxy ProcessData"), size_t(GalaxyStoreLayer::kSignInLimitSeconds) + 1);
    Frame();
    EXPECT_EQ(galaxyApi.Count("galaxy SignIn"), 1u);
}

TEST_F(StoreLayersTest, GalaxyNamesAchievementsWithUnderscores) {
    galaxyApi.mServer = {{"chapter1_complete", true}};
    StartBoth();
    galaxy.FindOrAddAchievement("chapter1.complete");
    EXPECT_EQ(galaxyApi.mQueried, std::vector<std::string>{"chapter1_complete"});
    galaxy.UnlockAchievement("chapter1.complete");
    EXPECT_EQ(galaxyApi.mSetAchievements, std::vector<std::string>{"chapter1.complete"}) << "passed unchanged";
    std::vector<StoreAchievement> list;
    galaxy.GetAchievements(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].mName, "chapter1_complete");
    EXPECT_EQ(list[0].mId, "chapter1.complete");
    EXPECT_TRUE(list[0].mbAchieved);
}

TEST_F(StoreLayersTest, GalaxyFailuresArePrintedAndAStoreWithAnErrorStaysPending) {
    galaxyApi.mServer = {{"A", true}};
    StartBoth();
    galaxy.FindOrAddAchievement("A");
    const size_t mark = ConsoleMark();

    galaxy.ResetStats(false);
    EXPECT_EQ(galaxyApi.Count("galaxy ResetStatsAndAchievements"), 0u);
    galaxyApi.mbResetThrows = true;
    galaxy.ResetStats(true);
    std::vector<StoreAchievement> list;
    galaxy.GetAchievements(list);
    EXPECT_TRUE(list[0].mbAchieved);
    galaxyApi.mbPresenceThrows = true;
    galaxy.SetPresence("k", "v");
    EXPECT_EQ(ConsoleSince(mark), (std::vector<std::string>{"error resetting stats", "error SetRichPresenceContext"}));
    galaxyApi.mbResetThrows = false;
    galaxy.ResetStats(true);
    galaxy.GetAchievements(list);
    EXPECT_FALSE(list[0].mbAchieved);

    galaxy.UnlockAchievement("A");
    galaxyApi.mbError = true;
    Frame();
    Frame();
    EXPECT_EQ(galaxyApi.Count("galaxy StoreStatsAndAchievements"), 2u);
    galaxyApi.mbError = false;
    Frame();
    Frame();
    EXPECT_EQ(galaxyApi.Count("galaxy StoreStatsAndAchievements"), 3u);
}

} // namespace
