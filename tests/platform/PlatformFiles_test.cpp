#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/PlatformFiles.h"
#include "support/ScratchFolder.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {
class PlatformFilesTest : public test::ScratchFolder {
protected:
    // Entries of the scratch root other than the fixture's own folders.
    size_t CountEntries(const std::string& folder) {
        size_t n = 0;
        for (auto& e : fs::directory_iterator(folder)) {
            (void)e;
            ++n;
        }
        return n;
    }
};
}  // namespace

TEST_F(PlatformFilesTest, AtomicWriteCreatesAndReplacesKeepingMode) {
    std::string path = Path("home/save.dat");
    ASSERT_TRUE(WriteFileAtomically(path.c_str(), "first", 5));
    EXPECT_EQ(ReadText(path), "first");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomically(path.c_str(), "second!", 7));
    EXPECT_EQ(ReadText(path), "second!");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(WriteFileAtomically(path.c_str(), nullptr, 0));
    EXPECT_EQ(ReadText(path), "");
    EXPECT_EQ(CountEntries(Path("home")), 1u);  // no temporary sibling left
}

// A write that fails before the rename (here: the file size limit is hit while the
// new bytes go out) must leave the old file whole and no temporary file behind.
TEST_F(PlatformFilesTest, AtomicWriteKeepsOldFileWhenWriteFails) {
    std::string path = Path("home/prefs.prop");
    ASSERT_TRUE(WriteFileAtomically(path.c_str(), "old content", 11));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {16, 16};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        std::string big(4096, 'n');
        _exit(WriteFileAtomically(path.c_str(), big.data(), big.size()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write reported success";
    EXPECT_EQ(ReadText(path), "old content");
    EXPECT_EQ(CountEntries(Path("home")), 1u);
}

TEST_F(PlatformFilesTest, AtomicWriteFailsIntoMissingFolderOrOntoFolder) {
    EXPECT_FALSE(WriteFileAtomically(Path("nowhere/f").c_str(), "x", 1));
    EXPECT_FALSE(WriteFileAtomically(Path("home").c_str(), "x", 1));
    EXPECT_TRUE(fs::is_directory(Path("home")));
    EXPECT_EQ(CountEntries(Path("home")), 0u);
    EXPECT_FALSE(WriteFileAtomically(Path("home/").c_str(), "x", 1));
}

TEST_F(PlatformFilesTest, StatusReadOnlyAndDelete) {
    std::string path = Path("home/a.txt");
    WriteText(path, "12345");
    FileStatus st;
    ASSERT_TRUE(GetFileStatus(path.c_str(), &st));
    EXPECT_EQ(st.mSize, 5u);
    EXPECT_FALSE(st.mFolder);
    EXPECT_FALSE(st.mReadOnly);
    EXPECT_GT(st.mModifiedTime, 0);
    EXPECT_GT(st.mCreatedTime, 0);

    ASSERT_TRUE(SetWritable(path.c_str(), false));
    ASSERT_TRUE(GetFileStatus(path.c_str(), &st));
    EXPECT_TRUE(st.mReadOnly);
    EXPECT_TRUE(SetWritable(path.c_str(), false));  // already so
    ASSERT_TRUE(SetWritable(path.c_str(), true));
    ASSERT_TRUE(GetFileStatus(path.c_str(), &st));
    EXPECT_FALSE(st.mReadOnly);

    ASSERT_TRUE(SetWritable(path.c_str(), false));
    EXPECT_TRUE(DeleteFile(path.c_str()));  // read-only files can be deleted
    EXPECT_FALSE(DeleteFile(path.c_str()));
    FileStatus untouched;
    untouched.mSize = 77;
    EXPECT_FALSE(GetFileStatus(path.c_str(), &untouched));
    EXPECT_EQ(untouched.mSize, 77u);
    EXPECT_FALSE(SetWritable(path.c_str(), true));

    ASSERT_TRUE(GetFileStatus(Path("home").c_str(), &st));
    EXPECT_TRUE(st.mFolder);
    EXPECT_FALSE(DeleteFile(Path("home").c_str()));  // never a folder
}

TEST_F(PlatformFilesTest, RenameReplacesTarget) {
    WriteText(Path("home/new"), "new");
    WriteText(Path("home/old"), "old");
    EXPECT_TRUE(RenameFile(Path("home/new").c_str(), Path("home/old").c_str()));
    EXPECT_EQ(ReadText(Path("home/old")), "new");
    EXPECT_FALSE(fs::exists(Path("home/new")));
    EXPECT_FALSE(RenameFile(Path("home/new").c_str(), Path("home/old").c_str()));
}

TEST_F(PlatformFilesTest, DurableReplaceMovesAWholeFileOverTheOld) {
    WriteText(Path("home/prefs.prop.new"), "new");
    WriteText(Path("home/prefs.prop"), "old");
    EXPECT_TRUE(ReplaceFileDurably(Path("home/prefs.prop.new").c_str(), Path("home/prefs.prop").c_str()));
    EXPECT_EQ(ReadText(Path("home/prefs.prop")), "new");
    EXPECT_FALSE(fs::exists(Path("home/prefs.prop.new")));
    EXPECT_FALSE(ReplaceFileDurably(Path("home/prefs.prop.new").c_str(), Path("home/prefs.prop").c_str()));
    EXPECT_EQ(ReadText(Path("home/prefs.prop")), "new");
}

TEST_F(PlatformFilesTest, MovingAsideKeepsTheNewestCopies) {
    const std::string file = Path("home/f");
    const struct {
        int keep;
        std::vector<std::string> kept; // f.bad, f.bad.1, ... after three moves
    } cases[] = {
        {0, {"3"}},
        {1, {"3"}},
        {2, {"3", "2"}},
        {3, {"3", "2", "1"}},
        {5, {"3", "2", "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keep);
        fs::remove_all(Path("home"));
        fs::create_directory(Path("home"));
        for (int n = 1; n <= 3; ++n) {
            WriteText(file, std::to_string(n));
            EXPECT_TRUE(MoveAsideKeepingNewest(file.c_str(), ".bad", c.keep));
            EXPECT_FALSE(fs::exists(file));
        }
        EXPECT_EQ(CountEntries(Path("home")), c.kept.size());
        for (size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(ReadText(file + ".bad" + (i ? "." + std::to_string(i) : std::string())), c.kept[i]);
    }
    EXPECT_FALSE(MoveAsideKeepingNewest(Path("home/absent").c_str(), ".bad", 3));
    EXPECT_FALSE(MoveAsideKeepingNewest(file.c_str(), "", 3));
}

TEST_F(PlatformFilesTest, MakeFolderMakesParentsAndFailsOverFile) {
    EXPECT_TRUE(MakeFolder(Path("home/a/b//c/").c_str()));
    EXPECT_TRUE(IsFolder(Path("home/a/b/c").c_str()));
    EXPECT_TRUE(MakeFolder(Path("home/a/b").c_str()));  // existing
    WriteText(Path("home/file"), "x");
    EXPECT_FALSE(MakeFolder(Path("home/file/sub").c_str()));
    EXPECT_FALSE(MakeFolder(Path("home/file").c_str()));
    EXPECT_FALSE(MakeFolder(""));
}

// Paths resolve where they lead; a missing last part is kept as named (a file about to be
// made), a link leading nowhere and a missing folder resolve to nothing.
TEST_F(PlatformFilesTest, ResolvedPathsFollowLinksAndDotDot) {
    const std::string root = fs::canonical(Path("")).string();
    MakeFolder(Path("home/in").c_str());
    MakeFolder(Path("away").c_str());
    WriteText(Path("home/in/file"), "x");
    fs::create_symlink(Path("away"), Path("home/out"));
    fs::create_symlink(Path("away/nothing"), Path("home/dangling"));
    struct Case {
        const char* path;
        const char* resolved; // below the scratch root; "" for none
    } cases[] = {
        {"home/in/file", "/home/in/file"},       {"home/in/new", "/home/in/new"},
        {"home/in/../in/file", "/home/in/file"}, {"home/in/..", "/home"},
        {"home/out/new", "/away/new"},           {"home/out", "/away"},
        {"home/in/new/", "/home/in/new"},        {"home/dangling", ""},
        {"home/missing/new", ""},                {"home/missing/..", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolvedPath(Path(c.path).c_str()), *c.resolved ? root + c.resolved : std::string()) << c.path;
    EXPECT_EQ(ResolvedPath(""), "");
    EXPECT_TRUE(IsInsideFolder(Path("home/in/new").c_str(), Path("home").c_str()));
    EXPECT_FALSE(IsInsideFolder(Path("home/out/new").c_str(), Path("home").c_str()));
    EXPECT_FALSE(IsInsideFolder(Path("home/dangling").c_str(), Path("home").c_str()));
}

TEST_F(PlatformFilesTest, UniqueFilesAreNewAndEmpty) {
    MakeFolder(Path("home").c_str());
    const std::string a = MakeUniqueFile(Path("home").c_str(), "tmp_");
    const std::string b = MakeUniqueFile(Path("home/").c_str(), "tmp_");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(fs::path(a).parent_path(), fs::path(Path("home")));
    EXPECT_EQ(fs::path(a).filename().string().rfind("tmp_", 0), 0u);
    EXPECT_EQ(fs::file_size(a), 0u);
    EXPECT_EQ(MakeUniqueFile(Path("missing").c_str(), "tmp_"), "");
}
