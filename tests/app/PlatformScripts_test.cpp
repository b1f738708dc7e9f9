// The platform, platform-status and host families as scripts see them, over a fake
// platform object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/EnginePreferences.h"
#include "app/EngineSubsystems.h"
#include "app/FrameTimer.h"
#include "app/GamePad.h"
#include "app/ScriptEventRecorder.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/Vector.h"
#include "meta/Map.h"
#include "meta/ValueTypes.h"
#include "resource/PropertySet.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptManager.h"
#include "support/PlatformScriptFixture.h"

namespace {

class PlatformScriptsTest : public test::PlatformScriptFixture {};

struct AnswerCase {
    const char* call;
    const char* answer;
};

TEST_F(PlatformScriptsTest, FixedAndForwardedAnswers) {
    const AnswerCase cases[] = {
        // Fixed "no".
        {"IsRunningFromPack()", "false"},
        {"IsSaveGameCorrupt()", "false"},
        {"IsSystemUIShowing()", "false"},
        {"GameRelaunched()", "false"},
        {"ShowSystemMessageUI()", "false"},
        {"PlatformCanOpenURL()", "false"},
        {"PlatformIsAgeRestricted()", "false"},
        {"PlatformUpdateStats()", "false"},
        {"PlatformFlushStats()", "false"},
        {"PlatformUpdateNotification()", "false"},
        {"RegistryKeyExists('Settings')", "false"},
        // "Yes", fixed or from the platform.
        {"IsUserOnline()", "true"},
        {"PlatformIsUserSpaceAvailable()", "true"},
        {"IsStorageSelected()", "true"},
        {"GetPrefsLoaded()", "true"},
        {"IsUserSignedIn()", "true"},
        // Nothing there.
        {"GetStats()", "nil"},
        {"GetStatsMeta()", "nil"},
        {"GetProfile()", "nil"},
        {"GetFriends()", "nil"},
        {"PlatformGetStatsByRank()", "nil"},
        {"PlatformGetStatsByXUID()", "nil"},
        {"PlatformGetStatsByXUIDList()", "nil"},
        // Texts.
        {"GetConnectionStatus()", "'Connected'"},
        {"GetCurrentUserXUID()", "''"},
        {"PlatformGetLaunchURL()", "''"},
        {"IOSGetCountryCode()", "'US'"},
        {"PlatformGetDeviceType()", "'PC'"},
        {"PlatformGetDeviceName()", "'testhost'"},
        {"PlatformGetMachineID()", "'1234'"},
        {"PlatformGetRegion()", "''"},
        {"PlatformGetUserID()", "''"},
        {"PlatformGetOsString()", "''"},
        {"MailSendAllEmails()", "0"},
        // No results, and nothing waits.
        {"SetMessagesWhileLoading(true)", "none"},
        {"UpdateStatsAndWait()", "none"},
        {"UpdateAchievementsAndWait()", "none"},
        {"UpdateProfileAndWait()", "none"},
        {"UpdateFriendsAndWait(1, 2)", "none"},
        {"UpdateStatInt64('0x10', 5, 'x', 2)", "none"},
        {"ShowGamerCardUI()", "none"},
        {"PlatformGetFriends()", "none"},
        {"PlatformShowActivityIndicator()", "none"},
        {"PlatformSetExternalScreenCutoff('a', 3)", "none"},
        {"PlatformRatingEventNotify()", "none"},
        {"OrbSendTracking('start', '1.0', true)", "none"},
        {"PimFunc2()", "none"},
    };
    for (const AnswerCase& c : cases) EXPECT_EQ(Answer(c.call), c.answer) << c.call;
    EXPECT_TRUE(Lines("ScriptError").empty()) << "no stub left among them";
}

TEST_F(PlatformScriptsTest, QuestionsFollowThePlatformsAnswers) {
    mpPlatform->mbStorage = false;
    mpPlatform->mbSignedIn = false;
    mpPlatform->mbOnline = true;
    mpPlatform->mbRunningFromPack = true;
    mpPlatform->mUserID = "76561";
    const AnswerCase cases[] = {
        {"IsStorageSelected()", "false"},
        {"GetPrefsLoaded()", "false"},
        {"PlatformIsUserSpaceAvailable()", "false"},
        {"IsUserSignedIn()", "false"},
        {"PlatformIsConnectedToInternet()", "true"},
        {"IsRunningFromPack()", "true"},
        {"PlatformGetUserID()", "'76561'"},
        {"IsUserOnline()", "true"}, // fixed
    };
    for (const AnswerCase& c : cases) EXPECT_EQ(Answer(c.call), c.answer) << c.call;
}

TEST_F(PlatformScriptsTest, WithoutAPlatformObjectQuestionsAnswerNo) {
    Platform::Destroy();
    const AnswerCase cases[] = {
        {"IsStorageSelected()", "false"},
        {"PlatformGetMachineID()", "''"},
        {"PlatformGetDeviceType()", "''"},
        {"PlatformGlobalData_Set('g', 'k', 3)", "false"},
        {"PlatformGlobalData_Get('g', 'k')", "''"},
        {"PlatformGetStat('s')", "nil"},
        {"PlatformGetAchievements({'a'})", "none"},
        {"RegistryGetValue('g', 'k')", "0"},
        {"GetUserSystemLanguage()", "nil"},
        {"PlatformOpenURL('https://example.com/')", "none"},
    };
    for (const AnswerCase& c : cases) EXPECT_EQ(Answer(c.call), c.answer) << c.call;
}

TEST_F(PlatformScriptsTest, KeyboardAndNotificationStubsLeaveOneEmptyLineEach) {
    ConsoleBase* console = GetEngineConsole();
    for (const char* call : {"PlatformShowKeyboard()", "PlatformHideKeyboard()", "PlatformRegisterNotification()"}) {
        const size_t before = console->GetLineCount();
        EXPECT_EQ(Answer(call), "none") << call;
        ASSERT_EQ(console->GetLineCount(), before + 1) << call;
        const ConsoleBase::Line line = console->GetLine(before);
        EXPECT_EQ(line.mLevel, 0) << call;
        EXPECT_EQ(line.mChannel, "") << call;
        EXPECT_EQ(line.mText, "") << call;
    }
}

TEST_F(PlatformScriptsTest, EveryNameOfTheFamiliesIsARealFunction) {
    const char* names[] = {
        "StartExternalPlatforms", "PlatformGlobalData_Set", "pgds", "PlatformGlobalData_Get", "pgdg",
        "PlatformUpdateActivityIndicator", "PlatformHideActivityIndicator", "PlatformEnableExternalScreenCutoff",
        "PlatformRatingSetStrings", "PlatformRatingSetParameters", "PlatformOpenStore", "PlatformOpenURL",
        "PlatformUnlockAchievement", "PlatformResetStatsAndAchievements", "PlatformOpenAchievementUI",
        "PlatformOpenAchivementUI", "PlatformGetAchievements", "PlatformGetStat", "PlatformSetStat",
        "PlatformSetUserContext", "PlatformRequestSignIn", "ShowStorageDeviceSelectionUI", "ShowSignInUI",
        "SetNotifyPositionUI", "WriteGamerPicture", "InputSetJoystickDeadzone", "StorageDeviceErrorOnRemoval",
        "SetContentName", "SetContentSize", "InputEnableJoystick", "InputIsJoystickEnabled",
        "InputSetCursorLimits", "StartPlayingGame", "StopPlayingGame", "GetAchievements", "ShowAchievementsUI",
        "ShowMarketplaceUI", "WriteAchievement", "SetRichPresenceGameState", "GetQuillmarkApplicationID", "Execute", "RegistryGetValue",
        "RegistrySetValue", "RegionGetGeo", "RegionGetLocale", "GetUserSystemLanguage", "gic",
        "CogwrightHashString", "InstallGetPath", "InstallGetLanguage", "InstallGetManual", "InstallGetReadme",
        "InstallGetUninstaller", "GetInstallPath", "MailInit", "MailGetMailboxEmailIDs",
        "MailDeleteMailboxEmail",
    };
    for (const char* name : names) {
        EXPECT_TRUE(ScriptFunctionExists(name)) << name;
        bool stub = false;
        for (int family = 0; family < kScriptFunctionFamilyCount; ++family)
            for (const ScriptFunctionNode* n = GetScriptFunctionList(family)->mpFirst; n; n = n->mpNext)
                if (std::string(n->mpName) == name) stub = stub || n->mbStub;
        EXPECT_FALSE(stub) << name;
    }
    // Show-command names are texts, not functions; the sound system's two belong to the
    // sound family now, not to this one.
    EXPECT_FALSE(ScriptFunctionExists("SW_HIDE"));
    EXPECT_FALSE(ScriptFunctionExists("SW_SHOWMAXIMIZED"));
    EXPECT_FALSE(ScriptFunctionExists("inbox"));
    for (const ScriptFunctionNode* n = GetScriptFunctionList(kFamilyPlatform)->mpFirst; n; n = n->mpNext)
        EXPECT_NE(std::string(n->mpName).rfind("SoundSystem", 0), 0u) << n->mpName;
}

TEST_F(PlatformScriptsTest, GlobalDataStoresTextsAndNumbersOnly) {
    EXPECT_EQ(Answer("PlatformGlobalData_Set('g', 'k', 3)"), "true");
    EXPECT_EQ(Answer("PlatformGlobalData_Get('g', 'k')"), "'3'");
    EXPECT_EQ(Answer("pgds('g', 'name', 'Ann')"), "true");
    EXPECT_EQ(Answer("pgdg('g', 'name')"), "'Ann'");
    EXPECT_EQ(Answer("pgdg('g', 'k')"), "'3'");

    const size_t writes = mpPlatform->mCalls.size();
    EXPECT_EQ(Answer("PlatformGlobalData_Set('g', 'k', {})"), "false");
    EXPECT_EQ(Answer("pgds('g', 'k', nil)"), "false");
    EXPECT_EQ(Answer("pgds('g', 'k')"), "false");
    EXPECT_EQ(Answer("pgds('g', 'k', true)"), "false");
    EXPECT_EQ(mpPlatform->mCalls.size(), writes) << "nothing stored";
    EXPECT_EQ(Answer("pgdg('g', 'k')"), "'3'");

    EXPECT_EQ(Answer("PlatformGlobalData_Get('g', 'never')"), "''");
    EXPECT_EQ(Answer("pgdg('nogroup', 'k')"), "''");

    mpPlatform->mbRegistryWrites = false;
    EXPECT_EQ(Answer("pgds('g', 'k', 'x')"), "false") << "the platform's refusal comes back";
}

// Records the event frames the script functions make.
struct RecordingEvents : ScriptEventRecorder {
    struct Item {
        Symbol key;
        Symbol symbol;
        int64_t number = 0;
        int severity = 0;
        uint32_t flags = 0;
    };
    std::vector<std::string> sources;
    std::vector<Item> items;
    int ends = 0;
    const std::vector<std::string>* pCalls = nullptr;
    size_t callsAtEnd = 0;
    void Begin(const char* source, int) override { sources.emplace_back(source); }
    void AddSymbolItem(const Symbol& key, const Symbol& value, int severity, uint32_t flags) override {
        items.push_back({key, value, 0, severity, flags});
    }
    void AddInt64Item(const Symbol& key, int64_t value, int severity, uint32_t flags) override {
        items.push_back({key, Symbol(), value, severity, flags});
    }
    void End() override {
        ++ends;
        callsAtEnd = pCalls->size();
    }
};

uint32_t gClockMs = 0;
// Every read is one 150 ms frame later.
uint32_t SteppingClock() { return gClockMs += 150; }

TEST_F(PlatformScriptsTest, OpenURLRecordsItsEventBeforeOpening) {
    FrameTimer::ResetForTest();
    RecordingEvents events;
    events.pCalls = &mpPlatform->mCalls;
    SetScriptEventRecorder(&events);
    for (const char* url : {"https://example.com/a", ""}) {
        events = RecordingEvents();
        events.pCalls = &mpPlatform->mCalls;
        const size_t before = mpPlatform->mCalls.size();
        EXPECT_EQ(Answer(std::string("PlatformOpenURL('") + url + "')"), "none");
        ASSERT_EQ(events.sources.size(), 1u) << url;
        EXPECT_EQ(events.sources[0], "LuaPlatform");
        ASSERT_EQ(events.items.size(), 2u) << url;
        EXPECT_EQ(events.items[0].key, Symbol("Platform Open URL"));
        EXPECT_EQ(events.items[0].symbol, Symbol(url));
        EXPECT_EQ(events.items[0].severity, 10);
        EXPECT_EQ(events.items[0].flags, 0u);
        EXPECT_EQ(events.items[1].key, Symbol("Time"));
        EXPECT_EQ(events.items[1].number, 0) << "no game time has passed";
        EXPECT_EQ(events.items[1].severity, 10);
        EXPECT_EQ(events.items[1].flags, 2u);
        EXPECT_EQ(events.ends, 1);
        EXPECT_EQ(events.callsAtEnd, before) << "the event is closed before the platform opens";
        ASSERT_EQ(mpPlatform->mCalls.size(), before + 1);
        EXPECT_EQ(mpPlatform->mCalls.back(), std::string("OpenURL(") + url + ")");
    }
    // The time is the game's total time, truncated: ten frames of 150 ms make 1.5 s.
    FrameTimer::SetClock(&SteppingClock);
    FrameTimer::Start();
    for (int i = 0; i < 10; ++i) FrameTimer::Tick();
    events = RecordingEvents();
    events.pCalls = &mpPlatform->mCalls;
    ASSERT_GT(FrameTimer::GetTotalGameTime(), 1.0f);
    ASSERT_LT(FrameTimer::GetTotalGameTime(), 2.0f);
    EXPECT_EQ(Answer("PlatformOpenURL('https://example.com/t')"), "none");
    ASSERT_EQ(events.items.size(), 2u);
    EXPECT_EQ(events.items[1].number, 1);
    FrameTimer::SetClock(nullptr);
    FrameTimer::ResetForTest();

    SetScriptEventRecorder(nullptr);
    EXPECT_EQ(Answer("PlatformOpenURL('https://example.com/b')"), "none");
    EXPECT_EQ(mpPlatform->mCalls.back(), "OpenURL(https://example.com/b)") << "no recorder: opens all the same";
}

TEST_F(PlatformScriptsTest, ForwardsReachThePlatformWithTheirArguments) {
    const struct {
        const char* call;
        const char* reached;
    } cases[] = {
        {"StartExternalPlatforms()", "StartExternalPlatforms"},
        {"PlatformOpenStore('dlc1')", "OpenStore(dlc1)"},
        {"ShowMarketplaceUI('x')", "OpenStore(x)"},
        {"ShowMarketplaceUI('x', 4)", "OpenStore(x)"},
        {"ShowMarketplaceUI('x', 4, 5)", "OpenStore()"},
        {"ShowMarketplaceUI()", "OpenStore()"},
        {"WriteAchievement('ACH_1')", "UnlockAchievement(ACH_1)"},
        {"PlatformUnlockAchievement('ACH_2')", "UnlockAchievement(ACH_2)"},
        {"PlatformResetStatsAndAchievements(true)", "ResetStatsAndAchievements(true)"},
        {"PlatformResetStatsAndAchievements()", "ResetStatsAndAchievements(false)"},
        {"PlatformSetUserContext('Chapter', 'two')", "SetUserContext(Chapter,two)"},
        {"SetRichPresenceGameState('Menu')", "SetUserContext(GameState,Menu)"},
        {"PlatformOpenAchievementUI()", "OpenAchievementUI"},
        {"PlatformOpenAchivementUI()", "OpenAchievementUI"},
        {"ShowAchievementsUI()", "OpenAchievementUI"},
        {"PlatformRequestSignIn(true)", "RequestSession(true)"},
        {"StartPlayingGame()", "RequestSession(true)"},
        {"StopPlayingGame()", "RequestSession(false)"},
    };
    for (const auto& c : cases) {
        mpPlatform->mCalls.clear();
        EXPECT_EQ(Answer(c.call), "none") << c.call;
        ASSERT_EQ(mpPlatform->mCalls.size(), 1u) << c.call;
        EXPECT_EQ(mpPlatform->mCalls[0], c.reached) << c.call;
    }
}

TEST_F(PlatformScriptsTest, StatisticsReadAndWriteByType) {
    mpPlatform->mFloatStats["s"] = 2.5f;
    mpPlatform->mIntStats["s"] = 7;
    EXPECT_EQ(Answer("PlatformGetStat('s')"), "2.5");
    EXPECT_EQ(Answer("PlatformGetStat('s', 'float')"), "2.5");
    EXPECT_EQ(Answer("PlatformGetStat('s', 'int')"), "7");
    EXPECT_EQ(Answer("PlatformGetStat('missing')"), "nil");
    EXPECT_EQ(Answer("PlatformGetStat('missing', 'int')"), "nil");

    EXPECT_EQ(Answer("PlatformSetStat('a', 2.9, 'int')"), "none");
    EXPECT_EQ(Answer("PlatformSetStat('b', -2.9, 'int')"), "none");
    EXPECT_EQ(Answer("PlatformSetStat('c', '0x10', 'int')"), "none");
    EXPECT_EQ(Answer("PlatformSetStat('d', '010', 'int')"), "none");
    EXPECT_EQ(Answer("PlatformSetStat('e', 'x', 'int')"), "none");
    const std::vector<std::pair<std::string, int32_t>> ints = {{"a", 2}, {"b", -2}, {"c", 16}, {"d", 8}, {"e", 0}};
    EXPECT_EQ(mpPlatform->mIntWrites, ints);

    EXPECT_EQ(Answer("PlatformSetStat('f', '1.25')"), "none");
    EXPECT_EQ(Answer("PlatformSetStat('g', 'junk')"), "none");
    EXPECT_EQ(Answer("PlatformSetStat('h', 3.5, 'float')"), "none");
    const std::vector<std::pair<std::string, float>> floats = {{"f", 1.25f}, {"g", 0.0f}, {"h", 3.5f}};
    EXPECT_EQ(mpPlatform->mFloatWrites, floats);

    mpPlatform->mIntWrites.clear();
    mpPlatform->mFloatWrites.clear();
    EXPECT_EQ(Answer("PlatformSetStat('i', true, 'int')"), "none");
    EXPECT_EQ(Answer("PlatformSetStat('j', {})"), "none");
    EXPECT_EQ(Answer("PlatformSetStat('k')"), "none");
    EXPECT_TRUE(mpPlatform->mIntWrites.empty());
    EXPECT_TRUE(mpPlatform->mFloatWrites.empty()) << "neither number nor text: nothing written";
    EXPECT_TRUE(Lines("ScriptError").empty());
}

TEST_F(PlatformScriptsTest, AnUnknownStatTypeIsReportedAndReadsAsFloat) {
    mpPlatform->mFloatStats["s"] = 2.5f;
    mpPlatform->mIntStats["s"] = 7;
    // Reports are made inside script threads.
    ASSERT_TRUE(Run("ThreadStart(function() _a = PlatformGetStat('s', 'Int'); PlatformSetStat('t', 4.5, 'INT') end)"));
    EXPECT_EQ(Global("_a"), "2.5");
    const std::vector<std::pair<std::string, float>> floats = {{"t", 4.5f}};
    EXPECT_EQ(mpPlatform->mFloatWrites, floats);
    EXPECT_TRUE(mpPlatform->mIntWrites.empty());
    const std::vector<std::string> errors = Lines("ScriptError");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("PlatformGetStat"), std::string::npos);
    EXPECT_NE(errors[0].find("'Int'"), std::string::npos);
    EXPECT_NE(errors[1].find("PlatformSetStat"), std::string::npos);
}

