#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/SettingsStore.h"
#include "support/ScratchFolder.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {
class SettingsStoreTest : public test::ScratchFolder {
protected:
    std::string Folder() { return Path("config/Quillmark Games"); }
};
}  // namespace

TEST_F(SettingsStoreTest, DefaultPathFollowsXdgConfigHome) {
    EXPECT_EQ(SettingsStore::DefaultPath(), Path("config/Quillmark Games/settings.txt"));
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsStore::DefaultPath(), Path("home/.config/Quillmark Games/settings.txt"));
}

// Values written by another process are read back from the file alone.
TEST_F(SettingsStoreTest, RoundTripThroughANewProcess) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SettingsStore store(SettingsStore::DefaultPath());
        bool ok = store.SetInt("Settings", "Volume", -5) &&
                  store.SetString("Launcher", "login", "player one") &&
                  store.SetString("Game.exe", "SaveGameFolderName", "My Saves") &&
                  store.SetString("Odd", "line\nbreak=[x]%#", "caf\xC3\xA9\t=\r\n%41");
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    SettingsStore store(SettingsStore::DefaultPath());
    std::string text;
    int32_t n = 0;
    EXPECT_TRUE(store.GetInt("Settings", "Volume", &n));
    EXPECT_EQ(n, -5);
    EXPECT_TRUE(store.GetString("Settings", "Volume", &text));
    EXPECT_EQ(text, "-5");
    EXPECT_TRUE(store.GetString("Launcher", "login", &text));
    EXPECT_EQ(text, "player one");
    EXPECT_TRUE(store.GetString("Game.exe", "SaveGameFolderName", &text));
    EXPECT_EQ(text, "My Saves");
    EXPECT_TRUE(store.GetString("Odd", "line\nbreak=[x]%#", &text));
    EXPECT_EQ(text, "caf\xC3\xA9\t=\r\n%41");
}

TEST_F(SettingsStoreTest, NamesIgnoreCaseAndKeepFirstSpelling) {
    SettingsStore store(SettingsStore::DefaultPath());
    ASSERT_TRUE(store.SetString("Settings", "Volume", "1"));
    ASSERT_TRUE(store.SetString("SETTINGS", "volume", "2"));
    std::string text;
    EXPECT_TRUE(store.GetString("settings", "VOLUME", &text));
    EXPECT_EQ(text, "2");
    std::string file = ReadText(store.GetPath());
    EXPECT_NE(file.find("[Settings]\nVolume=2\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("[SETTINGS]"), std::string::npos);
    // Only ASCII letters fold; other bytes must match exactly.
    ASSERT_TRUE(store.SetString("G", "\xC3\xA9", "lower"));
    EXPECT_FALSE(store.GetString("G", "\xC3\x89", &text));
}

TEST_F(SettingsStoreTest, ValueLengthAndNameLimits) {
    SettingsStore store(SettingsStore::DefaultPath());
    std::string text;
    EXPECT_TRUE(store.SetString("G", "v", std::string(259, 'a')));
    EXPECT_FALSE(store.SetString("G", "v", std::string(260, 'b')));
    EXPECT_TRUE(store.GetString("G", "v", &text));
    EXPECT_EQ(text, std::string(259, 'a'));
    EXPECT_FALSE(store.SetString("G", "w", std::string("a\0b", 3)));
    EXPECT_FALSE(store.SetString(std::string("G\0", 2), "w", "x"));
    EXPECT_FALSE(store.SetString("G", std::string(256, 'n'), "x"));
    EXPECT_TRUE(store.SetString(std::string(255, 'g'), std::string(255, 'n'), "x"));
    EXPECT_TRUE(store.SetString("", "", "default"));
    EXPECT_TRUE(store.GetString("", "", &text));
    EXPECT_EQ(text, "default");
}

TEST_F(SettingsStoreTest, AbsentValuesLeaveOutputUntouched) {
    SettingsStore store(SettingsStore::DefaultPath());
    std::string text = "keep";
    int32_t n = 42;
    EXPECT_FALSE(store.GetString("G", "v", &text));  // no file yet
    ASSERT_TRUE(store.SetString("G", "v", "x"));
    EXPECT_FALSE(store.GetString("G", "missing", &text));
    EXPECT_FALSE(store.GetString("Missing", "v", &text));
    EXPECT_FALSE(store.GetInt("G", "v", &n));
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(n, 42);
}

TEST_F(SettingsStoreTest, IntTextTable) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"0", true, 0},           {"-5", true, -5},          {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0}, {"+5", false, 0},
        {" 5", false, 0},         {"5 ", false, 0},          {"0x10", false, 0},
        {"", false, 0},           {"-", false, 0},           {"12a", false, 0},
    };
    SettingsStore store(SettingsStore::DefaultPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(store.SetString("Ints", "v", c.text));
        int32_t n = 99;
        EXPECT_EQ(store.GetInt("Ints", "v", &n), c.ok);
        EXPECT_EQ(n, c.ok ? c.value : 99);
    }
}

