#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "platform/support/ScratchFolder.h"
#include "stream/DataStream.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceLocationInfo.h"

namespace {

// A folder holding Prefs.PROP, Save.DAT beside save.dat, .hidden, a read-only
// Locked.txt, and the sub-folders Data/Deep/Deeper and .git.
class ResourceDirectoryTest : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        mFolder = Path("game") + "/";
        std::filesystem::create_directories(mFolder + "Data/Deep/Deeper");
        std::filesystem::create_directories(mFolder + ".git/objects");
        WriteText(mFolder + "Prefs.PROP", "prefs");
        WriteText(mFolder + "Save.DAT", "upper");
        WriteText(mFolder + "save.dat", "lower");
        WriteText(mFolder + ".hidden", "hidden");
        WriteText(mFolder + "Locked.txt", "locked");
        ::chmod((mFolder + "Locked.txt").c_str(), 0444);
        WriteText(mFolder + "Data/inside.txt", "inside");
        mDirectory = ResourceDirectory::FindOrCreate(mFolder, false);
        ASSERT_TRUE(mDirectory);
    }
    void TearDown() override {
        mDirectory = nullptr;
        ResourceDirectory::ReleaseCached();
        ScratchFolder::TearDown();
    }

    static std::string ReadStream(const Ptr<DataStream>& stream) {
        std::string bytes(256, '\0');
        DataStreamIORequest request;
        request.mpBuffer = bytes.data();
        request.mSize = uint32_t(bytes.size());
        if (!stream || !stream->Read(request)) return "<failed>";
        bytes.resize(request.mBytesDone);
        return bytes;
    }
    static void WriteStream(const Ptr<DataStream>& stream, const std::string& bytes) {
        DataStreamIORequest request;
        request.mpBuffer = const_cast<char*>(bytes.data());
        request.mSize = uint32_t(bytes.size());
        ASSERT_TRUE(stream && stream->Write(request));
    }

    std::string mFolder;
    Ptr<ResourceDirectory> mDirectory;
};

TEST_F(ResourceDirectoryTest, FindsNamesWithoutCaseAndOpensTheSpellingOnDisk) {
    struct Case {
        const char* asked;
        const char* listed;  // empty: not found
        const char* content;
    };
    const Case cases[] = {
        {"prefs.prop", "Prefs.PROP", "prefs"},
        {"PREFS.PROP", "Prefs.PROP", "prefs"},
        {"save.dat", "Save.DAT", "upper"},  // of two spellings the first in byte order
        {".HIDDEN", ".hidden", "hidden"},   // hidden files are listed
        {"locked.txt", "Locked.txt", "locked"},
        {"inside.txt", "", ""},             // in a sub-folder, not here
        {"Data", "", ""},                   // folders are not resources
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const Symbol name(c.asked);
        EXPECT_EQ(mDirectory->HasResource(name), *c.listed != '\0');
        EXPECT_EQ(mDirectory->GetResourceName(name), c.listed);
        Ptr<DataStream> stream = mDirectory->OpenResource(name, kResourceModeRead, 0);
        if (*c.listed == '\0') {
            EXPECT_EQ(stream, nullptr);
            continue;
        }
        EXPECT_EQ(ReadStream(stream), c.content);
        EXPECT_EQ(stream->mResourceAddress, ResourceAddress(String(mFolder + c.listed), kAddressFile));
    }
    Set<String> names;
    EXPECT_TRUE(mDirectory->GetResourceNames(names, nullptr));
    EXPECT_EQ(names, (Set<String>{".hidden", "Locked.txt", "Prefs.PROP", "Save.DAT"}));
    names.clear();
    const String mask("*.prop");
    EXPECT_TRUE(mDirectory->GetResourceNames(names, &mask));
    EXPECT_EQ(names, (Set<String>{"Prefs.PROP"}));
}