TEST_F(PlatformScriptsTest, AchievementListsAskForTheNamesGiven) {
    EXPECT_EQ(Answer("type(PlatformGetAchievements({'a', 7, {}, 'gotb'}))"), "'table'");
    const std::vector<std::string> asked = {"a", "7", "", "gotb"};
    EXPECT_EQ(mpPlatform->mAskedAchievements, asked) << "a non-text element asks for the empty name";
    ASSERT_TRUE(Run("local t = PlatformGetAchievements(); _id = t.gotb.id; _got = t.gotb.achieved; _a = t.a.achieved"));
    EXPECT_EQ(Global("_id"), "id_gotb");
    EXPECT_EQ(Global("_got"), "true");
    EXPECT_EQ(Global("_a"), "false");
    EXPECT_EQ(mpPlatform->mAskedAchievements.size(), 4u) << "no argument: no names";
    EXPECT_EQ(Answer("type(PlatformGetAchievements('a'))"), "'table'");
    EXPECT_EQ(mpPlatform->mAskedAchievements.size(), 4u) << "a non-table: no names";
}

TEST_F(PlatformScriptsTest, OutsideAThreadTheHandingFunctionsGiveNoThreadAndReturn) {
    for (const char* call : {"PlatformRequestSignIn(false)", "PlatformGetAchievements()", "PlatformOpenAchievementUI()",
                             "PlatformOpenAchivementUI()", "StartPlayingGame()", "GetAchievements()"}) {
        mpPlatform->mThreadGiven.clear();
        mpPlatform->mbSleepOnAchievements = true; // a thread would be put to sleep
        std::string message;
        EXPECT_TRUE(Run(std::string("_r = 'before'; ") + call + "; _r = 'after'", &message)) << call << message;
        EXPECT_EQ(Global("_r"), "after") << call;
        ASSERT_EQ(mpPlatform->mThreadGiven.size(), 1u) << call;
        EXPECT_FALSE(mpPlatform->mThreadGiven[0]) << call;
    }
}

