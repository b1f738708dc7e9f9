#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/EnginePreferences.h"
#include "app/GameEngine.h"
#include "resource/PendingPrefsWrites.h"
#include "app/Platform.h"
#include "app/WindowPreferences.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "stream/DataStreamFile.h"
#include "meta/DCArray.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/ValueTypes.h"
#include "platform/support/ScratchFolder.h"
#include "stream/AsyncStreamManager.h"
#include "resource/Handle.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceLogicalLocation.h"
#include "resource/ResourceLogicalRegistry.h"
#include "script/ScriptAllocator.h"
#include "script/ScriptInterrupt.h"

namespace {

// Reads a stored property file from disk; false when it does not read.
bool LoadFile(const std::string& path, PropertySet& set) {
    Ptr<DataStream> file = DataStreamFile::Open(path, 1, 2);
    MetaStream s;
    if (!file || !s.Open(file, MetaStream::eMode_Read, 0))
        return false;
    return Meta::PerformOperation(&set, GetMetaClassDescription<PropertySet>(), nullptr, MetaOperation_Serialize,
                                  &s) != eMetaOp_Fail;
}

template <class T> T Key(PropertySet& set, const char* key, T fallback) {
    set.GetKeyValue(Symbol(key), fallback, true);
    return fallback;
}

struct LanguageRecorder : DialogService {
    std::vector<std::string> databases;
    void OnLanguageDatabase(const String& name) override { databases.push_back(name); }
};

// The preferences with a user folder from the platform, as start-up makes them.
class EnginePreferencesTest : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        GameEngine::ResetForTest();
        GameEngine::SetExecutablePath(Path("games/Adventure/GameEngine").c_str());
        ResourceLogicalLocation::InitializeRegistry();
        Platform::Create();
        ASSERT_TRUE(AsyncStreamManager::Create());
        EngineSubsystems::Get().dialog = &dialogs;
        prefs.Create();
        prefs.CreateUserLocation();
        mUser = Path("data/Quillmark Games/Adventure/");
    }
    void TearDown() override {
        PendingPrefsWrites::WaitForAll();
        prefs.Release();
        EngineSubsystems::RestoreDefaults();
        AsyncStreamManager::Destroy();
        Platform::Destroy();
        ResourceLogicalLocation::DestroyAll();
        ForgetMasterLocation();
        ResourceDirectory::ReleaseCached();
        GameEngine::ResetForTest();
        ScratchFolder::TearDown();
    }
    // A stored "prefs.prop" in the user folder, written before the engine looks.
    void StorePrefs(PropertySet& set) {
        Ptr<ResourceConcreteLocation> user = ResourceConcreteLocation::FindByName(Symbol("<User>/"));
        ASSERT_TRUE(user);
        MetaStream s;
        ASSERT_TRUE(s.OpenForWrite(Symbol("prefs.prop"), false));
        Meta::PerformOperation(&set, GetMetaClassDescription<PropertySet>(), nullptr, MetaOperation_Serialize, &s);
        ASSERT_TRUE(PendingPrefsWrites::WriteNow(user, "prefs.prop", s.CloseToStream()));
    }
    void SaveAndWait() {
        ASSERT_TRUE(prefs.SavePrefs());
        prefs.WaitForPendingWrites();
    }

    LanguageRecorder dialogs;
    EnginePreferences prefs;
    std::string mUser;
};