TEST_F(ResourceDirectoryTest, FilesMadeBehindItsBackAppearAfterRefresh) {
    WriteText(mFolder + "Late.txt", "late");
    const Symbol late("late.txt");
    EXPECT_FALSE(mDirectory->HasResource(late));
    EXPECT_EQ(mDirectory->OpenResource(late, kResourceModeRead, 0), nullptr);
    mDirectory->Refresh();
    EXPECT_TRUE(mDirectory->HasResource(late));
    EXPECT_EQ(ReadStream(mDirectory->OpenResource(late, kResourceModeRead, 0)), "late");

    // Removed behind its back: still listed until the next refresh, but gone on disk.
    std::filesystem::remove(mFolder + "Late.txt");
    EXPECT_TRUE(mDirectory->HasResource(late));
    EXPECT_EQ(mDirectory->GetResourceAccess(late), kResourceAbsent);
    EXPECT_EQ(mDirectory->OpenResource(late, kResourceModeRead, 0), nullptr);
    ResourceDirectory::RefreshAll();
    EXPECT_FALSE(mDirectory->HasResource(late));
}

TEST_F(ResourceDirectoryTest, AHalfWrittenSiblingIsNeverListed) {
    WriteText(mFolder + "slot1.bundle.new", "half");
    mDirectory->Refresh();
    EXPECT_FALSE(mDirectory->HasResource(Symbol("slot1.bundle.new")));
    Set<String> names;
    EXPECT_TRUE(mDirectory->GetResourceNames(names, nullptr));
    EXPECT_EQ(names.count("slot1.bundle.new"), 0u);
    EXPECT_EQ(names.count("Prefs.PROP"), 1u);
}

TEST_F(ResourceDirectoryTest, LinksAreFollowedOnlyInsideTheFolderOrATrustedOne) {
    const std::string outside = Path("outside") + "/", trusted = Path("trusted") + "/";
    std::filesystem::create_directories(outside + "dir");
    std::filesystem::create_directories(trusted + "dir");
    WriteText(outside + "secret.txt", "secret");
    WriteText(trusted + "shared.txt", "shared");
    ResourceDirectory::TrustFolder(trusted);
    const struct {
        const char* link;
        std::string target;
        bool followed;
    } cases[] = {
        {"out.txt", outside + "secret.txt", false}, {"outdir", outside + "dir", false},
        {"in.txt", mFolder + "Data/inside.txt", true}, {"indir", mFolder + "Data/Deep", true},
        {"shared.txt", trusted + "shared.txt", true}, {"shareddir", trusted + "dir", true},
    };
    for (const auto& c : cases) std::filesystem::create_symlink(c.target, mFolder + c.link);
    mDirectory->Refresh();
    Set<String> names, folders;
    EXPECT_TRUE(mDirectory->GetResourceNames(names, nullptr));
    EXPECT_TRUE(mDirectory->GetSubDirectoryPaths(folders, nullptr));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const bool listed = names.count(c.link) + folders.count(mFolder + c.link + "/") != 0;
        EXPECT_EQ(listed, c.followed);
        EXPECT_EQ(mDirectory->OpenResource(Symbol(c.link), kResourceModeRead, 0) != nullptr,
                  c.followed && std::string(c.link).find("dir") == std::string::npos);
    }
    // A listed link changed to lead outside is not opened.
    std::filesystem::remove(mFolder + "in.txt");
    std::filesystem::create_symlink(outside + "secret.txt", mFolder + "in.txt");
    EXPECT_EQ(mDirectory->OpenResource(Symbol("in.txt"), kResourceModeRead, 0), nullptr);
    ResourceDirectory::ForgetTrustedFolders();
}

