#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceLocation_QMArchive.h"
#include "resource/support/ArchiveBytes.h"
#include "script/ScriptFunctionList.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

namespace fs = std::filesystem;

// The script folder holds a.lenc, b.lua, a.bin ("abc"), set.prop, three ".txt" files and
// the archive pack.qma (holding inner.prop).
class FileFunctionsTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ScriptCacheFixture::SetUp();
        WriteScript("a.lenc", "x");
        WriteScript("b.lua", "x = 1");
        WriteScript("a.bin", "abc");
        for (const char* name : {"c.txt", "A.txt", "b.txt"}) WriteScript(name, "t");
        PropertySet empty;
        MetaStream meta;
        ASSERT_TRUE(meta.OpenForWrite(Symbol("set.prop"), false));
        ASSERT_EQ(Meta::PerformOperation(&empty, GetMetaClassDescription<PropertySet>(), nullptr,
                                         MetaOperation_Serialize, &meta),
                  eMetaOp_Succeed);
        const std::vector<uint8_t> set = BytesOf(meta.CloseToStream());
        WriteScript("set.prop", std::string(set.begin(), set.end()));
        const Bytes archive = HandPlainContainer(BuildArchivePayload({{"inner.prop", Bytes(set.begin(), set.end()), 0}}));
        WriteScript("pack.qma", std::string(archive.begin(), archive.end()));
    }
    static std::string Quoted(const std::string& text) { return "[[" + text + "]]"; }
    bool OwnerWritable(const std::string& path) {
        return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
    }
};

TEST_F(FileFunctionsTest, EveryFileStringAndSymbolFunctionIsReal) {
    for (int family : {int(kFamilyFiles), int(kFamilyStrings)}) {
        size_t real = 0, stubs = 0;
        for (const ScriptFunctionNode* n = GetScriptFunctionList(family)->mpFirst; n; n = n->mpNext)
            (n->mbStub ? stubs : real) += 1;
        EXPECT_EQ(real, family == kFamilyFiles ? 15u : 4u);
        EXPECT_EQ(stubs, 0u);
    }
}

TEST_F(FileFunctionsTest, FileExistsLooksForTheLastNameComponentAndItsEncipheredScript) {
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"FileExists('a.lenc')", "true"},
        {"FileExists('dir/a.LUA')", "true"}, // only a.lenc is there
        {R"(FileExists('x/y\\a.lua'))", "true"},
        {R"(FileExists('a.lua\\x/y'))", "false"},     // the part after the last backslash
        {"FileExists('b.lua')", "true"},
        {"FileExists('b.lenc')", "false"},   // no fallback the other way
        {"FileExists('a.bin')", "true"},
        {"FileExists('a')", "false"},
        {"FileExists('')", "false"},
        {"FileExists()", "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.call), c.result) << c.call;
}