TEST_F(EnginePreferencesTest, FirstStartMakesAnEmptyFileAndCountsOneLaunchAndOneShutdown) {
    prefs.LoadPrefs();
    PropertySet onDisk;
    ASSERT_TRUE(LoadFile(mUser + "prefs.prop", onDisk));
    EXPECT_EQ(onDisk.GetNumKeys(false), 0);

    prefs.InstallPropertyFiles(false);
    EXPECT_EQ(Key(*prefs.Get(), "Usage Launch Count", 0), 1);
    prefs.RecordShutdownUsage(12.5);
    prefs.ResetTimedText();
    SaveAndWait();

    PropertySet saved;
    ASSERT_TRUE(LoadFile(mUser + "prefs.prop", saved));
    EXPECT_EQ(Key(saved, "Usage Launch Count", 0), 1);
    EXPECT_EQ(Key(saved, "Usage Shutdown Count", 0), 1);
    EXPECT_FLOAT_EQ(Key(saved, "Usage Session Execution Time", 0.0f), 12.5f);
    EXPECT_FLOAT_EQ(Key(saved, "Usage Total Execution Time", 0.0f), 12.5f);
    EXPECT_FLOAT_EQ(Key(saved, "Timed Text Seconds Per Letter", 0.0f), 0.075f);
    EXPECT_FLOAT_EQ(Key(saved, "Timed Text Min Seconds", 0.0f), 1.0f);
    EXPECT_EQ(Key(saved, "System Language", String()), "english");
    EXPECT_EQ(Key(saved, "Usage Device Type", String()), "PC");
}

TEST_F(EnginePreferencesTest, StoredCountersGoOnAndStoredKeysOverwrite) {
    PropertySet stored;
    stored.SetKeyValue(Symbol("Usage Launch Count"), int32_t(4), true);
    stored.SetKeyValue(Symbol("Usage Total Execution Time"), 100.0f, true);
    stored.SetKeyValue(Symbol("Windowed"), false, true);
    StorePrefs(stored);
    prefs.Get()->SetKeyValue(Symbol("Windowed"), true, true);

    prefs.LoadPrefs();
    EXPECT_FALSE(prefs.GetWindowed());
    prefs.InstallPropertyFiles(false);
    prefs.RecordShutdownUsage(20.0);
    EXPECT_EQ(Key(*prefs.Get(), "Usage Launch Count", 0), 5);
    EXPECT_EQ(Key(*prefs.Get(), "Usage Shutdown Count", 0), 1);
    EXPECT_FLOAT_EQ(Key(*prefs.Get(), "Usage Total Execution Time", 0.0f), 120.0f);
}

