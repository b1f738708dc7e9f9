#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "resource/ResourceDirectory.h"
#include "support/ScriptFixture.h"

namespace {

namespace fs = std::filesystem;

// A game folder (read only), a user folder (writable) and a folder beside them that
// scripts must not reach, with links from the user's folder leading out and one from the
// game's folder leading into the user's.
class ScriptFileRuleTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        for (const char* folder : {"game", "user", "outside"}) fs::create_directories(Path(folder));
        WriteText(Path("game/g.txt"), "game\n");
        WriteText(Path("user/u.txt"), "user\n");
        WriteText(Path("user/gone.txt"), "x");
        WriteText(Path("user/moved.txt"), "x");
        WriteText(Path("outside/o.txt"), "outside\n");
        fs::create_symlink(Path("outside/o.txt"), Path("user/out-link"));
        fs::create_symlink(Path("outside"), Path("user/out-folder"));
        fs::create_symlink(Path("user/u.txt"), Path("game/in-link"));
        fs::create_symlink(Path("outside/nothing"), Path("user/dangling"));
        // Opening a FIFO waits for a writer: the frame would hang.
        ASSERT_EQ(::mkfifo(Path("game/pipe").c_str(), 0600), 0);
        ASSERT_EQ(::mkfifo(Path("user/pipe").c_str(), 0600), 0);
        ResourceDirectory::TrustFolder(String(Path("game") + "/"));
        ResourceDirectory::TrustFolder(String(Path("user") + "/"), true);
        Start();
    }
    void TearDown() override {
        ResourceDirectory::ForgetTrustedFolders();
        ScriptFixture::TearDown();
    }
};

TEST_F(ScriptFileRuleTest, ScriptsReachOnlyTheGameAndUserFolders) {
    struct Case {
        const char* call; // %s: the scratch folder
        bool allowed;
        const char* refusal; // the function named in the error
        const char* path;    // the path named in the error (relative to the scratch folder)
    };
    const Case cases[] = {
        {"assert(io.open('%s/game/g.txt')):close()", true, "", ""},
        {"assert(io.open('%s/game/in-link', 'rb')):close()", true, "", ""},
        {"assert(io.open('%s/user/new.txt', 'w')):close()", true, "", ""},
        {"assert(io.open('%s/user/u.txt', 'a+')):close()", true, "", ""},
        {"io.open('%s/game/g.txt', 'w')", false, "io.open", "game/g.txt"},
        {"io.open('%s/game/g.txt', 'r+')", false, "io.open", "game/g.txt"},
        {"io.open('%s/outside/o.txt')", false, "io.open", "outside/o.txt"},
        {"io.open('%s/user/../outside/o.txt')", false, "io.open", "user/../outside/o.txt"},
        {"io.open('%s/user/out-link')", false, "io.open", "user/out-link"},
        {"io.open('%s/user/out-folder/new.txt', 'w')", false, "io.open", "user/out-folder/new.txt"},
        {"io.open('%s/user/dangling', 'w')", false, "io.open", "user/dangling"},
        {"io.open('/etc/passwd')", false, "io.open", "/etc/passwd"},
        {"for l in io.lines('%s/game/g.txt') do end", true, "", ""},
        {"io.lines('%s/outside/o.txt')", false, "io.lines", "outside/o.txt"},
        {"io.lines('%s/user/out-folder/o.txt')", false, "io.lines", "user/out-folder/o.txt"},
        {"assert(os.remove('%s/user/gone.txt'))", true, "", ""},
        {"os.remove('%s/game/g.txt')", false, "os.remove", "game/g.txt"},
        {"os.remove('%s/outside/o.txt')", false, "os.remove", "outside/o.txt"},
        {"os.remove('%s/user/out-link')", false, "os.remove", "user/out-link"},
        {"assert(os.rename('%s/user/moved.txt', '%s/user/renamed.txt'))", true, "", ""},
        {"os.rename('%s/user/u.txt', '%s/outside/stolen.txt')", false, "os.rename", "outside/stolen.txt"},
        {"os.rename('%s/game/g.txt', '%s/user/g.txt')", false, "os.rename", "game/g.txt"},
        {"os.rename('%s/outside/o.txt', '%s/user/o.txt')", false, "os.rename", "outside/o.txt"},
        {"io.input('%s/outside/o.txt')", false, "io.input", "outside/o.txt"},
        {"io.output('%s/outside/new.txt')", false, "io.output", "outside/new.txt"},
        {"io.output('%s/game/new.txt')", false, "io.output", "game/new.txt"},
        {"io.open('%s/game/pipe')", false, "io.open", "game/pipe"},
        {"io.open('%s/user/pipe', 'w')", false, "io.open", "user/pipe"},
        {"io.lines('%s/user/pipe')", false, "io.lines", "user/pipe"},
        {"io.input('%s/game/pipe')", false, "io.input", "game/pipe"},
        {"io.output('%s/user/pipe')", false, "io.output", "user/pipe"},
    };
    const std::string root = Path("");
    for (const Case& c : cases) {
        std::string call = c.call;
        for (size_t at; (at = call.find("%s")) != std::string::npos;) call.replace(at, 2, root.substr(0, root.size() - 1));
        SCOPED_TRACE(call);
        std::string message;
        const bool ran = Run(call, &message);
        EXPECT_EQ(ran, c.allowed) << message;
        if (c.allowed) continue;
        const std::string path = c.path[0] == '/' ? c.path : root + c.path;
        EXPECT_NE(message.find(std::string(c.refusal) + ": " + path), std::string::npos) << message;
    }
    // Nothing refused happened after all.
    EXPECT_EQ(ReadText(Path("outside/o.txt")), "outside\n");
    EXPECT_EQ(ReadText(Path("game/g.txt")), "game\n");
    EXPECT_FALSE(fs::exists(Path("outside/new.txt")));
    EXPECT_FALSE(fs::exists(Path("outside/stolen.txt")));
    EXPECT_FALSE(fs::exists(Path("outside/nothing")));
    EXPECT_FALSE(fs::exists(Path("user/gone.txt")));
    EXPECT_TRUE(fs::exists(Path("user/renamed.txt")));
}

// A temporary file is made in the user's folder, never the system's; without a user's
// folder there is none.
TEST_F(ScriptFileRuleTest, TemporaryNamesLieInTheUserFolder) {
    ASSERT_TRUE(Run("name = os.tmpname() local f = assert(io.open(name, 'w')) f:write('t') f:close()"));
    const fs::path name = Global("name");
    EXPECT_EQ(fs::canonical(name.parent_path()), fs::canonical(Path("user")));
    EXPECT_EQ(ReadText(name.string()), "t");

    ResourceDirectory::ForgetTrustedFolders();
    std::string message;
    EXPECT_FALSE(Run("os.tmpname()", &message));
    EXPECT_NE(message.find("os.tmpname"), std::string::npos) << message;
}

} // namespace