TEST_F(ResourceDirectoryTest, CreatesFilesThatAreListedAtOnce) {
    Ptr<DataStream> stream = mDirectory->CreateResource("New.Bin", kResourceModeWrite);
    ASSERT_TRUE(stream);
    WriteStream(stream, "fresh");
    stream = nullptr;
    EXPECT_TRUE(mDirectory->HasResource(Symbol("new.bin")));
    EXPECT_EQ(ReadText(mFolder + "New.Bin"), "fresh");

    // Another spelling of a listed name rewrites the listed file, not a second one.
    stream = mDirectory->CreateResource("PREFS.prop", kResourceModeRead | kResourceModeWrite);
    ASSERT_TRUE(stream);
    EXPECT_EQ(ReadStream(stream), "");
    WriteStream(stream, "rewritten");
    stream = nullptr;
    EXPECT_EQ(ReadText(mFolder + "Prefs.PROP"), "rewritten");
    EXPECT_FALSE(std::filesystem::exists(mFolder + "PREFS.prop"));
    EXPECT_EQ(mDirectory->GetResourceName(Symbol("prefs.prop")), "Prefs.PROP");
}

TEST_F(ResourceDirectoryTest, RefusesCreationsThatCannotBeOneFile) {
    struct Case {
        const char* name;
        int32_t mode;
    };
    const Case cases[] = {
        {"ReadOnly.bin", kResourceModeRead}, {"NoMode.bin", 0}, {"Data/sub.bin", kResourceModeWrite},
        {"../escape.bin", kResourceModeWrite}, {"..", kResourceModeWrite}, {"", kResourceModeWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mDirectory->CreateResource(c.name, c.mode), nullptr);
        EXPECT_FALSE(mDirectory->HasResource(Symbol(c.name)));
    }
    EXPECT_FALSE(std::filesystem::exists(mFolder + "ReadOnly.bin"));
    EXPECT_FALSE(std::filesystem::exists(mFolder + "Data/sub.bin"));
    EXPECT_FALSE(std::filesystem::exists(Path("escape.bin")));

    // A creation the system refuses leaves nothing listed.
    std::filesystem::create_directory(mFolder + "Blocker");
    EXPECT_EQ(mDirectory->CreateResource("Blocker", kResourceModeWrite), nullptr);
    EXPECT_FALSE(mDirectory->HasResource(Symbol("blocker")));
}

TEST_F(ResourceDirectoryTest, OpensOnlyListedFilesWithAMode) {
    const Symbol prefs("prefs.prop");
    EXPECT_EQ(mDirectory->OpenResource(prefs, 0, 0), nullptr);
    EXPECT_EQ(mDirectory->OpenResource(Symbol("absent.bin"), kResourceModeWrite, 1), nullptr);
    EXPECT_FALSE(std::filesystem::exists(mFolder + "absent.bin"));

    // Writers pass (2, 1): the file is truncated and rewritten.
    Ptr<DataStream> writer = mDirectory->OpenResource(prefs, kResourceModeWrite, 1);
    ASSERT_TRUE(writer);
    WriteStream(writer, "new");
    writer = nullptr;
    EXPECT_EQ(ReadText(mFolder + "Prefs.PROP"), "new");
    // create 0 leaves the bytes in place.
    writer = mDirectory->OpenResource(prefs, kResourceModeWrite, 0);
    WriteStream(writer, "N");
    writer = nullptr;
    EXPECT_EQ(ReadText(mFolder + "Prefs.PROP"), "New");
}