TEST_F(PlatformScriptsTest, InAThreadTheCallGivesTheThreadAndGoesOnWhenNotSlept) {
    ASSERT_TRUE(Run("ThreadStart(function() PlatformRequestSignIn(true); StopPlayingGame(); "
                    "UpdateStatsAndWait(); UpdateAchievementsAndWait(); UpdateProfileAndWait(); UpdateFriendsAndWait(1); "
                    "local t = GetAchievements(); _t = type(t); _done = true end)"));
    EXPECT_EQ(Global("_done"), "true") << "nothing waits";
    EXPECT_EQ(Global("_t"), "table");
    const std::vector<bool> given = {true, true, true};
    EXPECT_EQ(mpPlatform->mThreadGiven, given);
}

TEST_F(PlatformScriptsTest, ASleepingThreadResumesWithThePlatformsLaterAnswer) {
    mpPlatform->mbSleepOnAchievements = true;
    ASSERT_TRUE(Run("_co = ThreadStart(function() _stage = 'asking'; "
                    "local t = PlatformGetAchievements({'gotit', 'other'}); "
                    "_id = t.gotit.id; _got = t.gotit.achieved; _other = t.other.achieved; _stage = 'resumed' end)"));
    EXPECT_EQ(Global("_stage"), "asking");
    ASSERT_TRUE(mpPlatform->mSleeper);
    ScriptManager::Update();
    ScriptManager::Update();
    EXPECT_EQ(Global("_stage"), "asking") << "asleep until the platform answers";
    mpPlatform->WakeWithTable();
    EXPECT_EQ(Global("_stage"), "resumed");
    EXPECT_EQ(Global("_id"), "id_gotit");
    EXPECT_EQ(Global("_got"), "true");
    EXPECT_EQ(Global("_other"), "false");
}

