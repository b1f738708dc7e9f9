// The registry of synchronised file systems against the loopback server: start-up folders
// and scan, request order, entity tags, completions, and the script functions.
#include "online/support/SyncFsManagerFixture.h"

#include "resource/ResourceConcreteLocation.h"
#include "script/ScriptLoader.h"

namespace {

using SyncFsFileMap = std::map<std::string, std::string>;

class SyncFsManagerTest : public test::SyncFsManagerFixture {};

TEST_F(SyncFsManagerTest, StartUpMakesTheFoldersAndFindsInstalledSystems) {
    const std::string meta = mUser + "SyncFs/Meta/";
    std::filesystem::create_directories(meta);
    for (const char* file : {"a.json", "a.updated.json", "b.c.json", "notes.txt"})
        WriteText(meta + file, "{}");
    Registry().Initialize(&mHost);

    for (const char* folder : {"Data", "Meta", "Temp"})
        EXPECT_TRUE(std::filesystem::is_directory(mUser + "SyncFs/" + folder)) << folder;
    for (const char* location : {"<SyncFs>/Data/", "<SyncFs>/Meta/", "<SyncFs>/Temp/", "<SyncFs>/a/", "<SyncFs>/b.c/"})
        EXPECT_TRUE(ResourceConcreteLocation::FindByName(Symbol(location))) << location;
    EXPECT_FALSE(ResourceConcreteLocation::FindByName(Symbol("<SyncFs>/a.updated/")));
    EXPECT_FALSE(ResourceConcreteLocation::FindByName(Symbol("<SyncFs>/notes/")));
    EXPECT_EQ(Registry().GetStartupDirectories().size(), 2u);
    EXPECT_TRUE(std::filesystem::is_directory(mUser + "SyncFs/Data/b.c"));
    // the base URL without a preference
    EXPECT_EQ(std::string(Registry().GetManifestUrl("a").c_str()), "https://sync.quillmark.invalid:4443/1/syncfs/a.json");
}

TEST_F(SyncFsManagerTest, RequestsRunOneAtATimeNewestFirstWithEntityTags) {
    Registry().Initialize(&mHost);
    ServeManifest(ManifestOf({{"one.txt", "first file"}}));
    ASSERT_TRUE(Run("SyncFsAsync('a', 'Done') SyncFsAsync('b', 'Done')"));
    EXPECT_EQ(DoneCount(), 0u);
    ASSERT_TRUE(PumpUntilDone(2));
    EXPECT_EQ(DoneText(), "true,true");
    auto requests = ManifestRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].target.find("b.json"), std::string::npos) << requests[0].target;
    EXPECT_NE(requests[1].target.find("a.json"), std::string::npos) << requests[1].target;
    EXPECT_EQ(IfNoneMatch(requests[0]), "");
    for (const char* fs : {"a", "b"})
        EXPECT_EQ(FilesIn(mUser + "SyncFs/Data/" + fs), (SyncFsFileMap{{"one.txt", "first file"}})) << fs;

    // the installed tag goes with the next request of that system only; an unchanged list
    // reports false
    ASSERT_TRUE(Run("SyncFsRefreshAsync('a', 'Done') SyncFsAsync('c')"));
    ASSERT_TRUE(PumpUntilDone(3));
    EXPECT_EQ(DoneText(), "true,true,false");
    requests = ManifestRequests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(IfNoneMatch(requests[2]), "");                 // c, never installed
    EXPECT_EQ(IfNoneMatch(requests[3]), "\"Ta.json\"");      // a
    EXPECT_EQ(FilesIn(mUser + "SyncFs/Data/c"), (SyncFsFileMap{{"one.txt", "first file"}}));

    // a 304 changes nothing
    mHost.syncUrl = mServer.Url("/status/304?");
    ASSERT_TRUE(Run("SyncFsAsync('a', 'Done')"));
    ASSERT_TRUE(PumpUntilDone(4));
    EXPECT_EQ(DoneText(), "true,true,false,false");
    EXPECT_EQ(FilesIn(mUser + "SyncFs/Data/a"), (SyncFsFileMap{{"one.txt", "first file"}}));

    // a new start-up forgets the tags
    Registry().Initialize(&mHost);
    ServeManifest(ManifestOf({{"one.txt", "first file"}}));
    ASSERT_TRUE(Run("SyncFsAsync('a', 'Done')"));
    ASSERT_TRUE(PumpUntilDone(5));
    requests = ManifestRequests();
    EXPECT_EQ(IfNoneMatch(requests.back()), "");
}