TEST_F(ResourceDirectoryTest, AccessFollowsTheOwnersWriteBit) {
    const Symbol locked("locked.txt"), prefs("prefs.prop"), absent("absent");
    EXPECT_EQ(mDirectory->GetResourceAccess(locked), kResourceReadOnly);
    EXPECT_EQ(mDirectory->GetResourceAccess(prefs), kResourceWritable);
    EXPECT_EQ(mDirectory->GetResourceAccess(absent), kResourceAbsent);

    EXPECT_TRUE(mDirectory->SetResourceAccess(locked, kResourceWritable));
    EXPECT_EQ(mDirectory->GetResourceAccess(locked), kResourceWritable);
    EXPECT_TRUE(mDirectory->SetResourceAccess(locked, kResourceWritable));  // already so
    EXPECT_TRUE(mDirectory->SetResourceAccess(prefs, kResourceReadOnly));
    EXPECT_EQ(mDirectory->GetResourceAccess(prefs), kResourceReadOnly);
    struct stat st {};
    ASSERT_EQ(::stat((mFolder + "Prefs.PROP").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
    EXPECT_FALSE(mDirectory->SetResourceAccess(absent, kResourceWritable));
}

TEST_F(ResourceDirectoryTest, DeletesReadOnlyFilesAndForgetsThem) {
    const Symbol locked("locked.txt");
    EXPECT_TRUE(mDirectory->DeleteResource(locked));
    EXPECT_FALSE(std::filesystem::exists(mFolder + "Locked.txt"));
    EXPECT_FALSE(mDirectory->HasResource(locked));
    EXPECT_FALSE(mDirectory->DeleteResource(locked));
    EXPECT_FALSE(mDirectory->DeleteResource(Symbol("absent")));

    EXPECT_TRUE(mDirectory->DeleteAllResources());
    Set<String> names;
    mDirectory->GetResourceNames(names, nullptr);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(std::filesystem::exists(mFolder + "save.dat"));  // never listed, never touched
    EXPECT_TRUE(std::filesystem::exists(mFolder + "Data/inside.txt"));
}

TEST_F(ResourceDirectoryTest, InfoGivesSizeAndLocalTimes) {
    ResourceLocationInfo info;
    info.mOffset = 77;
    ASSERT_TRUE(mDirectory->GetResourceInfo(Symbol("prefs.prop"), info));
    EXPECT_EQ(info.mSize, 5u);
    EXPECT_EQ(info.mOffset, 77u);
    struct stat st {};
    ASSERT_EQ(::stat((mFolder + "Prefs.PROP").c_str(), &st), 0);
    DateTime expected;
    ASSERT_TRUE(expected.SetFromSeconds(st.st_mtime));
    EXPECT_EQ(info.mModificationTime.mYear, expected.mYear);
    EXPECT_EQ(info.mModificationTime.mYday, expected.mYday);
    EXPECT_EQ(info.mModificationTime.mSec, expected.mSec);
    EXPECT_FALSE(mDirectory->GetResourceInfo(Symbol("absent"), info));
}

TEST_F(ResourceDirectoryTest, SubFoldersKeepTheirCaseAndRecurseThroughEveryDepth) {
    Set<String> paths;
    EXPECT_TRUE(mDirectory->GetSubDirectoryPaths(paths, nullptr));
    EXPECT_EQ(paths, (Set<String>{mFolder + "Data/"}));

    std::filesystem::create_directory_symlink(mFolder + "Data", mFolder + "Data/Deep/Back");  // a loop
    paths.clear();
    EXPECT_TRUE(mDirectory->GetSubDirectories(paths, nullptr));
    EXPECT_EQ(paths, (Set<String>{mFolder + "Data/", mFolder + "Data/Deep/", mFolder + "Data/Deep/Deeper/"}));
    // Each became a registered directory that lists its own files.
    Ptr<ResourceDirectory> data = ResourceDirectory::FindOrCreate(mFolder + "Data/", false);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->HasResource(Symbol("INSIDE.TXT")));

    paths.clear();
    const String pattern("d*");
    EXPECT_TRUE(mDirectory->GetSubDirectories(paths, &pattern));
    EXPECT_EQ(paths, (Set<String>{mFolder + "Data/", mFolder + "Data/Deep/", mFolder + "Data/Deep/Deeper/"}));
    const String none("x*");
    paths.clear();
    EXPECT_TRUE(mDirectory->GetSubDirectories(paths, &none));
    EXPECT_TRUE(paths.empty());
}

TEST_F(ResourceDirectoryTest, SkipsAndReportsFoldersAnAddressCannotName) {
    std::filesystem::create_directory(mFolder + "a:b");
    std::filesystem::create_directory(mFolder + "c!d");
    std::filesystem::create_directory(mFolder + "Data/e:f");
    ASSERT_TRUE(CreateEngineConsole(false));
    Set<String> own, all;
    EXPECT_TRUE(mDirectory->GetSubDirectoryPaths(own, nullptr));
    EXPECT_TRUE(mDirectory->GetSubDirectories(all, nullptr));
    std::string report;
    for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) report += GetEngineConsole()->GetLine(i).mText + "\n";
    DestroyEngineConsole();
    EXPECT_EQ(own, (Set<String>{mFolder + "Data/"}));
    EXPECT_EQ(all, (Set<String>{mFolder + "Data/", mFolder + "Data/Deep/", mFolder + "Data/Deep/Deeper/"}));
    EXPECT_NE(report.find(mFolder + "a:b/"), std::string::npos);
    EXPECT_NE(report.find(mFolder + "c!d/"), std::string::npos);
    EXPECT_NE(report.find(mFolder + "Data/e:f/"), std::string::npos);
    EXPECT_EQ(ResourceDirectory::FindOrCreate(mFolder + "a:b/", false), nullptr);
    EXPECT_EQ(ResourceDirectory::FindOrCreate(mFolder + "c!d", false), nullptr);
}

