#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>
#include <vector>

#include "Platform/MachineIdentity.h"
#include "Platform/MessageBox.h"
#include "Platform/SettingsStore.h"
#include "Platform/SystemFolders.h"
#include "Platform/SystemInfo.h"
#include "app/LanguageNames.h"
#include "app/PlatformProps.h"
#include "resource/ObjCacheMgr.h"
#include "app/Platform_PC.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "text/Languages.h"
#include "support/PlatformFixture.h"

namespace fs = std::filesystem;

namespace {

using test::FakeStoreLayer;

class PlatformTest : public test::PlatformFixture {};

// Runs body in a child process and answers its exit code (-1 when it did not exit).
template <class F> int InChild(F body) {
    const pid_t child = ::fork();
    if (child == 0) _exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(PlatformNames, TypesAndLanguagesWithTheirOutOfRangeAnswers) {
    const std::pair<int32_t, const char*> types[] = {
        {0, "None"}, {1, "All"},     {2, "PC"},      {3, "Wii"},     {4, "Xbox"},     {5, "PS3"},
        {6, "Mac"},  {7, "iPhone"},  {8, "Android"}, {9, "Vita"},    {10, "Unknown"}, {-1, "Unknown"}};
    for (const auto& [type, name] : types) EXPECT_STREQ(Platform::GetPlatformTypeName(type), name) << type;
    for (int32_t type = -1; type <= 10; ++type)
        EXPECT_EQ(Platform::IsConsolePlatform(type), type == 3 || type == 4 || type == 5) << type;

    const std::pair<int32_t, const char*> languages[] = {
        {0, "english"}, {1, "french"}, {2, "italian"},        {3, "german"}, {4, "spanish"},
        {5, "japanese"}, {6, "dutch"}, {7, "simple chinese"}, {8, "korean"}, {9, "english"}, {-1, "english"}};
    for (const auto& [index, name] : languages) EXPECT_EQ(Platform::GetLanguageName(index), name) << index;
}

// The platform's nine languages are entries of the one language table, each once.
TEST(PlatformNames, LanguageIndicesNameDistinctTableLanguages) {
    std::set<int32_t> ids;
    for (int32_t index = 0; index < kLanguageCount; ++index) {
        const int32_t id = GetLanguageIdOfIndex(index);
        EXPECT_NE(id, kLanguageNoneId) << index;
        EXPECT_EQ(&GetLanguageNameString(index), &LanguageNameFromId(id)) << index;
        EXPECT_EQ(LanguageIdFromName(Symbol(GetLanguageNameString(index))), id) << index;
        ids.insert(id);
    }
    EXPECT_EQ(int(ids.size()), kLanguageCount);
    EXPECT_EQ(GetLanguageIdOfIndex(kLanguageCount), GetLanguageIdOfIndex(0));
}

// The base class answers "not available" for everything it is not told.
TEST(PlatformBase, AnswersNotAvailable) {
    struct Bare : Platform {};
    Bare bare;
    PlatformSystemInfo info;
    info.mProcessorCount = 7;
    bare.GetSystemInfo(info);
    EXPECT_EQ(info.mProcessorCount, 7u);
    EXPECT_EQ(bare.GetPlatformName(), "PC");
    EXPECT_EQ(bare.GetSystemLanguage(), "english");
    String out = "kept";
    EXPECT_FALSE(bare.GetRegistryString("a", "b", out));
    EXPECT_EQ(out, "kept");
    Ptr<ResourceConcreteLocation> location;
    bare.CreateTempLocation(location, Symbol("<Temp>/"), "default");
    EXPECT_EQ(location, nullptr);
    EXPECT_TRUE(bare.VerifyParentalAccess());
    bare.FatalError(1); // the base returns
}

TEST_F(PlatformTest, RegistryIntReadsBackInANewProcess) {
    ASSERT_EQ(InChild([] {
                  Platform_PC pc;
                  return pc.SetRegistryInt("Settings", "Volume", -5) ? 0 : 1;
              }),
              0);
    String text;
    ASSERT_TRUE(PC().GetRegistryString("Settings", "Volume", text));
    EXPECT_EQ(text, "-5");
    // Groups and value names ignore case.
    ASSERT_TRUE(PC().GetRegistryString("SETTINGS", "volume", text));
    EXPECT_EQ(text, "-5");
}

TEST_F(PlatformTest, RegistryLengthRules) {
    Platform_PC& pc = PC();
    ASSERT_TRUE(pc.SetRegistryString("Settings", "Name", std::string(259, 'a')));
    EXPECT_FALSE(pc.SetRegistryString("Settings", "Name", std::string(260, 'b')));
    String text;
    ASSERT_TRUE(pc.GetRegistryString("Settings", "Name", text));
    EXPECT_EQ(text, std::string(259, 'a'));

    // Longer texts only come from elsewhere; from 1024 bytes on they read as absent.
    WriteText(SettingsFile(), "#QMSETTINGS 1\n[Big]\nfits=" + std::string(1023, 'x') + "\nover=" +
                                  std::string(1024, 'y') + "\n");
    ASSERT_TRUE(pc.GetRegistryString("Big", "fits", text));
    EXPECT_EQ(text.size(), 1023u);
    text = "kept";
    EXPECT_FALSE(pc.GetRegistryString("Big", "over", text));
    EXPECT_EQ(text, "kept");
}

TEST_F(PlatformTest, CorruptStoreReadsEmptyAndIsReplacedOnWrite) {
    Platform_PC& pc = PC();
    ASSERT_TRUE(pc.SetRegistryString("Launcher", "login", "someone"));
    for (const char* damage : {"#QMSETTINGS 1\n[Launcher\nlogin=someone\n", "\0\xff\xfe garbage", "",
                               "#QMSETTINGS 1\nlogin=someone\n", "#QMSETTINGS 1\n[Launcher]\nlogin=%G1\n"}) {
        WriteText(SettingsFile(), damage);
        String text = "kept";
        EXPECT_FALSE(pc.GetRegistryString("Launcher", "login", text)) << damage;
        EXPECT_EQ(text, "kept");
        EXPECT_EQ(pc.GetUserID(), "");
    }
    ASSERT_TRUE(pc.SetRegistryString("Launcher", "login", "again"));
    EXPECT_EQ(pc.GetUserID(), "again");
}

// Group and value names are data in the store file: none of them becomes a path.
TEST_F(PlatformTest, RegistryNamesStayInsideTheStore) {
    Platform_PC& pc = PC();
    const std::pair<const char*, const char*> names[] = {
        {"../x", "v"}, {"a\\b", "..\\..\\c"}, {"/etc", "passwd"}, {"..", "../../settings.txt"}, {"x/../../y", "."}};
    for (const auto& [group, value] : names) {
        ASSERT_TRUE(pc.SetRegistryString(group, value, group)) << group;
        String text;
        ASSERT_TRUE(pc.GetRegistryString(group, value, text)) << group;
        EXPECT_EQ(text, group);
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(mRoot))
        if (!entry.is_directory()) files.push_back(entry.path().string());
    EXPECT_EQ(files, std::vector<std::string>{SettingsFile()});
}

TEST_F(PlatformTest, PlatformNameAndUserFollowTheActiveStores) {
    FakeStoreLayer& steam = mSteam;
    FakeStoreLayer& galaxy = mGalaxy;
    InstallSteamLayer(&steam);
    InstallGalaxyLayer(&galaxy);
    Platform_PC& pc = PC();
    ASSERT_TRUE(pc.SetRegistryString("Launcher", "login", "player one"));
    steam.mUserID = 76561197960287930ull;
    galaxy.mUserID = 48000000000000001ull;
    struct Case {
        bool steam, galaxy;
        const char* name;
        const char* user;
    };
    const Case cases[] = {{false, false, "PC", "player one"},
                          {true, false, "PC-steam", "76561197960287930"},
                          {false, true, "PC-galaxy", "48000000000000001"},
                          {true, true, "PC-steam-galaxy", "76561197960287930"}};
    for (const Case& c : cases) {
        steam.mbActive = c.steam;
        galaxy.mbActive = c.galaxy;
        EXPECT_EQ(pc.GetPlatformName(), c.name);
        EXPECT_EQ(pc.GetUserID(), c.user) << c.name;
    }
    EXPECT_EQ(pc.GetApplicationVersion(), "1.1.0.1");
}

TEST_F(PlatformTest, UserWithoutLoginIsEmpty) { EXPECT_EQ(PC().GetUserID(), ""); }

TEST_F(PlatformTest, UserDataFolderFromExecutableFolderOrStoredName) {
    struct Case {
        const char* group; // where "SaveGameFolderName" is stored; null: nowhere
        const char* stored;
        const char* folder;
    };
    const Case cases[] = {{nullptr, nullptr, "Adventure/"},
                          {"GameEngine", "My Saves", "My Saves/"},
                          {"gameengine", "Other", "Other/"},
                          {"Game.exe", "Elsewhere", "Adventure/"},
                          {"GameEngine", "../escape", "Adventure/"},
                          {"GameEngine", "a/b", "Adventure/"},
                          {"GameEngine", "..", "Adventure/"}};
    for (const Case& c : cases) {
        fs::remove(SettingsFile());
        Platform_PC pc;
        if (c.group) {
            ASSERT_TRUE(pc.SetRegistryString(c.group, "SaveGameFolderName", c.stored));
        }
        EXPECT_EQ(pc.GetUserDataPath("default"), UserBase() + c.folder) << (c.stored ? c.stored : "none");
    }
    EXPECT_TRUE(fs::is_directory(UserBase()));
    EXPECT_FALSE(fs::exists(UserBase() + "Adventure")); // only the base is made here

    GameEngine::SetExecutablePath("");
    EXPECT_EQ(Platform_PC().GetUserDataPath("default"), UserBase());
}

TEST_F(PlatformTest, TempLocationMakesTheUserLocationFirst) {
    Platform_PC& pc = PC();
    ASSERT_EQ(ResourceConcreteLocation::FindByName(Symbol("<User>/")), nullptr);
    Ptr<ResourceConcreteLocation> temp;
    pc.CreateTempLocation(temp, Symbol("<Temp>/"), "default");
    ASSERT_NE(temp, nullptr);

    Ptr<ResourceConcreteLocation> user = ResourceConcreteLocation::FindByName(Symbol("<User>/"));
    ASSERT_NE(user, nullptr);
    EXPECT_NE(user, temp);
    auto* userFolder = static_cast<ResourceConcreteLocation_Directory*>(user.get());
    auto* tempFolder = static_cast<ResourceConcreteLocation_Directory*>(temp.get());
    EXPECT_EQ(userFolder->GetDirectory()->GetPath(), UserBase() + "Adventure/");
    EXPECT_EQ(tempFolder->GetDirectory()->GetPath(), UserBase() + "Adventure/Temp/");
    EXPECT_EQ(ResourceConcreteLocation::FindByName(Symbol("<Temp>/")), temp);
    EXPECT_TRUE(fs::is_directory(UserBase() + "Adventure/Temp"));

    // A user location made earlier is the one the temp folder goes into.
    Ptr<ResourceConcreteLocation> again;
    pc.CreateTempLocation(again, Symbol("<Temp>/"), "default");
    EXPECT_EQ(again, temp);
}

TEST_F(PlatformTest, UnmakeableUserFolderGivesNoLocations) {
    WriteText(Path("file"), "a file where the data folder should be");
    ::setenv("XDG_DATA_HOME", Path("file").c_str(), 1);
    Ptr<ResourceConcreteLocation> temp;
    PC().CreateTempLocation(temp, Symbol("<Temp>/"), "default");
    EXPECT_EQ(temp, nullptr);
    EXPECT_EQ(ResourceConcreteLocation::FindByName(Symbol("<User>/")), nullptr);
}

TEST(PlatformIdentity, MachineIDIsTheRunningCrcAsUnsignedDecimal) {
    using Texts = std::vector<std::string>;
    const std::pair<Texts, const char*> cases[] = {
        {{}, "0"},
        {{"123456789"}, "3421780262"},
        {{"1234", "56789"}, "3421780262"}, // continues over the texts in order
        {{"abc"}, "891568578"},
        {{"", "abc", ""}, "891568578"}};
    for (const auto& [texts, id] : cases) EXPECT_EQ(Platform_PC::MachineIDFromTexts(texts), id);
    EXPECT_NE(Platform_PC::MachineIDFromTexts({"56789", "1234"}), "3421780262");
}

TEST_F(PlatformTest, MachineIDFollowsTheIdentitySourceAndIsStableAcrossProcesses) {
    Platform_PC& pc = PC();
    std::vector<std::string> texts = {"board-1"};
    pc.SetIdentitySource([&texts] { return texts; });
    const String first = pc.GetMachineID();
    EXPECT_EQ(first, Platform_PC::MachineIDFromTexts({"board-1"}));
    texts = {"board-2"};
    EXPECT_NE(pc.GetMachineID(), first);
    texts.clear();
    EXPECT_EQ(pc.GetMachineID(), "0");

    // The system's own identity gives the same text in another process.
    pc.SetIdentitySource({});
    const String mine = pc.GetMachineID();
    EXPECT_EQ(mine, Platform_PC::MachineIDFromTexts(plat::MachineIdentityTexts()));
    EXPECT_EQ(InChild([&mine] { return Platform_PC().GetMachineID() == mine ? 0 : 1; }), 0);
}

TEST_F(PlatformTest, LanguageFromTheLocaleUnlessTheStoreNamesOne) {
    struct Case {
        const char* lcAll;
        const char* lang;
        int32_t id;
        const char* name;
    };
    const Case cases[] = {{nullptr, "de_DE.UTF-8", 3, "german"}, {nullptr, "es_ES", 4, "spanish"},
                          {nullptr, "fr_CA.UTF-8", 1, "french"}, {nullptr, "it_IT@euro", 2, "italian"},
                          {nullptr, "pt_BR.UTF-8", 0, "english"}, {nullptr, "ja_JP", 0, "english"},
                          {nullptr, "C", 0, "english"},           {nullptr, nullptr, 0, "english"},
                          {"fr_FR", "de_DE", 1, "french"}};
    Platform_PC& pc = PC();
    for (const Case& c : cases) {
        c.lcAll ? ::setenv("LC_ALL", c.lcAll, 1) : ::unsetenv("LC_ALL");
        c.lang ? ::setenv("LANG", c.lang, 1) : ::unsetenv("LANG");
        EXPECT_EQ(pc.GetSystemLanguageID(), c.id) << (c.lang ? c.lang : "unset");
        EXPECT_EQ(pc.GetSystemLanguage(), c.name);
    }
    ::unsetenv("LC_ALL");
    ::setenv("LANG", "pt_PT", 1);
    ASSERT_TRUE(pc.SetRegistryString("GameEngine", "Language", "french"));
    EXPECT_EQ(pc.GetSystemLanguage(), "french");
    EXPECT_EQ(pc.GetSystemLanguageID(), 0); // the index stays the system's
    ASSERT_TRUE(pc.SetRegistryString("Other.exe", "Language", "german"));
    EXPECT_EQ(pc.GetSystemLanguage(), "french");
}

TEST_F(PlatformTest, SystemInfoOfThisMachine) {
    PlatformSystemInfo info;
    PC().GetSystemInfo(info);
    EXPECT_EQ(info.mProcessorCount, static_cast<uint32_t>(plat::ProcessorCount()));
    EXPECT_GE(info.mProcessorCount, 1u);
    EXPECT_EQ(info.mDeviceType, "PC");
    EXPECT_EQ(info.mDeviceModel, "PC");
    EXPECT_EQ(info.mDeviceName, plat::HostName());
    EXPECT_FALSE(info.mDeviceName.empty());
    EXPECT_FALSE(PC().GetOsString().empty());
    EXPECT_EQ(PC().GetVideoCardName(), "");
}

// --- "platform.prop" ---

class FakeProps : public PlatformProps {
public:
    using Value = std::variant<String, int32_t, bool, Handle<K3Texture>>;
    std::map<Symbol, Value> mKeys;

    void Set(const char* key, Value value) { mKeys[Symbol(key)] = std::move(value); }
    bool GetString(const Symbol& key, String& out) const override { return Get(key, out); }
    bool GetInt(const Symbol& key, int32_t& out) const override { return Get(key, out); }
    bool GetBool(const Symbol& key, bool& out) const override { return Get(key, out); }
    bool GetTexture(const Symbol& key, Handle<K3Texture>& out) const override { return Get(key, out); }

private:
    template <class T> bool Get(const Symbol& key, T& out) const {
        auto it = mKeys.find(key);
        if (it == mKeys.end() || !std::holds_alternative<T>(it->second)) return false;
        out = std::get<T>(it->second);
        return true;
    }
};

// A platform whose language the test chooses and which records ApplyPlatformProps.
struct LanguagePlatform : Platform {
    int32_t mLanguage = 0;
    int mApplied = 0;
    const PlatformProps* mAppliedWith = nullptr;
    int32_t GetSystemLanguageID() override { return mLanguage; }
    void ApplyPlatformProps(const PlatformProps* props) override {
        ++mApplied;
        mAppliedWith = props;
    }
};

class PlatformPropsTest : public test::PlatformFixture {
protected:
    LanguagePlatform& Make() {
        Platform::CreateWith(new LanguagePlatform);
        return static_cast<LanguagePlatform&>(*Platform::Get());
    }
};

TEST_F(PlatformPropsTest, MissingFileKeepsDefaultsAndStillApplies) {
    LanguagePlatform& platform = Make();
    Platform::Startup(); // no loadable "platform.prop"
    EXPECT_EQ(platform.mApplied, 1);
    EXPECT_EQ(platform.mAppliedWith, nullptr);
    EXPECT_EQ(Platform::GetSaveGameFile(), "QMG");
    EXPECT_EQ(Platform::GetSaveGameIcon(), "icon.png");
    EXPECT_EQ(Platform::GetSaveGameSize(), 3145728);
    EXPECT_FALSE(Platform::GetRequireSignIn());
    EXPECT_TRUE(Platform::GetResetTexture().IsEmpty());
    EXPECT_EQ(platform.GetSaveGameTitle(), "Quillmark Games");
    EXPECT_EQ(platform.GetGlobalDataTitle(), "Quillmark Games");
    EXPECT_EQ(platform.GetSaveGameSubtitle(), "");
    EXPECT_EQ(platform.GetGlobalDataDescription(), "");
}

TEST_F(PlatformPropsTest, LanguageEntryElseEntryZero) {
    LanguagePlatform& platform = Make();
    FakeProps props;
    props.Set("Save Game Title french", String("Titre"));
    props.Set("Save Game Subtitle", String("Sub"));
    props.Set("Save Game Subtitle german", String(""));
    props.Set("Global Data Description korean", String("Korean only"));
    props.Set("Global Data Subtitle", String("Sous-titre de base"));
    props.Set("Global Data Subtitle spanish", String("Subtitulo"));
    Platform::StartupWith(&props);
    EXPECT_EQ(platform.mAppliedWith, &props);

    struct Case {
        int32_t language;
        const char* title;
        const char* subtitle;
        const char* description;
        const char* globalSubtitle;
    };
    const Case cases[] = {{1, "Titre", "Sub", "", "Sous-titre de base"},
                          {3, "Quillmark Games", "Sub", "", "Sous-titre de base"},
                          {4, "Quillmark Games", "Sub", "", "Subtitulo"},
                          {8, "Quillmark Games", "Sub", "Korean only", "Sous-titre de base"},
                          {0, "Quillmark Games", "Sub", "", "Sous-titre de base"},
                          {12, "Quillmark Games", "Sub", "", "Sous-titre de base"}};
    for (const Case& c : cases) {
        platform.mLanguage = c.language;
        EXPECT_EQ(platform.GetSaveGameTitle(), c.title) << c.language;
        EXPECT_EQ(platform.GetSaveGameSubtitle(), c.subtitle) << c.language;
        EXPECT_EQ(platform.GetGlobalDataDescription(), c.description) << c.language;
        EXPECT_EQ(platform.GetGlobalDataSubtitle(), c.globalSubtitle) << c.language;
    }
}

TEST_F(PlatformPropsTest, TypedKeysAndWrongTypesAndDestroy) {
    Make();
    ObjCacheMgr cache; // texture handles are cache records
    FakeProps props;
    props.Set("Save Game File", String("SAVE"));
    props.Set("Save Game Icon", int32_t(4));        // wrong type: kept
    props.Set("Save Game Size", String("1024"));     // wrong type: kept
    props.Set("Require Sign In", true);
    props.Set("Reset Texture", Handle<K3Texture>(ResourceAddress(Symbol("reset.d3dtx"))));
    props.Set("Global Data Title", String("Data"));
    Platform::StartupWith(&props);
    EXPECT_EQ(Platform::GetSaveGameFile(), "SAVE");
    EXPECT_EQ(Platform::GetSaveGameIcon(), "icon.png");
    EXPECT_EQ(Platform::GetSaveGameSize(), 3145728);
    EXPECT_TRUE(Platform::GetRequireSignIn());
    EXPECT_EQ(Platform::GetResetTexture().GetObjectName(), Symbol("reset.d3dtx"));
    EXPECT_EQ(Platform::Get()->GetGlobalDataTitle(), "Data");

    Platform::Destroy();
    EXPECT_EQ(Platform::Get(), nullptr);
    EXPECT_EQ(Platform::GetSaveGameFile(), "");
    EXPECT_TRUE(Platform::GetResetTexture().IsEmpty());
    // A new object brings its defaults again.
    LanguagePlatform& again = Make();
    EXPECT_EQ(Platform::GetSaveGameFile(), "QMG");
    EXPECT_EQ(again.GetGlobalDataTitle(), "Quillmark Games");
}

// --- Fatal errors, restart, URLs, the working folder ---

TEST(PlatformFatalError, TextsOfTheCodes) {
    const std::pair<int32_t, const char*> cases[] = {
        {1, "Could not initialize Direct3D.\nMake sure you have current video drivers and\nclose any other "
            "applications that might be running.\nYou will need a video card that supports at least pixel shader "
            "version 1.2.\n"},
        {2, "Could not initialize Audio Hardware.\nMake sure you have current audio drivers and\nclose any other "
            "applications that might be running.\n"},
        {3, "Could not load game data!\nMake sure you are running the application from the\ndirectory it was "
            "installed to.\n"},
        {7, "Unknown error has occured: 7"},
        {0, "Unknown error has occured: 0"},
        {-2147483647 - 1, "Unknown error has occured: -2147483648"}};
    for (const auto& [code, text] : cases) EXPECT_EQ(Platform_PC::FatalErrorText(code), text) << code;
}

TEST(PlatformFatalError, ShowsBothMessagesAndExitsWithOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            plat::SetMessageBoxesToStandardError(true);
            Platform_PC().FatalError(7);
        },
        ::testing::ExitedWithCode(1),
        "^Error: Unknown error has occured: 7\nError: Unfortunately, this error cannot be recovered\\.\n$");
}