TEST_F(EnginePreferencesTest, KeyCallbacksRunInTheEngineOrderOnceWithTheStoredValues) {
    PropertySet& p = *prefs.Get();
    for (const char* key : {"Volume Master", "Volume Voice", "Volume Sound", "Volume Music", "Volume Ambient",
                            "Audio Mix Master", "Audio Mix Voice", "Audio Mix Sound", "Audio Mix Music",
                            "Audio Mix Ambient"})
        p.SetKeyValue(Symbol(key), 0.25f, true);
    for (const char* key : {"Enable Subtitles", "Lang Respect Volume Contribution", "Enable Dialog System 2.0",
                            "Chore Agent Group Filter Includes Nonskeleton", "Dialog Debugging Mode"})
        p.SetKeyValue(Symbol(key), true, true);
    p.SetKeyValue(Symbol("Game Language Database"), String("english.langdb"), true);
    p.SetKeyValue(Symbol("Game Language"), String("english"), true);
    p.SetKeyValue(Symbol("Choice Presentation Properties"), int32_t(0), true);
    p.SetKeyValue(Symbol("Enable Subtitles"), false, true);

    std::vector<std::string> calls;
    prefs.SetCallbackTrace(&calls);
    prefs.InstallPropertyFiles(false);
    const std::vector<std::string> expected = {
        "Game Language Database", // applied at once before the rest
        "Enable Subtitles", "Volume Master", "Volume Voice", "Volume Sound", "Volume Music", "Volume Ambient",
        "Audio Mix Master", "Audio Mix Voice", "Audio Mix Sound", "Audio Mix Music", "Audio Mix Ambient",
        "Lang Respect Volume Contribution", "Game Language Database",
        "Game Language", "Game Language", // the language registry, then the dialog resources
        "Enable Dialog System 2.0", "Chore Agent Group Filter Includes Nonskeleton", "Dialog Debugging Mode",
        "Choice Presentation Properties",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(dialogs.databases, (std::vector<std::string>{"english.langdb", "english.langdb"}));
    EXPECT_FLOAT_EQ(prefs.GetValues().volumeMaster, 0.25f);
    EXPECT_FLOAT_EQ(prefs.GetValues().mixAmbient, 0.25f);
    EXPECT_FALSE(prefs.GetValues().subtitlesEnabled);
    EXPECT_TRUE(prefs.GetValues().choreFilterIncludesNonskeleton);

    // Later changes reach the callbacks when the change queue is drained.
    calls.clear();
    p.SetKeyValue(Symbol("Volume Music"), 0.5f, true);
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(calls, std::vector<std::string>{"Volume Music"});
    EXPECT_FLOAT_EQ(prefs.GetValues().volumeMusic, 0.5f);
}

TEST_F(EnginePreferencesTest, KeyOfTheWrongTypeIsIgnoredByItsCallback) {
    prefs.Get()->SetKeyValue(Symbol("Enable Subtitles"), 0.0f, true);
    prefs.Get()->SetKeyValue(Symbol("Volume Voice"), String("loud"), true);
    std::vector<std::string> calls;
    prefs.SetCallbackTrace(&calls);
    prefs.InstallPropertyFiles(false);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(prefs.GetValues().subtitlesEnabled);
    EXPECT_FLOAT_EQ(prefs.GetValues().volumeVoice, 1.0f);
}

TEST_F(EnginePreferencesTest, WindowPreferencesUseTheInstalledSetWhileItExists) {
    const Symbol kSize("Window Size"), kWindowed("Windowed");
    EngineSubsystems::Get().preferences = &prefs;
    prefs.Get()->SetKeyValue(kSize, Vector2(1024.0f, 576.0f), true);
    Vector2 size;
    ASSERT_TRUE(WindowPreferences::Get().GetWindowSize(size));
    EXPECT_EQ(size.x, 1024.0f);
    WindowPreferences::Get().SetWindowed(false);
    bool windowed = true;
    ASSERT_TRUE(prefs.Get()->GetKeyValue(kWindowed, windowed, false));
    EXPECT_FALSE(windowed);

    // Released: the in-memory stand-in again, which never saw the set's keys.
    prefs.Release();
    EXPECT_FALSE(WindowPreferences::Get().GetWindowSize(size));
}

// The script limits come from the stored preferences; a value out of range or of another
// type keeps the default, and only a run that times script calls has a call-time limit.
TEST_F(EnginePreferencesTest, ScriptLimitsComeFromThePreferences) {
    constexpr double kDefaultSeconds = kDefaultScriptCallSeconds;
    struct Case {
        const char* label;
        void (*store)(PropertySet&);
        bool timed;
        int64_t memory;
        double seconds;
    };
    const Case cases[] = {
        {"nothing stored, timed", [](PropertySet&) {}, true, kDefaultScriptMemoryLimit, kDefaultSeconds},
        {"nothing stored, untimed", [](PropertySet&) {}, false, kDefaultScriptMemoryLimit, 0.0},
        {"64 MB, 5 s", [](PropertySet& s) {
             s.SetKeyValue(Symbol("Script Memory MB"), int32_t(64), true);
             s.SetKeyValue(Symbol("Script Call Seconds"), 5.0f, true);
         }, true, int64_t(64) << 20, 5.0},
        {"untimed ignores the seconds", [](PropertySet& s) {
             s.SetKeyValue(Symbol("Script Call Seconds"), 5.0f, true);
         }, false, kDefaultScriptMemoryLimit, 0.0},
        {"1 MB, half a second", [](PropertySet& s) {
             s.SetKeyValue(Symbol("Script Memory MB"), int32_t(1), true);
             s.SetKeyValue(Symbol("Script Call Seconds"), 0.5f, true);
         }, true, int64_t(1) << 20, 0.5},
        {"0 s switches the limit off", [](PropertySet& s) {
             s.SetKeyValue(Symbol("Script Call Seconds"), 0.0f, true);
         }, true, kDefaultScriptMemoryLimit, 0.0},
        {"0 MB, negative seconds", [](PropertySet& s) {
             s.SetKeyValue(Symbol("Script Memory MB"), int32_t(0), true);
             s.SetKeyValue(Symbol("Script Call Seconds"), -3.0f, true);
         }, true, kDefaultScriptMemoryLimit, kDefaultSeconds},
        {"65537 MB, NaN seconds", [](PropertySet& s) {
             s.SetKeyValue(Symbol("Script Memory MB"), int32_t(65537), true);
             s.SetKeyValue(Symbol("Script Call Seconds"), std::nanf(""), true);
         }, true, kDefaultScriptMemoryLimit, kDefaultSeconds},
        {"-5 MB, infinite seconds", [](PropertySet& s) {
             s.SetKeyValue(Symbol("Script Memory MB"), int32_t(-5), true);
             s.SetKeyValue(Symbol("Script Call Seconds"), HUGE_VALF, true);
         }, true, kDefaultScriptMemoryLimit, kDefaultSeconds},
        {"other types", [](PropertySet& s) {
             s.SetKeyValue(Symbol("Script Memory MB"), 64.0f, true);
             s.SetKeyValue(Symbol("Script Call Seconds"), String("5"), true);
         }, true, kDefaultScriptMemoryLimit, kDefaultSeconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PropertySet stored;
        c.store(stored);
        StorePrefs(stored);
        prefs.Release();
        prefs.Create();
        prefs.LoadPrefs();
        prefs.SetTimesScriptCalls(c.timed);
        SetScriptMemoryLimit(int64_t(3) << 20);
        SetScriptCallTimeLimit(7.0);
        prefs.ApplyScriptLimits();
        EXPECT_EQ(GetScriptMemoryLimit(), c.memory);
        EXPECT_EQ(GetScriptCallTimeLimit(), c.seconds);
    }
    SetScriptMemoryLimit(0);
    SetScriptCallTimeLimit(0.0);
}

TEST_F(EnginePreferencesTest, LoadLimitComesFromThePreferences) {
    const struct {
        int32_t stored;
        uint64_t cap;
    } cases[] = {{64, uint64_t(64) << 20}, {4096, uint64_t(4096) << 20}, {0, MetaStream::kDefaultDecodeCap},
                 {4097, MetaStream::kDefaultDecodeCap}, {-1, MetaStream::kDefaultDecodeCap}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        PropertySet stored;
        stored.SetKeyValue(Symbol("Load Limit MB"), c.stored, true);
        StorePrefs(stored);
        prefs.Release();
        prefs.Create();
        prefs.LoadPrefs();
        MetaStream::SetDecodeCap(3 << 20);
        prefs.ApplyScriptLimits();
        EXPECT_EQ(MetaStream::GetDecodeCap(), c.cap);
    }
    MetaStream::SetDecodeCap(0);
}

TEST_F(EnginePreferencesTest, AutorunProgramSavesNothing) {
    struct Case { const char* path; bool autorun; } cases[] = {
        {"/games/x/autorun.exe", true},   {"autorun.exe", true},  {"/games/x/Autorun.exe", false},
        {"/games/autorun.exe/GameEngine", false}, {"/games/x/autorun.exe2", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAutorunProgram(c.path), c.autorun) << c.path;
    EXPECT_FALSE(IsAutorunProgram(nullptr));

    prefs.LoadPrefs();
    GameEngine::SetExecutablePath(Path("games/Adventure/autorun.exe").c_str());
    prefs.Get()->SetKeyValue(Symbol("Windowed"), false, true);
    EXPECT_FALSE(prefs.SavePrefs());
    prefs.WaitForPendingWrites();
    PropertySet onDisk;
    ASSERT_TRUE(LoadFile(mUser + "prefs.prop", onDisk));
    EXPECT_EQ(onDisk.GetNumKeys(false), 0);
}

TEST_F(EnginePreferencesTest, NoUserFolderMeansNothingToLoadOrSave) {
    Platform::Destroy(); // it holds the user location
    ResourceLogicalLocation::DestroyAll();
    ForgetMasterLocation();
    ResourceLogicalLocation::InitializeRegistry();
    prefs.LoadPrefs();
    prefs.InstallPropertyFiles(false);
    EXPECT_EQ(Key(*prefs.Get(), "Usage Launch Count", 0), 1);
    EXPECT_FALSE(prefs.SavePrefs());
}

// The stored bytes of a set with a few keys, as the engine writes them.
std::string StoredPrefsBytes(bool manyEmptyNames = false) {
    PropertySet set;
    set.SetKeyValue(Symbol("Usage Launch Count"), int32_t(7), true);
    set.SetKeyValue(Symbol("Volume Music"), 0.25f, true);
    set.SetKeyValue(Symbol("Game Language"), String("german"), true);
    if (manyEmptyNames) {
        // A million empty Strings: 4 MB of zeros that deflate to a few KB.
        DCArray<String> names;
        names.Resize(1 << 20);
        set.SetKeyValue(Symbol("Names"), names, true);
    }
    MetaStream s;
    EXPECT_TRUE(s.OpenForWrite(Symbol("prefs.prop"), manyEmptyNames));
    Meta::PerformOperation(&set, GetMetaClassDescription<PropertySet>(), nullptr, MetaOperation_Serialize, &s);
    Ptr<DataStream> bytes = s.CloseToStream();
    std::string out(size_t(bytes->GetSize()), '\0');
    DataStreamIORequest read;
    read.mpBuffer = out.data();
    read.mSize = uint32_t(out.size());
    EXPECT_TRUE(bytes->Read(read));
    return out;
}

// Reports on the console that name the preferences file.
int PrefsReports() {
    int n = 0;
    for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
        n += GetEngineConsole()->GetLine(i).mText.find("prefs.prop") != String::npos;
    return n;
}

class CorruptPrefsTest : public EnginePreferencesTest {
protected:
    void SetUp() override {
        EnginePreferencesTest::SetUp();
        ASSERT_TRUE(CreateEngineConsole(false));
    }
    void TearDown() override {
        DestroyEngineConsole();
        EnginePreferencesTest::TearDown();
    }
    // Puts bytes as "prefs.prop" behind the engine's back and lets the folder see it.
    void PutPrefs(const std::string& bytes) {
        WriteText(mUser + "prefs.prop", bytes);
        ResourceDirectory::RefreshAll();
    }
};

// A "prefs.prop" that does not read is the player's data all the same: it is reported
// once and kept as "prefs.prop.corrupt", a fresh file takes its place, and saving never
// writes over the kept copy.
TEST_F(CorruptPrefsTest, AFileThatDoesNotReadIsReportedOnceAndMovedAside) {
    const std::string good = StoredPrefsBytes();
    std::string otherVersion = good;
    otherVersion[28] ^= 0x5A; // the CRC of the first stored type's version record
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"an empty file", std::string()},
        {"not a meta stream", "junk that is no stored set"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"cut at its last byte", good.substr(0, good.size() - 1)},
        {"a type version that differs", otherVersion},
        {"more elements than its decoded bytes pay for", StoredPrefsBytes(true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(mUser + "prefs.prop.corrupt");
        GetEngineConsole()->ClearLines();
        prefs.Create();
        PutPrefs(c.bytes);
        prefs.LoadPrefs();
        EXPECT_EQ(PrefsReports(), 1);
        EXPECT_EQ(ReadText(mUser + "prefs.prop.corrupt"), c.bytes);
        PropertySet fresh;
        EXPECT_TRUE(LoadFile(mUser + "prefs.prop", fresh));
        EXPECT_EQ(fresh.GetNumKeys(false), 0);

        prefs.Get()->SetKeyValue(Symbol("Windowed"), true, true);
        SaveAndWait();
        EXPECT_EQ(ReadText(mUser + "prefs.prop.corrupt"), c.bytes);
        PropertySet saved;
        ASSERT_TRUE(LoadFile(mUser + "prefs.prop", saved));
        EXPECT_TRUE(Key(saved, "Windowed", false));
    }
}

TEST_F(CorruptPrefsTest, AFileTooLargeToReadIsMovedAsideWhole) {
    const uint64_t size = (uint64_t(64) << 20) + 1;
    {
        std::ofstream out(mUser + "prefs.prop", std::ios::binary);
        out.seekp(std::streamoff(size - 1));
        out.put('x');
    }
    ResourceDirectory::RefreshAll();
    prefs.LoadPrefs();
    EXPECT_EQ(PrefsReports(), 1);
    EXPECT_EQ(std::filesystem::file_size(mUser + "prefs.prop.corrupt"), size);
    PropertySet fresh;
    EXPECT_TRUE(LoadFile(mUser + "prefs.prop", fresh));
}

TEST_F(CorruptPrefsTest, TheNewestThreeCorruptCopiesAreKept) {
    for (int start = 1; start <= 4; ++start) {
        prefs.Create();
        PutPrefs("broken start " + std::to_string(start));
        prefs.LoadPrefs();
    }
    EXPECT_EQ(ReadText(mUser + "prefs.prop.corrupt"), "broken start 4");
    EXPECT_EQ(ReadText(mUser + "prefs.prop.corrupt.1"), "broken start 3");
    EXPECT_EQ(ReadText(mUser + "prefs.prop.corrupt.2"), "broken start 2");
    EXPECT_FALSE(std::filesystem::exists(mUser + "prefs.prop.corrupt.3"));
}

// When the file cannot be moved aside it stays as it is: nothing is saved over it.
TEST_F(CorruptPrefsTest, AFileThatCannotBeMovedAsideIsNeverOverwritten) {
    for (const char* blocker : {"prefs.prop.corrupt", "prefs.prop.corrupt.1", "prefs.prop.corrupt.2"}) {
        std::filesystem::create_directories(mUser + blocker + "/full");
    }
    PutPrefs("broken and stuck");
    prefs.LoadPrefs();
    EXPECT_GE(PrefsReports(), 1);
    prefs.Get()->SetKeyValue(Symbol("Windowed"), true, true);
    EXPECT_FALSE(prefs.SavePrefs());
    prefs.WaitForPendingWrites();
    EXPECT_EQ(ReadText(mUser + "prefs.prop"), "broken and stuck");
}

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(EnginePreferencesTest, MergingDefaultsCreatesThenConvertsOnceThenWritesNothing) {
    Ptr<ResourceConcreteLocation> user = ResourceConcreteLocation::FindByName(Symbol("<User>/"));
    ASSERT_TRUE(user);
    PropertySet first;
    first.SetKeyValue(Symbol("Snap"), true, true);
    ASSERT_TRUE(MergeDefaultsIntoPropertyResource(user, "tool.prop", first));
    PropertySet stored;
    ASSERT_TRUE(LoadFile(mUser + "tool.prop", stored));
    EXPECT_TRUE(Key(stored, "Snap", false));

    // Stored as bool where the default is an int: converted (true gives 1), then saved.
    PropertySet defaults;
    defaults.SetKeyValue(Symbol("Snap"), int32_t(7), true);
    defaults.SetKeyValue(Symbol("Name"), String("tool"), true);
    ASSERT_TRUE(MergeDefaultsIntoPropertyResource(user, "tool.prop", defaults));
    PropertySet merged;
    ASSERT_TRUE(LoadFile(mUser + "tool.prop", merged));
    EXPECT_EQ(Key(merged, "Snap", int32_t(0)), 1);
    EXPECT_EQ(Key(merged, "Name", String()), "tool");

    const ino_t before = InodeOf(mUser + "tool.prop");
    ASSERT_NE(before, 0u);
    ASSERT_TRUE(MergeDefaultsIntoPropertyResource(user, "tool.prop", defaults));
    EXPECT_EQ(InodeOf(mUser + "tool.prop"), before); // not rewritten

    ScratchFolder::WriteText(mUser + "broken.prop", "not a property set");
    ResourceDirectory::RefreshAll();
    EXPECT_FALSE(MergeDefaultsIntoPropertyResource(user, "broken.prop", defaults));
    EXPECT_EQ(ScratchFolder::ReadText(mUser + "broken.prop"), "not a property set");
}

} // namespace

namespace {

// The preferences over an object cache and a project folder "<Project>" mounted into the
// master, as start-up makes them.
class ProjectChainTest : public EnginePreferencesTest {
protected:
    void SetUp() override {
        EnginePreferencesTest::SetUp();
        mCache = new ObjCacheMgr;
        prefs.Create();
        prefs.CreateUserLocation();
        mProject = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("<Project>/"), String(Path("game/").c_str()), true);
        ASSERT_TRUE(mProject);
        Ptr<ResourceLogicalLocation> logical(new ResourceLogicalLocation(Symbol("<Project>")));
        ASSERT_TRUE(logical->AddSubLocation(Symbol("Project"), 0, Ptr<ResourceLogicalLocation>(mProject.get())));
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Project"), 0, logical));
    }
    void TearDown() override {
        PendingPrefsWrites::WaitForAll();
        prefs.Release();
        mProject = nullptr;
        mCache->ClearAllKeepLoaded();
        mCache->Flush();
        delete mCache;
        EnginePreferencesTest::TearDown();
    }
    void StoreProject(const char* name, std::initializer_list<std::pair<const char*, int32_t>> keys) {
        PropertySet set;
        for (const auto& [key, value] : keys)
            set.SetKeyValue(Symbol(key), value, true);
        MetaStream s;
        ASSERT_TRUE(s.OpenForWrite(Symbol(name), false));
        Meta::PerformOperation(&set, GetMetaClassDescription<PropertySet>(), nullptr, MetaOperation_Serialize, &s);
        ASSERT_TRUE(PendingPrefsWrites::WriteNow(mProject, name, s.CloseToStream()));
    }

    ObjCacheMgr* mCache = nullptr;
    Ptr<ResourceConcreteLocation> mProject;
};

} // namespace

TEST_F(ProjectChainTest, PrefsKeyHidesProjectPartKeyAndProjectOwnKeyOverridesPrefs) {
    StoreProject("project_general.prop", {{"Shared", 1}, {"Only Project", 7}});
    StoreProject("project_language.prop", {{"Language Key", 9}});
    StoreProject("project.prop", {{"Override", 5}});
    PropertySet stored;
    stored.SetKeyValue(Symbol("Shared"), int32_t(2), true);
    stored.SetKeyValue(Symbol("Override"), int32_t(4), true);
    StorePrefs(stored);

    prefs.LoadPrefs();
    prefs.LoadProjectProperties();
    prefs.InstallPropertyFiles(false);
    PropertySet& p = *prefs.Get();
    EXPECT_EQ(Key(p, "Shared", 0), 2) << "a prefs.prop key hides a project_*.prop key";
    EXPECT_EQ(Key(p, "Override", 0), 5) << "project.prop's own keys override prefs.prop";
    EXPECT_EQ(Key(p, "Only Project", 0), 7);
    EXPECT_EQ(Key(p, "Language Key", 0), 9);

    Handle<PropertySet> project{ResourceAddress(Symbol("project.prop"))};
    ASSERT_TRUE(project.GetObject());
    EXPECT_EQ(project->GetNumKeys(false), 0) << "project.prop's own keys moved into the preferences";
    EXPECT_EQ(project->GetParentList().size(), 2u);
    EXPECT_TRUE(p.IsParentOrSelf(project, false));

    // The start-up edit of "project_general.prop" reaches the engine through the chain.
    EXPECT_FALSE(prefs.GetValues().subtitlesEnabled);

    Ptr<HandleObjectInfo> record = mCache->FindHandleObjectInfo(ResourceAddress("qmcache:prefs.prop"));
    EXPECT_EQ(record->GetObject(), prefs.Get());
    EXPECT_TRUE(record->HasFlags(HandleObjectInfo::KeepLoaded));
}

TEST_F(ProjectChainTest, CacheFlushKeepsThePreferencesAndReleaseLeavesNoRecord) {
    prefs.LoadProjectProperties();
    mCache->ClearAllKeepLoaded();
    mCache->Flush();
    ASSERT_TRUE(prefs.Get());
    prefs.Get()->SetKeyValue(Symbol("Windowed"), false, true);
    EXPECT_FALSE(prefs.GetWindowed());

    prefs.Release();
    EXPECT_FALSE(mCache->HasHandleObjectInfo(ResourceAddress("qmcache:prefs.prop")));
}

TEST_F(ProjectChainTest, MissingProjectFileIsMadeEmptyInThePropertiesFolder) {
    Ptr<ResourceConcreteLocation> properties = ResourceConcreteLocation_Directory::FindOrCreate(
        Symbol("<Project>/Properties/"), String(Path("game/Properties/").c_str()), true);
    ASSERT_TRUE(properties);
    ASSERT_TRUE(ResourceLogicalLocation::Find(Symbol("<Project>"))
                    ->AddSubLocation(Symbol("Properties"), 1, Ptr<ResourceLogicalLocation>(properties.get())));
    StoreProject("project_general.prop", {{"Only Project", 7}});

    prefs.LoadProjectProperties();
    PropertySet onDisk;
    ASSERT_TRUE(LoadFile(Path("game/Properties/project.prop"), onDisk));
    EXPECT_EQ(onDisk.GetNumKeys(false), 0);
    EXPECT_EQ(Key(*prefs.Get(), "Only Project", 0), 7) << "the new project.prop still takes the project parts";
}

// Only a bool lets synced folders describe resources; the choice is the project's of this
// start-up and goes with the preferences.
TEST_F(ProjectChainTest, SyncFsDescriptionsNeedAProjectBool) {
    StoreProject("project.prop", {});
    StoreProject("project_general.prop", {{"Enable SyncFs Resource Descriptions", 1}});
    prefs.LoadProjectProperties();
    EXPECT_FALSE(prefs.ProjectEnablesSyncFsResourceDescriptions()) << "a number is not a bool";

    PropertySet set;
    set.SetKeyValue(Symbol("Enable SyncFs Resource Descriptions"), true, true);
    MetaStream s;
    ASSERT_TRUE(s.OpenForWrite(Symbol("project_general.prop"), false));
    Meta::PerformOperation(&set, GetMetaClassDescription<PropertySet>(), nullptr, MetaOperation_Serialize, &s);
    ASSERT_TRUE(PendingPrefsWrites::WriteNow(mProject, "project_general.prop", s.CloseToStream()));
    prefs.Release();
    mCache->ClearAllKeepLoaded();
    mCache->Flush();
    prefs.Create();
    prefs.LoadProjectProperties();
    EXPECT_TRUE(prefs.ProjectEnablesSyncFsResourceDescriptions());
    prefs.Create();
    EXPECT_FALSE(prefs.ProjectEnablesSyncFsResourceDescriptions()) << "a new start-up asks the project again";
}
