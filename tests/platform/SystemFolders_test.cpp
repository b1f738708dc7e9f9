#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "Platform/SystemFolders.h"
#include "support/ScratchFolder.h"

using namespace plat;

namespace {
class SystemFoldersTest : public test::ScratchFolder {};
}  // namespace

TEST_F(SystemFoldersTest, XdgVariablesThenHomeDefaults) {
    EXPECT_EQ(UserDataFolder(), Path("data"));
    EXPECT_EQ(ConfigFolder(), Path("config"));
    EXPECT_EQ(TempFolder(), Path("tmp"));
    EXPECT_EQ(RuntimeFolder(), Path("runtime"));
    EXPECT_EQ(HomeFolder(), Path("home"));

    ::setenv("XDG_DATA_HOME", (Path("data") + "//").c_str(), 1);  // trailing slashes go
    EXPECT_EQ(UserDataFolder(), Path("data"));
    // Unset, empty and relative values all fall back.
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("XDG_CONFIG_HOME", "", 1);
    ::setenv("TMPDIR", "relative/tmp", 1);
    ::setenv("XDG_RUNTIME_DIR", "run", 1);
    EXPECT_EQ(UserDataFolder(), Path("home/.local/share"));
    EXPECT_EQ(ConfigFolder(), Path("home/.config"));
    EXPECT_EQ(TempFolder(), "/tmp");
    EXPECT_EQ(RuntimeFolder(), "");
}

TEST_F(SystemFoldersTest, DocumentsOnlyWhenPresent) {
    EXPECT_EQ(DocumentsFolder(), "");
    std::filesystem::create_directory(Path("home/Documents"));
    EXPECT_EQ(DocumentsFolder(), Path("home/Documents"));
}

TEST_F(SystemFoldersTest, ExecutableAndWorkingFolder) {
    std::string exe = ExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.front(), '/');
    EXPECT_EQ(ExecutableFolder() + "/" + exe.substr(exe.rfind('/') + 1), exe);
    std::string before = WorkingFolder();
    ASSERT_EQ(::chdir(Path("home").c_str()), 0);
    EXPECT_EQ(WorkingFolder(), std::filesystem::canonical(Path("home")).string());
    ASSERT_EQ(::chdir(before.c_str()), 0);
}