TEST_F(PlatformTest, RestartKeepsTheStoreLayersAsTheyAre) {
    FakeStoreLayer& steam = mSteam;
    FakeStoreLayer& galaxy = mGalaxy;
    InstallSteamLayer(&steam);
    InstallGalaxyLayer(&galaxy);
    PC().StartExternalPlatforms();
    EXPECT_EQ(steam.mPrepared, 1);
    EXPECT_EQ(galaxy.mPrepared, 1);

    PC().ResetHardware();
    EXPECT_TRUE(GameEngine::IsRestartRequested());
    Platform::Destroy(); // as the restart's shutdown does
    EXPECT_EQ(steam.mShutDown, 0);
    EXPECT_EQ(galaxy.mShutDown, 0);
    PC().StartExternalPlatforms(); // the restart's start-up
    EXPECT_EQ(steam.mPrepared, 1);
    EXPECT_EQ(galaxy.mPrepared, 1);

    GameEngine::ResetForTest(); // the next cycle starts without the request
    Platform::Destroy();        // the final shutdown
    EXPECT_EQ(steam.mShutDown, 1);
    EXPECT_EQ(galaxy.mShutDown, 1);
}

TEST_F(PlatformTest, UrlsOpenInTheBrowserOnlyForHttpAndHttps) {
    std::vector<std::vector<std::string>> started;
    Platform_PC& pc = PC();
    pc.SetProgramStarter([&started](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return true;
    });
    const std::pair<const char*, bool> cases[] = {
        {"https://www.example.com/store?item=1&x=$(reboot)", true},
        {"HTTP://example.com/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"http://example.com/a b", false},
        {"--help", false},
        {"", false}};
    for (const auto& [url, opens] : cases) {
        started.clear();
        pc.OpenURL(url);
        if (opens) {
            EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"xdg-open", url}})) << url;
        } else {
            EXPECT_TRUE(started.empty()) << url;
        }
    }

    // An active Steam overlay that takes the page is enough; one that refuses is not.
    FakeStoreLayer& steam = mSteam;
    InstallSteamLayer(&steam);
    steam.mbActive = true;
    steam.mbTakesPages = true;
    started.clear();
    pc.OpenURL("https://example.com/");
    EXPECT_TRUE(started.empty());
    steam.mbTakesPages = false;
    pc.OpenURL("https://example.com/");
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(steam.mPages.size(), 2u);
}