// Names are data in one file: nothing in them reaches the file system.
TEST_F(SettingsStoreTest, NamesNeverBecomePaths) {
    SettingsStore store(SettingsStore::DefaultPath());
    const char* names[] = {"../x", "..", "a\\b", "/etc/passwd", "a/b/c", "Software\\Quillmark Games\\"};
    for (const char* name : names)
        ASSERT_TRUE(store.SetString(name, name, name)) << name;
    for (const char* name : names) {
        std::string text;
        EXPECT_TRUE(store.GetString(name, name, &text));
        EXPECT_EQ(text, name);
    }
    std::vector<std::string> entries;
    for (auto& e : fs::recursive_directory_iterator(Path("config")))
        entries.push_back(e.path().string());
    EXPECT_EQ(entries, (std::vector<std::string>{Folder(), Folder() + "/settings.txt"}));
    EXPECT_TRUE(fs::is_empty(Path("home")));
}

TEST_F(SettingsStoreTest, CorruptFileReadsEmptyAndIsSetAside) {
    const char* bad[] = {
        "",                                  // no header
        "garbage\x01\xff",                   // not the format at all
        "#QMSETTINGS 2\n[G]\nv=1\n",         // unknown version
        "#QMSETTINGS 1\nv=1\n",              // value outside a group
        "#QMSETTINGS 1\n[G]\nno equals\n",   // value line without '='
        "#QMSETTINGS 1\n[G]\nv=%4\n",        // cut escape
        "#QMSETTINGS 1\n[G]\nv=%zz\n",       // bad escape
        "#QMSETTINGS 1\n[G\nv=1\n",          // open group
        "#QMSETTINGS 1\n[G]\nv=a]b\n",       // unescaped bracket
        "#QMSETTINGS 1\n[G]\nv=a\x01\n",     // raw control byte
    };
    SettingsStore store(SettingsStore::DefaultPath());
    fs::create_directories(Folder());
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        WriteText(store.GetPath(), text);
        std::string value = "keep";
        EXPECT_FALSE(store.GetString("G", "v", &value));
        EXPECT_EQ(value, "keep");
    }
    // A large file is refused without being read whole.
    WriteText(store.GetPath(), "#QMSETTINGS 1\n[G]\nv=" + std::string(2 << 20, 'x') + "\n");
    std::string value;
    EXPECT_FALSE(store.GetString("G", "v", &value));

    WriteText(store.GetPath(), "#QMSETTINGS 1\n[G]\nv=1\nbroken\n");
    ASSERT_TRUE(store.SetString("G", "w", "2"));
    EXPECT_EQ(ReadText(store.GetPath() + ".corrupt"), "#QMSETTINGS 1\n[G]\nv=1\nbroken\n");
    EXPECT_FALSE(store.GetString("G", "v", &value));
    EXPECT_TRUE(store.GetString("G", "w", &value));
}

// Each corrupt store is kept; the newest three copies stay, the oldest goes.
TEST_F(SettingsStoreTest, CorruptStoresAreKeptNewestThree) {
    SettingsStore store(SettingsStore::DefaultPath());
    fs::create_directories(Folder());
    for (int n = 1; n <= 4; ++n) {
        WriteText(store.GetPath(), "not the format " + std::to_string(n) + "\n");
        ASSERT_TRUE(store.SetString("G", "v", std::to_string(n)));
    }
    EXPECT_EQ(ReadText(store.GetPath() + ".corrupt"), "not the format 4\n");
    EXPECT_EQ(ReadText(store.GetPath() + ".corrupt.1"), "not the format 3\n");
    EXPECT_EQ(ReadText(store.GetPath() + ".corrupt.2"), "not the format 2\n");
    EXPECT_FALSE(fs::exists(store.GetPath() + ".corrupt.3"));
    std::string value;
    EXPECT_TRUE(store.GetString("G", "v", &value));
    EXPECT_EQ(value, "4");
}