TEST_F(PlatformScriptsTest, JoystickSwitchAndCursorLimits) {
    GamePad::ResetForTest();
    EXPECT_EQ(Answer("InputIsJoystickEnabled()"), "true");
    EXPECT_EQ(Answer("InputEnableJoystick(false)"), "none");
    EXPECT_EQ(Answer("InputIsJoystickEnabled()"), "false");
    EXPECT_FALSE(GamePad::SticksEnabled());
    EXPECT_EQ(Answer("InputEnableJoystick(1)"), "none");
    EXPECT_EQ(Answer("InputIsJoystickEnabled()"), "true");

    EnginePreferences prefs;
    EngineSubsystems::Get().preferences = &prefs;
    prefs.Create();
    prefs.Get()->SetKeyValue(Symbol("Fullscreen Size"), Vector2(1920.0f, 1080.0f), true);
    // Fractions of the full-screen size, each held to [0, 1].
    const struct {
        const char* call;
        Vector2 min, max;
    } cases[] = {
        {"InputSetCursorLimits(0, 0, 1, 1)", {0.0f, 0.0f}, {1920.0f, 1080.0f}},
        {"InputSetCursorLimits(0.1, 0.2, 0.9, 1.5)", {192.0f, 216.0f}, {1728.0f, 1080.0f}},
        {"InputSetCursorLimits(-1, -0.5, -2, -3)", {0.0f, 0.0f}, {0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Answer(c.call), "none");
        Vector2 min, max;
        GamePad::GetCursorLimits(min, max);
        EXPECT_FLOAT_EQ(min.x, c.min.x) << c.call;
        EXPECT_FLOAT_EQ(min.y, c.min.y) << c.call;
        EXPECT_FLOAT_EQ(max.x, c.max.x) << c.call;
        EXPECT_FLOAT_EQ(max.y, c.max.y) << c.call;
    }
    // The web services' id: only the "PC" entry of an exact Map<Symbol,String>.
    Map<Symbol, String> ids;
    ids[Symbol("PC")] = "qm-7";
    ids[Symbol("Other")] = "x";
    prefs.Get()->SetKeyValue(Symbol("Application ID"), ids, true);
    EXPECT_EQ(Answer("GetQuillmarkApplicationID()"), "'qm-7'");
    ids.erase(Symbol("PC"));
    prefs.Get()->SetKeyValue(Symbol("Application ID"), ids, true);
    EXPECT_EQ(Answer("GetQuillmarkApplicationID()"), "''");
    prefs.Get()->SetKeyValue(Symbol("Application ID"), String("qm-7"), true);
    EXPECT_EQ(Answer("GetQuillmarkApplicationID()"), "''");
    prefs.Release();
    EngineSubsystems::RestoreDefaults();

    // Without preferences the size is (0, 0).
    EXPECT_EQ(Answer("InputSetCursorLimits(0, 0, 1, 1)"), "none");
    Vector2 min, max;
    GamePad::GetCursorLimits(min, max);
    EXPECT_EQ(max.x, 0.0f);
    EXPECT_EQ(max.y, 0.0f);
    GamePad::ResetForTest();
}

} // namespace