TEST_F(FileFunctionsTest, FileExistsGlobalStatsTheLiteralPathBelow260Characters) {
    // A folder path of exactly 259 characters and a file in it (longer).
    std::string deep = mRoot;
    while (deep.size() < 240) deep += "/dddddddddd";
    deep += "/" + std::string(259 - deep.size() - 2, 'e') + "/";
    ASSERT_EQ(deep.size(), 259u);
    fs::create_directories(deep);
    WriteText(deep + "f", "f");
    const struct {
        std::string path;
        const char* result;
    } cases[] = {
        {mScripts + "a.bin", "true"},
        {mScripts, "true"}, // a folder
        {mScripts + "missing", "false"},
        {mScripts + "*.bin", "false"}, // no wildcards
        {deep, "true"},
        {deep + "f", "false"}, // 260 characters
        {"", "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(Call("FileExistsGlobal(" + Quoted(c.path) + ")"), c.result) << c.path;
}

TEST_F(FileFunctionsTest, AFindReturnsTheMatchesInByteOrderThenNilOnce) {
    const std::string first = "FileFindFirst('*.txt', " + Quoted(mScripts) + ")";
    const struct {
        std::string call;
        const char* result;
    } steps[] = {
        {first, "A.txt"},
        {"FileFindNext('*.txt')", "b.txt"},
        {"FileFindNext('*.txt')", "c.txt"},
        {"FileFindNext('*.txt')", "nil"},
        {"FileFindNext('*.txt')", "nil"},
        // Another pattern ends the search.
        {first, "A.txt"},
        {"FileFindNext('*.TXT')", "nil"},
        {"FileFindNext('*.txt')", "nil"},
        // Nothing matches, or no such folder.
        {"FileFindFirst('*.none', " + Quoted(mScripts) + ")", "nil"},
        {"FileFindFirst('*.txt', '/nowhere/')", "nil"},
        {"FileFindFirst('*.txt')", "nil"},
        {"FileFindFirst('a.bin', " + Quoted(mScripts) + ")", "a.bin"},
    };
    for (const auto& s : steps) EXPECT_EQ(Call(s.call), s.result) << s.call;
}

TEST_F(FileFunctionsTest, LinksThatLeadOutsideAreNotFollowedAndLinksInsideAre) {
    char pattern[] = "/tmp/ge-outside-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string outside = std::string(pattern) + "/";
    fs::copy_file(mScripts + "set.prop", outside + "secret.prop");
    fs::create_directory(outside + "dir");
    fs::copy_file(mScripts + "set.prop", outside + "dir/deep.prop");
    fs::create_symlink(outside + "secret.prop", mScripts + "out.prop");
    fs::create_symlink(outside + "secret.prop", mScripts + "out.bin");
    fs::create_symlink(outside + "dir", mScripts + "outdir");
    fs::create_symlink(mScripts + "set.prop", mScripts + "in.prop");
    fs::create_symlink(mScripts + "a.bin", mScripts + "in.bin");
    ResourceDirectory::RefreshAll();
    const struct {
        std::string call;
        const char* result;
    } cases[] = {
        {"Load('out.prop') == nil", "true"},
        {"Load('in.prop') ~= nil", "true"},
        {"FileExists('out.bin')", "false"},
        {"ResourceCopy('out.prop', " + Quoted(mScripts + "stolen1.prop") + ")", "false"},
        {"ResourceCopy('out.bin', " + Quoted(mScripts + "stolen2.bin") + ")", "false"},
        {"ResourceCopy('in.bin', " + Quoted(mScripts + "kept.bin") + ")", "true"},
        {"FileFindFirst('*.prop', " + Quoted(mScripts + "outdir/") + ")", "nil"},
        {"FileFindFirst('out.*', " + Quoted(mScripts) + ")", "nil"},
        {"FileFindFirst('in.prop', " + Quoted(mScripts) + ")", "in.prop"},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.call), c.result) << c.call;
    EXPECT_EQ(Call("FileCopy('out.bin', 'stolen3.bin')"), "none");
    EXPECT_FALSE(fs::exists(mScripts + "stolen3.bin"));
    EXPECT_EQ(Call("FileCopy('in.bin', 'kept2.bin')"), "none");
    EXPECT_EQ(ReadText(mScripts + "kept2.bin"), "abc");
    for (const char* name : {"stolen1.prop", "stolen2.bin"}) EXPECT_FALSE(fs::exists(mScripts + name)) << name;
    EXPECT_EQ(ReadText(mScripts + "kept.bin"), "abc");
    fs::remove_all(outside);
}

TEST_F(FileFunctionsTest, DeleteCopyAndTheWriteBitActInAFolderLocation) {
    EXPECT_EQ(Call("FileCopy('a.bin', 'copy.bin')"), "none");
    EXPECT_EQ(ReadText(mScripts + "copy.bin"), "abc");
    EXPECT_EQ(Call("FileCopy('a.bin', 'a.bin')"), "none");
    EXPECT_EQ(Call("FileCopy('a.bin', 'A.BIN')"), "none");
    EXPECT_EQ(ReadText(mScripts + "a.bin"), "abc") << "a copy onto itself leaves it whole";
    EXPECT_EQ(Call("FileCopy('missing.bin', 'm.bin')"), "none");
    EXPECT_FALSE(fs::exists(mScripts + "m.bin"));

    EXPECT_EQ(Call("FileDelete('copy.bin')"), "none");
    EXPECT_FALSE(fs::exists(mScripts + "copy.bin"));
    EXPECT_EQ(Call("FileDelete('missing.bin')"), "none");
    EXPECT_EQ(Call("FileExists('copy.bin')"), "false");

    EXPECT_EQ(Call("FileMakeReadOnly('set.prop')"), "none");
    EXPECT_FALSE(OwnerWritable(mScripts + "set.prop"));
    EXPECT_EQ(Call("FileMakeWriteable('set.prop')"), "none");
    EXPECT_TRUE(OwnerWritable(mScripts + "set.prop"));

    // In an archive nothing changes (and nothing happens to the archive file).
    Ptr<ResourceConcreteLocation> folder = ResourceConcreteLocation::FindByName(Symbol("Scripts"));
    Ptr<ResourceConcreteLocation> pack =
        ResourceLocation_QMArchive::Create(Symbol("Pack"), folder->OpenResource(Symbol("pack.qma"), 1, 0));
    ASSERT_TRUE(pack);
    ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Pack"), 0, Ptr<ResourceLogicalLocation>(pack)));
    EXPECT_EQ(Call("FileMakeReadOnly('inner.prop')"), "none");
    EXPECT_TRUE(OwnerWritable(mScripts + "pack.qma"));
    EXPECT_EQ(Call("ResourceGetName('inner.prop')"), "inner.prop") << "found in the archive";
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(FileFunctionsTest, PathsAndNamesAsText) {
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {R"(FileGetFileName('x\\y/z'))", "y/z"},
        {R"(FileGetFileName('p!q\\r'))", R"(q\r)"},
        {"FileGetFileName('plain')", "plain"},
        {"StringFilename('a/b')", "b"},
        {"FileSetExtention('a.b.c', 'd')", "a.b.d"},
        {"FileSetExtention('ab', 'd')", "ab.d"},
        {"FileSetExtention('ab')", "ab."},
        {"FileStripExtention('a.b.c')", "a.b"},
        {"FileStripExtention('ab')", "ab"},
        {R"(StringPath('x/y\\z'))", R"(x/y\)"},
        {"StringPath('a/b/c')", "a/b/"},
        {"StringPath('n')", ""},
        {"SymbolCompare('ABC', 'abc')", "true"},
        {"SymbolCompare('abc', 'abd')", "false"},
        {"SymbolCompare(ResourceGetSymbols('a.bin')[1], 'A.BIN')", "true"},
        {"SymbolStringCompare(ResourceGetSymbols('a.bin')[1], 'a.bin')", "true"},
        {"SymbolStringCompare('abc', 'ABC')", "true"},
        {"SymbolStringCompare('abc', 'abd')", "false"},
        {"FileIsLastErrorCorruptSaveFile()", "false"},
        {"FileClearLastErrorCorruptSaveFile()", "none"},
        {"FileSetCWD('/')", "none"},
        {"FileGetHomeDirectory()", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.call), c.result) << c.call;
    EXPECT_EQ(Errors(), 0u);
}

} // namespace
