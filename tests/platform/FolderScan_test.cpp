#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Platform/FolderScan.h"
#include "support/ScratchFolder.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {
class FolderScanTest : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        mTop = Path("game");
        fs::create_directory(mTop);
    }
    std::vector<std::string> Names(const std::vector<FolderEntry>& entries) {
        std::vector<std::string> names;
        for (auto& e : entries)
            names.push_back(e.mName);
        return names;
    }
    std::vector<std::string> Walk() {
        std::vector<std::string> paths;
        EXPECT_TRUE(ListSubFoldersRecursively(mTop.c_str(), &paths));
        for (auto& p : paths)
            p = p.substr(mTop.size() + 1);
        return paths;
    }
    std::string mTop;
};
}  // namespace

TEST_F(FolderScanTest, ListsInByteOrderKeepingSpelling) {
    for (const char* name : {"b.txt", "B.txt", "a.TXT", "\xC3\xA9t\xC3\xA9.lua", "_x", "Z"})
        WriteText(mTop + "/" + name, "1234");
    fs::create_directory(mTop + "/Data");
    std::vector<FolderEntry> entries;
    ASSERT_TRUE(ListFolder(mTop.c_str(), &entries));
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"B.txt", "Data", "Z", "_x", "a.TXT", "b.txt",
                                                        "\xC3\xA9t\xC3\xA9.lua"}));
    EXPECT_TRUE(entries[1].mFolder);
    EXPECT_EQ(entries[1].mSize, 0u);
    EXPECT_FALSE(entries[0].mFolder);
    EXPECT_EQ(entries[0].mSize, 4u);
    EXPECT_GT(entries[0].mModifiedTime, 0);
}

TEST_F(FolderScanTest, HiddenReadOnlyLinksAndOddEntries) {
    WriteText(mTop + "/.hidden", "h");
    WriteText(mTop + "/locked", "l");
    ::chmod((mTop + "/locked").c_str(), 0444);
    WriteText(mTop + "/target", "tt");
    ::symlink("target", (mTop + "/link").c_str());
    ::symlink("absent", (mTop + "/dangling").c_str());
    ::mkfifo((mTop + "/pipe").c_str(), 0600);
    std::vector<FolderEntry> entries;
    ASSERT_TRUE(ListFolder(mTop.c_str(), &entries));
    ASSERT_EQ(Names(entries), (std::vector<std::string>{".hidden", "link", "locked", "target"}));
    EXPECT_TRUE(entries[0].mHidden);
    EXPECT_FALSE(entries[1].mHidden);
    EXPECT_EQ(entries[1].mSize, 2u);  // the link reports its target
    EXPECT_TRUE(entries[2].mReadOnly);
    EXPECT_FALSE(entries[3].mReadOnly);
}

TEST_F(FolderScanTest, MissingFolderFailsAndEmpties) {
    std::vector<FolderEntry> entries(3);
    EXPECT_FALSE(ListFolder(Path("missing").c_str(), &entries));
    EXPECT_TRUE(entries.empty());
    WriteText(Path("plain"), "x");
    EXPECT_FALSE(ListFolder(Path("plain").c_str(), &entries));
    std::vector<std::string> paths;
    EXPECT_FALSE(ListSubFoldersRecursively(Path("missing").c_str(), &paths));
    EXPECT_TRUE(paths.empty());
}

TEST_F(FolderScanTest, WalkListsVisibleFoldersDepthFirst) {
    for (const char* d : {"A", "A/B", "A/B/C", "A/.git", "A/.git/objects", "b", "b/Z"})
        fs::create_directory(mTop + "/" + d);
    WriteText(mTop + "/A/file", "f");
    EXPECT_EQ(Walk(), (std::vector<std::string>{"A/", "A/B/", "A/B/C/", "b/", "b/Z/"}));
    // A trailing '/' on the starting folder does not double up.
    std::vector<std::string> paths;
    ASSERT_TRUE(ListSubFoldersRecursively((mTop + "/").c_str(), &paths));
    EXPECT_EQ(paths.front(), mTop + "/A/");
}

TEST_F(FolderScanTest, LinkLoopEnds) {
    fs::create_directory(mTop + "/A");
    fs::create_directory(mTop + "/A/B");
    ::symlink("..", (mTop + "/A/B/up").c_str());       // back to A
    ::symlink(mTop.c_str(), (mTop + "/A/top").c_str());  // back to the start
    ::symlink("A", (mTop + "/Z").c_str());            // A a second time
    EXPECT_EQ(Walk(), (std::vector<std::string>{"A/", "A/B/"}));
}

// The walk stays inside the starting folder: a link that leads out of it (to a sibling, to
// the parent, to "/usr") is neither listed nor entered; a link to a folder inside is
// followed like the folder itself (and counted once).
TEST_F(FolderScanTest, LinksOutOfTheStartingFolderAreNotFollowed) {
    for (const char* d : {"A", "A/B", "C"})
        fs::create_directory(mTop + "/" + d);
    fs::create_directory(Path("outside"));
    fs::create_directory(Path("outside/deep"));
    ::symlink(Path("outside").c_str(), (mTop + "/A/out").c_str());
    ::symlink("../../outside", (mTop + "/A/B/relative-out").c_str());
    ::symlink("..", (mTop + "/parent").c_str());
    ::symlink("/usr", (mTop + "/usr").c_str());
    ::symlink((mTop + "/A/B").c_str(), (mTop + "/C/inside").c_str()); // A/B again
    ::symlink("../A", (mTop + "/C/back").c_str());                    // A again
    EXPECT_EQ(Walk(), (std::vector<std::string>{"A/", "A/B/", "C/"}));

    // Started through a link, the walk's folder is where the link leads.
    ::symlink(mTop.c_str(), Path("game-link").c_str());
    std::vector<std::string> paths;
    ASSERT_TRUE(ListSubFoldersRecursively(Path("game-link").c_str(), &paths));
    EXPECT_EQ(paths, (std::vector<std::string>{Path("game-link/A/"), Path("game-link/A/B/"), Path("game-link/C/")}));
}