TEST_F(ResourceDirectoryTest, OneFolderIsOneDirectory) {
    const int32_t before = ResourceDirectory::GetCachedCount();
    for (const std::string& spelling :
         {mFolder, Path("game"), Path("game//"), std::string(Path("game")).append("\\")}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(ResourceDirectory::FindOrCreate(spelling, false), mDirectory);
    }
    EXPECT_EQ(ResourceDirectory::GetCachedCount(), before);
    EXPECT_EQ(mDirectory->GetAddress(), ResourceAddress(String(mFolder), kAddressFile));
    EXPECT_EQ(ResourceDirectory::FindOrCreate("", false), nullptr);
}

TEST_F(ResourceDirectoryTest, MakesMissingFoldersOnlyWhenAsked) {
    Ptr<ResourceDirectory> absent = ResourceDirectory::FindOrCreate(Path("none/here"), false);
    ASSERT_TRUE(absent);
    Set<String> names;
    EXPECT_FALSE(absent->GetResourceNames(names, nullptr));
    EXPECT_FALSE(std::filesystem::exists(Path("none")));

    Ptr<ResourceDirectory> made = ResourceDirectory::FindOrCreate(Path("made/Deep/Er"), true);
    ASSERT_TRUE(made);
    EXPECT_TRUE(std::filesystem::is_directory(Path("made/Deep/Er")));
    EXPECT_EQ(made->GetPath(), Path("made/Deep/Er/"));
    EXPECT_TRUE(made->GetResourceNames(names, nullptr));
}

TEST_F(ResourceDirectoryTest, KeepsLongNamesWhole) {
    // Folder paths past 260 bytes and a 255-byte file name: nothing is cut.
    std::string deep = mFolder;
    for (int i = 0; i < 5; ++i) deep += std::string(60, char('A' + i)) + "/";
    std::filesystem::create_directories(deep);
    const std::string name = std::string(251, 'N') + ".Bin";
    WriteText(deep + name, "long");
    Ptr<ResourceDirectory> directory = ResourceDirectory::FindOrCreate(deep, false);
    ASSERT_TRUE(directory);
    EXPECT_EQ(directory->GetResourceName(Symbol(String(name))), name);
    EXPECT_EQ(ReadStream(directory->OpenResource(Symbol(String(name)), kResourceModeRead, 0)), "long");
}

TEST_F(ResourceDirectoryTest, ReleaseCachedForgetsEveryDirectory) {
    mDirectory = nullptr;
    ResourceDirectory::ReleaseCached();
    EXPECT_EQ(ResourceDirectory::GetCachedCount(), 0);
    Ptr<ResourceDirectory> again = ResourceDirectory::FindOrCreate(mFolder, false);
    ASSERT_TRUE(again);
    EXPECT_EQ(ResourceDirectory::GetCachedCount(), 1);
}

} // namespace