// A corrupt store whose copy cannot be kept is not written over.
TEST_F(SettingsStoreTest, CorruptStoreThatCannotBeKeptIsNotReplaced) {
    SettingsStore store(SettingsStore::DefaultPath());
    for (const char* blocker : {".corrupt", ".corrupt.1", ".corrupt.2"})
        fs::create_directories(store.GetPath() + blocker + "/full");
    WriteText(store.GetPath(), "not the format\n");
    EXPECT_FALSE(store.SetString("G", "v", "x"));
    EXPECT_EQ(ReadText(store.GetPath()), "not the format\n");
}

TEST_F(SettingsStoreTest, ReaderAcceptsHandEditsWithinTheFormat) {
    SettingsStore store(SettingsStore::DefaultPath());
    fs::create_directories(Folder());
    WriteText(store.GetPath(),
              "#QMSETTINGS 1\r\n\r\n[G]\r\nv=1\r\n[g]\nV=2\nlong=" + std::string(2000, 'x') +
                  "\nesc=%3d%3D\n");
    std::string text;
    EXPECT_TRUE(store.GetString("G", "v", &text));
    EXPECT_EQ(text, "2");  // later duplicates win
    EXPECT_TRUE(store.GetString("G", "long", &text));
    EXPECT_EQ(text.size(), 2000u);  // reading has no value limit
    EXPECT_TRUE(store.GetString("G", "esc", &text));
    EXPECT_EQ(text, "==");
}

TEST_F(SettingsStoreTest, UnreadableStoreIsNeverReplaced) {
    SettingsStore store(SettingsStore::DefaultPath());
    fs::create_directories(store.GetPath());  // a folder where the file should be
    std::string text;
    EXPECT_FALSE(store.GetString("G", "v", &text));
    EXPECT_FALSE(store.SetString("G", "v", "x"));
    EXPECT_TRUE(fs::is_directory(store.GetPath()));
    EXPECT_FALSE(fs::exists(store.GetPath() + ".corrupt"));
}

TEST_F(SettingsStoreTest, RemoveDropsValueAndEmptyGroup) {
    SettingsStore store(SettingsStore::DefaultPath());
    ASSERT_TRUE(store.SetString("G", "a", "1"));
    ASSERT_TRUE(store.SetString("G", "b", "2"));
    EXPECT_TRUE(store.Remove("g", "A"));
    EXPECT_FALSE(store.Remove("G", "a"));
    std::string text;
    EXPECT_FALSE(store.GetString("G", "a", &text));
    EXPECT_TRUE(store.Remove("G", "b"));
    EXPECT_EQ(ReadText(store.GetPath()), "#QMSETTINGS 1\n");
}

TEST_F(SettingsStoreTest, EmptyPathFails) {
    SettingsStore store("");
    std::string text;
    EXPECT_FALSE(store.SetString("G", "v", "x"));
    EXPECT_FALSE(store.GetString("G", "v", &text));
}

// A write that would make the file too large to read back is refused.
TEST_F(SettingsStoreTest, RefusesToGrowPastReadableSize) {
    SettingsStore store(SettingsStore::DefaultPath());
    fs::create_directories(Folder());
    std::string head = "#QMSETTINGS 1\n[G]\nbig=";
    std::string file = head + std::string(SettingsStore::kMaxFileBytes - head.size() - 100, 'x') + "\n";
    WriteText(store.GetPath(), file);
    std::string text;
    ASSERT_TRUE(store.GetString("G", "big", &text));
    EXPECT_TRUE(store.SetString("G", "small", "1"));
    EXPECT_FALSE(store.SetString("G", "more", std::string(200, 'y')));
    EXPECT_FALSE(store.GetString("G", "more", &text));
    EXPECT_TRUE(store.GetString("G", "small", &text));
}

// A file full of values (up to the size limit) is read and updated by index, not
// by searching every name for every line.
TEST_F(SettingsStoreTest, ManyValuesStayFindable) {
    SettingsStore store(SettingsStore::DefaultPath());
    fs::create_directories(Folder());
    std::string file = "#QMSETTINGS 1\n[G]\n";
    for (int i = 0; i < 60000; ++i)
        file += "v" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    WriteText(store.GetPath(), file);
    std::string text;
    ASSERT_TRUE(store.GetString("g", "V59999", &text));
    EXPECT_EQ(text, "59999");
    ASSERT_TRUE(store.Remove("G", "v0"));
    EXPECT_TRUE(store.GetString("G", "v1", &text));
    EXPECT_EQ(text, "1");
    EXPECT_FALSE(store.GetString("G", "v0", &text));
}