class WorkingFolderTest : public test::PlatformFixture {
protected:
    void SetUp() override {
        PlatformFixture::SetUp();
        char buffer[4096];
        ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
        mSavedFolder = buffer;
    }
    void TearDown() override {
        if (!mSavedFolder.empty()) {
            EXPECT_EQ(::chdir(mSavedFolder.c_str()), 0);
        }
        PlatformFixture::TearDown();
    }
    std::set<std::string> GameDataPaths() const {
        std::set<std::string> paths;
        for (ResourceDirectory* directory : ResourceFramer::Get()->GetGameDataDirectories())
            paths.insert(directory->GetPath());
        return paths;
    }
    std::string mSavedFolder;
};

TEST_F(WorkingFolderTest, WorkingFolderAndEveryFolderBelowIt) {
    const std::string w = Path("W");
    fs::create_directories(w + "/A/B");
    fs::create_directory_symlink(w, w + "/A/B/loop"); // must not walk forever
    fs::create_directory_symlink("/usr", w + "/system");  // out of the game: never entered
    fs::create_directory_symlink("..", w + "/A/up");      // back to W: counted once
    WriteText(w + "/A/file.txt", "not a folder");
    ASSERT_EQ(::chdir(w.c_str()), 0);
    ResourceFramer::Create();
    PC().MountWorkingDirectory();
    EXPECT_EQ(GameDataPaths(), (std::set<std::string>{w + "/", w + "/A/", w + "/A/B/"}));
    PC().MountWorkingDirectory(); // adding them again changes nothing
    EXPECT_EQ(GameDataPaths().size(), 3u);
}

TEST_F(WorkingFolderTest, WithoutAFramerNothingHappens) { PC().MountWorkingDirectory(); }

} // namespace