TEST_F(SyncFsManagerTest, SameNameTwiceInAFrameRunsTwiceAndTheSecondFindsNoChange) {
    Registry().Initialize(&mHost);
    ServeManifest(ManifestOf({{"x.bin", "xx"}}));
    ASSERT_TRUE(Run("SyncFsAsync('a', 'Done') SyncFsAsync('a', 'Done')"));
    // the completion comes in a later frame than the one finishing the job
    Registry().Update();
    ScriptManager::Update();
    ASSERT_TRUE(PumpUntilDone(2));
    EXPECT_EQ(DoneText(), "true,false");
    EXPECT_EQ(ManifestRequests().size(), 2u);
}

TEST_F(SyncFsManagerTest, RequestsWaitForFramesAndUnmakeableSystemsAreDropped) {
    Registry().Initialize(&mHost);
    ServeManifest(ManifestOf({{"x.bin", "xx"}}));
    // a system whose folder cannot be registered (':' has no place in a folder address) is
    // dropped without a callback, and the request queued before it still runs
    ASSERT_TRUE(Run("SyncFsAsync('a', 'Done') SyncFsAsync('bad:name', 'Done')"));
    // no frame with advancing game time: nothing starts
    for (int i = 0; i < 3; ++i)
        ScriptManager::Update();
    EXPECT_TRUE(mServer.Requests().empty());
    EXPECT_EQ(Registry().GetPendingCount(), 2u);
    ASSERT_TRUE(PumpUntilDone(1));
    EXPECT_EQ(DoneText(), "true");
    EXPECT_EQ(ManifestRequests().size(), 1u);
    EXPECT_EQ(Registry().GetPendingCount(), 0u);
}

TEST_F(SyncFsManagerTest, ScriptArgumentsAndErase) {
    Registry().Initialize(&mHost);
    const std::string meta = mUser + "SyncFs/Meta/";
    for (const char* file : {"gone.json", "gone.updated.json", "kept.json"})
        WriteText(meta + file, "{}");
    ResourceDirectory::RefreshAll();
    // every function clears the stack and returns nothing
    for (const char* call : {"SyncFsErase('gone')", "SyncFsLoad('kept')", "SyncFsCancel()", "SyncFsAsync({}, 'x')"})
        EXPECT_EQ(Call(call), "none") << call;
    EXPECT_EQ(FilesIn(meta), (SyncFsFileMap{{"kept.json", "{}"}}));

    // a number as third argument names the progress function by its text; a table reads as
    // "" (no callback)
    ServeManifest(ManifestOf({{"x.bin", "xx"}}));
    ASSERT_TRUE(Run("steps = {} _G['7'] = function(f) steps[#steps + 1] = f end\n"
                    "SyncFsAsync('p', 'Done', 7) SyncFsAsync('q', {})"));
    EXPECT_EQ(Registry().GetPendingCount(), 2u);
    ASSERT_TRUE(PumpUntilDone(1));
    ASSERT_TRUE(PumpUntilDone(1)); // the progress calls posted by the last job
    EXPECT_EQ(DoneText(), "true");
    ASSERT_TRUE(Run("_last = steps[#steps]"));
    EXPECT_EQ(Global("_last"), "1.000000");
    EXPECT_EQ(FilesIn(mUser + "SyncFs/Data/q"), (SyncFsFileMap{{"x.bin", "xx"}}));
}

TEST_F(SyncFsManagerTest, NamesThatWouldLeaveTheFoldersAreRefused) {
    Registry().Initialize(&mHost);
    WriteText(mUser + "SyncFs/outside.json", "{}");
    const char* names[] = {"'../outside'", "'a/b'", "'a\\\\b'", "'a\\0b'", "'.'", "'..'", "''"};
    for (const char* name : names) {
        for (const char* function : {"SyncFsAsync", "SyncFsRefreshAsync", "SyncFsErase"}) {
            GetEngineConsole()->ClearLines();
            const std::string call = std::string(function) + "(" + name + ", 'Done')";
            for (const String& failure : ScriptExecuteString(String(call))) ADD_FAILURE() << call << ": " << failure;
            const auto errors = Lines("ScriptError");
            ASSERT_EQ(errors.size(), 1u) << call;
            EXPECT_NE(errors[0].find(function), std::string::npos) << errors[0];
        }
    }
    EXPECT_EQ(Registry().GetPendingCount(), 0u);
    EXPECT_TRUE(std::filesystem::exists(mUser + "SyncFs/outside.json"));
    EXPECT_EQ(Registry().GetFileSystem(".."), nullptr);
    EXPECT_FALSE(std::filesystem::exists(mUser + "SyncFs/Data/a"));
    EXPECT_TRUE(mServer.Requests().empty());
}

} // namespace
