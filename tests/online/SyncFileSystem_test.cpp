// One synchronised file system against the loopback server: what a refresh fetches, how an
// install rebuilds the folder from Temp, verify and erase, and lists that must not reach
// the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "online/HttpManager.h"
#include "online/SyncFileSystem.h"
#include "online/support/HttpDigestText.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceDirectory.h"
#include "resource/support/ResourceRuntimeTearDown.h"
#include "resource/support/ResourceTestTypes.h"
#include "script/LuaCallback.h"
#include "script/support/ScriptFixture.h"
#include "support/LoopbackHttpServer.h"

namespace {

// The registry's side, over three scratch folders.
class SyncFsTestOwner : public SyncFs::Owner {
public:
    Ptr<ResourceConcreteLocation> GetMetaLocation() override { return meta; }
    Ptr<ResourceConcreteLocation> GetTempLocation() override { return temp; }
    String GetManifestUrl(const String&) override { return String(url); }
    String GetETag(const String& name) override { return etags[name.c_str()]; }
    void SetETag(const String& name, const String& etag) override { etags[name.c_str()] = etag; }
    HttpHeaderMap GetRequestHeaders(const String&) override { return {}; }

    Ptr<ResourceConcreteLocation> meta, temp;
    std::string url;
    std::map<std::string, String> etags;
};

std::string SyncFsHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct SyncFsTestEntry {
    SyncFsTestEntry(std::string n, std::string b, std::string s = std::string())
        : name(std::move(n)), bytes(std::move(b)), served(std::move(s)) {}
    std::string name, bytes;
    std::string served; // what the server sends; the bytes when empty
};

class SyncFileSystemTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        mData = Path("sync/Data/fs") + "/";
        mMeta = Path("sync/Meta") + "/";
        mTemp = Path("sync/Temp") + "/";
        for (const std::string& folder : {mData, mMeta, mTemp})
            std::filesystem::create_directories(folder);
        mDataLocation = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("SyncFsTestData"), String(mData), false);
        mOwner.meta = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("SyncFsTestMeta"), String(mMeta), false);
        mOwner.temp = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("SyncFsTestTemp"), String(mTemp), false);
        ASSERT_TRUE(mDataLocation && mOwner.meta && mOwner.temp);
        HttpManager::Create();
        Start();
        ASSERT_TRUE(Run("posted = {} function Progress(s) posted[#posted + 1] = s end"));
    }
    void TearDown() override {
        mFs.reset();
        HttpManager::Shutdown();
        HttpSetDownloadProgress(String(), 0, 0);
        ClearPostedLuaCallbacks();
        mDataLocation = nullptr;
        mOwner.meta = mOwner.temp = nullptr;
        ScriptFixture::TearDown();
    }

    // The manifest text listing entries, each served by the loopback server.
    std::string ManifestText(const std::vector<SyncFsTestEntry>& entries) {
        std::string text = R"({"fsk":"k","objects":[)";
        for (size_t i = 0; i < entries.size(); ++i) {
            const SyncFsTestEntry& e = entries[i];
            const std::string served = e.served.empty() ? e.bytes : e.served;
            text += std::string(i ? "," : "") + R"({"name":")" + e.name + R"(","md5":")" + test::HttpMd5Text(e.bytes) +
                    R"(","content-length":)" + std::to_string(e.bytes.size()) + R"(,"url":")" +
                    mServer.Url("/hex/" + SyncFsHex(served) + "?" + e.name) + R"("})";
        }
        return text + "]}";
    }
    void Serve(const std::string& manifestText) { mOwner.url = mServer.Url("/hex/" + SyncFsHex(manifestText)); }
    // Installed state: the manifest in Meta and files in the folder, then a new file system.
    void Make(const std::string* installed, const std::map<std::string, std::string>& files) {
        mFs.reset();
        if (installed) WriteText(mMeta + "fs.json", *installed);
        for (const auto& [name, bytes] : files)
            WriteText(mData + name, bytes);
        ResourceDirectory::RefreshAll();
        mFs = std::make_unique<SyncFs::FileSystem>(nullptr, mDataLocation, "fs", &mOwner);
    }
    // Refresh, then apply when there is something to apply.
    struct Outcome {
        bool refreshed = false, applied = false;
    };
    Outcome Sync(const char* progress = "") {
        Outcome out;
        SyncFs::Manifest job;
        out.refreshed = mFs->Refresh(job, String(progress));
        if (out.refreshed) out.applied = mFs->Apply(job);
        return out;
    }
    // Files of a folder, name to bytes.
    static std::map<std::string, std::string> Files(const std::string& folder) {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files[entry.path().filename().string()] = ReadText(entry.path().string());
        return files;
    }
    // Content requests (not the manifest's) since the count given.
    std::vector<test::LoopbackHttpRequest> ContentRequests(size_t from = 0) {
        std::vector<test::LoopbackHttpRequest> out;
        const auto all = mServer.Requests();
        for (size_t i = from; i < all.size(); ++i)
            if (mServer.Url(all[i].target) != mOwner.url) out.push_back(all[i]);
        return out;
    }
    static std::string RangeOf(const test::LoopbackHttpRequest& request) {
        for (const std::string& line : request.headerLines)
            if (line.rfind("Range: ", 0) == 0) return line.substr(7);
        return "";
    }

    std::string mData, mMeta, mTemp;
    Ptr<ResourceConcreteLocation> mDataLocation;
    SyncFsTestOwner mOwner;
    test::LoopbackHttpServer mServer;
    std::unique_ptr<SyncFs::FileSystem> mFs;
};

using SyncFsFiles = std::map<std::string, std::string>;

} // namespace

TEST_F(SyncFileSystemTest, AnUnchangedListFetchesNothingUnlessTheFolderIsOutOfSync) {
    const std::vector<SyncFsTestEntry> entries = {{"a.txt", "alpha"}, {"b.txt", "bravo!"}};
    const std::string text = ManifestText(entries);
    Serve(text);

    Make(&text, {{"a.txt", "alpha"}, {"b.txt", "bravo!"}});
    EXPECT_EQ(mFs->GetState(), 1);
    Outcome in = Sync();
    EXPECT_FALSE(in.refreshed);
    EXPECT_EQ(mServer.Requests().size(), 1u); // the manifest only
    EXPECT_FALSE(std::filesystem::exists(mMeta + "fs.updated.json"));
    EXPECT_EQ(ReadText(mMeta + "fs.json"), text);

    std::filesystem::remove(mData + "b.txt");
    Make(nullptr, {{"stray.txt", "unlisted"}});
    EXPECT_EQ(mFs->GetState(), 2);
    Outcome out = Sync();
    EXPECT_TRUE(out.refreshed);
    EXPECT_TRUE(out.applied);
    EXPECT_EQ(mFs->GetState(), 1);
    const auto fetched = ContentRequests();
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_NE(fetched[0].target.find("?b.txt"), std::string::npos);
    EXPECT_EQ(Files(mData), (SyncFsFiles{{"a.txt", "alpha"}, {"b.txt", "bravo!"}}));
    EXPECT_EQ(Files(mMeta), (SyncFsFiles{{"fs.json", text}}));
    EXPECT_TRUE(Files(mTemp).empty());
}

TEST_F(SyncFileSystemTest, ContentIsFetchedOnceAndMovedLocallyUnderNewNames) {
    const std::string old = ManifestText({{"old.txt", "kept bytes"}, {"gone.txt", "no longer listed"}});
    Make(&old, {{"old.txt", "kept bytes"}, {"gone.txt", "no longer listed"}});
    ASSERT_EQ(mFs->GetState(), 1);
    const std::string text =
        ManifestText({{"first.txt", "shared"}, {"new.txt", "kept bytes"}, {"second.txt", "shared"}});
    Serve(text);
    const Outcome out = Sync();
    EXPECT_TRUE(out.refreshed);
    EXPECT_TRUE(out.applied);
    const auto fetched = ContentRequests();
    ASSERT_EQ(fetched.size(), 1u); // one transfer for both names, none for the renamed file
    EXPECT_NE(fetched[0].target.find("?first.txt"), std::string::npos);
    EXPECT_EQ(Files(mData), (SyncFsFiles{{"first.txt", "shared"}, {"new.txt", "kept bytes"}, {"second.txt", "shared"}}));
    EXPECT_TRUE(Files(mTemp).empty());
    EXPECT_EQ(mFs->GetState(), 1);
    EXPECT_EQ(ReadText(mMeta + "fs.json"), text);

    // verify: an unlisted file goes, a listed content under a wrong name is moved back
    std::filesystem::rename(mData + "new.txt", mData + "renamed.txt");
    Make(nullptr, {{"extra.txt", "not in the list"}});
    EXPECT_TRUE(mFs->Verify());
    EXPECT_EQ(mFs->GetState(), 1);
    EXPECT_EQ(Files(mData), (SyncFsFiles{{"first.txt", "shared"}, {"new.txt", "kept bytes"}, {"second.txt", "shared"}}));

    // what the verify deleted is no longer counted as held: listed again, it is fetched
    Serve(ManifestText({{"new.txt", "kept bytes"}, {"extra.txt", "not in the list"}}));
    const size_t before = mServer.Requests().size();
    EXPECT_TRUE(Sync().applied);
    EXPECT_EQ(ContentRequests(before).size(), 1u);
    EXPECT_EQ(Files(mData), (SyncFsFiles{{"extra.txt", "not in the list"}, {"new.txt", "kept bytes"}}));
}

TEST_F(SyncFileSystemTest, TempContentIsCheckedResumedAndRefetched) {
    const std::string whole(3000, 'w');
    std::string wrong = whole;
    wrong[10] = 'x';
    const std::string md5 = test::HttpMd5Text(whole);

    // the right size with other bytes: fetched again from the start
    Make(nullptr, {});
    WriteText(mTemp + md5, wrong);
    ResourceDirectory::RefreshAll();
    Serve(ManifestText({{"w.bin", whole}}));
    Outcome out = Sync();
    EXPECT_TRUE(out.refreshed);
    EXPECT_TRUE(out.applied);
    auto fetched = ContentRequests();
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(RangeOf(fetched[0]), "");
    EXPECT_EQ(Files(mData), (SyncFsFiles{{"w.bin", whole}}));

    // an interrupted download continues from the bytes in Temp
    std::filesystem::remove(mData + "w.bin");
    std::filesystem::remove(mMeta + "fs.json");
    Make(nullptr, {});
    WriteText(mTemp + md5, whole.substr(0, 1000));
    ResourceDirectory::RefreshAll();
    size_t before = mServer.Requests().size();
    out = Sync();
    EXPECT_TRUE(out.applied);
    fetched = ContentRequests(before);
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(RangeOf(fetched[0]), "bytes=1000-");
    EXPECT_EQ(Files(mData), (SyncFsFiles{{"w.bin", whole}}));

    // a server sending other bytes twice: the refresh fails, the folder stays, the
    // candidate waits in Meta
    const std::string installed = ReadText(mMeta + "fs.json");
    const std::string text = ManifestText({{"w.bin", whole}, {"v.bin", "valid", "VALID"}});
    Serve(text);
    before = mServer.Requests().size();
    out = Sync();
    EXPECT_FALSE(out.refreshed);
    const auto twice = ContentRequests(before); // no Temp file: fetched, then again from the start
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(RangeOf(twice[1]), "");
    EXPECT_EQ(Files(mData), (SyncFsFiles{{"w.bin", whole}}));
    EXPECT_EQ(Files(mMeta), (SyncFsFiles{{"fs.json", installed}, {"fs.updated.json", text}}));
}

TEST_F(SyncFileSystemTest, ProgressReportsFractionsOfTheTotal) {
    Make(nullptr, {{"held.bin", std::string(100, 'h')}});
    Serve(ManifestText({{"held.bin", std::string(100, 'h')}, {"new.bin", std::string(300, 'n')}}));
    const Outcome out = Sync("Progress");
    EXPECT_TRUE(out.applied);
    ScriptManager::Update();
    ASSERT_TRUE(Run("joined = table.concat(posted, '|')"));
    const std::string posted = Global("joined");
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.substr(posted.rfind('|') + 1), "1.000000") << posted;
    // the held file counts from the start
    EXPECT_GE(std::stod(posted.substr(0, posted.find('|'))), 0.25) << posted;
}

// Fractions stay within 0..1 and go only to the callback of the refresh they belong to.
TEST_F(SyncFileSystemTest, ALaterRefreshReportsNothingToAnEarlierOnesCallback) {
    Make(nullptr, {});
    Serve(ManifestText({{"one.bin", std::string(300, 'o')}}));
    ASSERT_TRUE(Sync("Progress").applied);
    ScriptManager::Update();
    ASSERT_TRUE(Run("first = #posted"));
    EXPECT_NE(Global("first"), "0");
    // a bigger list, refreshed without a callback, then one whose server sends more than it lists
    Serve(ManifestText({{"one.bin", std::string(300, 'o')}, {"two.bin", std::string(3000, 't')}}));
    ASSERT_TRUE(Sync().applied);
    ScriptManager::Update();
    ASSERT_TRUE(Run("second = #posted"));
    EXPECT_EQ(Global("second"), Global("first")) << "nothing went to the first refresh's callback";
    Serve(ManifestText({{"three.bin", std::string(100, 'h'), std::string(180, 'h')}}));
    Sync("Progress");
    ScriptManager::Update();
    ASSERT_TRUE(Run("joined = table.concat(posted, '|')"));
    const std::string posted = Global("joined");
    for (size_t at = 0; at < posted.size();) {
        const size_t end = std::min(posted.find('|', at), posted.size());
        const double fraction = std::stod(posted.substr(at, end - at));
        EXPECT_GE(fraction, 0.0) << posted;
        EXPECT_LE(fraction, 1.0) << posted;
        at = end + 1;
    }
}

// A link planted where a refresh or an install creates a file is never followed: the file
// it points at, outside the synchronised folders, keeps its bytes.
TEST_F(SyncFileSystemTest, ALinkPlantedInTempDataOrMetaIsNotFollowed) {
    const std::string bytes = "fresh bytes";
    const std::string outside = Path("outside.txt");
    const std::pair<std::string, std::string> plants[] = {
        {"Temp", mTemp + test::HttpMd5Text(bytes)},
        {"Data", mData + "second.txt"},
        {"Meta", mMeta + "fs.updated.json"},
        {"Meta", mMeta + "fs.json"},
    };
    for (const auto& [folder, link] : plants) {
        SCOPED_TRACE(folder + ": " + link);
        for (const std::string& f : {mData, mMeta, mTemp}) {
            std::filesystem::remove_all(f);
            std::filesystem::create_directories(f);
        }
        WriteText(outside, "precious");
        Make(nullptr, {});
        std::filesystem::create_symlink(outside, link);
        ResourceDirectory::RefreshAll();
        Serve(ManifestText({{"first.txt", bytes}, {"second.txt", bytes}}));
        Sync();
        Sync(); // a second refresh finds what the first left
        EXPECT_EQ(ReadText(outside), "precious");
        EXPECT_TRUE(!std::filesystem::exists(std::filesystem::symlink_status(link)) ||
                    std::filesystem::is_symlink(std::filesystem::symlink_status(link)) ||
                    ReadText(link) != "precious");
    }
}

TEST_F(SyncFileSystemTest, FirstListsQuickCheckUnreadableFilesAndErase) {
    // an empty first list is installed but reported as a failure
    Make(nullptr, {{"a.txt", "alpha"}});
    Serve(R"({"objects":[]})");
    Outcome out = Sync();
    EXPECT_TRUE(out.refreshed);
    EXPECT_FALSE(out.applied);
    EXPECT_TRUE(Files(mData).empty());
    EXPECT_TRUE(mFs->GetManifest().IsValid());

    // sizes only at construction
    const std::string text = ManifestText({{"a.txt", "alpha"}, {"b.txt", "bravo"}});
    Make(&text, {{"a.txt", "ALPHA"}, {"b.txt", "BRAVO"}});
    EXPECT_EQ(mFs->GetState(), 1);
    Make(&text, {{"a.txt", "ALPHA"}, {"b.txt", "BRAVO!"}});
    EXPECT_EQ(mFs->GetState(), 2);

    // a listed folder file that cannot be read is dropped while hashing, not taken as held
    std::filesystem::remove(mData + "b.txt"); // the folder's listing still names it
    mFs->ComputeLocalHashes();
    ASSERT_EQ(mFs->GetLocalHashes().size(), 1u);
    EXPECT_EQ(mFs->GetLocalHashes().begin()->second, test::HttpMd5Text("ALPHA"));

    // erase
    EXPECT_TRUE(mFs->DeleteAllFiles());
    EXPECT_TRUE(Files(mData).empty());
    EXPECT_EQ(mFs->GetState(), 2);

    // a Meta manifest that does not parse is deleted when the file system is made
    const std::string broken = R"({"objects":[)";
    Make(&broken, {});
    EXPECT_FALSE(std::filesystem::exists(mMeta + "fs.json"));
    EXPECT_FALSE(mFs->GetManifest().IsValid());
}

TEST_F(SyncFileSystemTest, AFailedInstallKeepsMovedContentsForTheNextOne) {
    const std::string old = ManifestText({{"keep.txt", "kept"}});
    Make(&old, {{"keep.txt", "kept"}});
    const std::string text = ManifestText({{"keep.txt", "kept"}, {"one.txt", "first"}, {"two.txt", "second"}});
    Serve(text);
    SyncFs::Manifest job;
    ASSERT_TRUE(mFs->Refresh(job, String()));
    const std::string gone = test::HttpMd5Text("second");
    std::filesystem::remove(mTemp + gone);
    ResourceDirectory::RefreshAll();
    EXPECT_FALSE(mFs->Apply(job));
    EXPECT_EQ(mFs->GetState(), 2);
    EXPECT_TRUE(mFs->GetManifest() == job); // installed all the same
    EXPECT_FALSE(std::filesystem::exists(mMeta + "fs.updated.json"));
    EXPECT_EQ(ReadText(mMeta + "fs.json"), old);
    // "keep.txt" was moved to Temp before the fill stopped, or placed; nothing was lost
    const SyncFsFiles temp = Files(mTemp), data = Files(mData);
    EXPECT_TRUE(temp.count(test::HttpMd5Text("kept")) || data.count("keep.txt"));
    EXPECT_TRUE(temp.count(test::HttpMd5Text("first")) || data.count("one.txt"));

    WriteText(mTemp + gone, "second");
    ResourceDirectory::RefreshAll();
    EXPECT_TRUE(mFs->Install(mFs->GetManifest()));
    EXPECT_EQ(mFs->GetState(), 1);
    EXPECT_EQ(Files(mData), (SyncFsFiles{{"keep.txt", "kept"}, {"one.txt", "first"}, {"two.txt", "second"}}));
    EXPECT_TRUE(Files(mTemp).empty());
}

TEST_F(SyncFileSystemTest, ListsWhoseNamesWouldBePathsAreRefusedBeforeAnyTransfer) {
    const std::string md5 = test::HttpMd5Text("x");
    const std::string url = mServer.Url("/hex/78");
    const std::string entry = R"(","url":")" + url + R"(","content-length":1})";
    const std::string cases[] = {
        R"({"objects":[{"name":"../escape.txt","md5":")" + md5 + entry + "]}",
        R"({"objects":[{"name":"sub/file.txt","md5":")" + md5 + entry + "]}",
        R"({"objects":[{"name":"sub\\file.txt","md5":")" + md5 + entry + "]}",
        R"({"objects":[{"name":"a\u0000b","md5":")" + md5 + entry + "]}",
        R"({"objects":[{"name":".","md5":")" + md5 + entry + "]}",
        R"({"objects":[{"name":"..","md5":")" + md5 + entry + "]}",
        R"({"objects":[{"name":"","md5":")" + md5 + entry + "]}",
        R"({"objects":[{"name":"ok.txt","md5":"../../escape0123456789abcdef0123)" + entry + "]}",
        R"({"objects":[{"name":"ok.txt","md5":")" + SyncFsHex("") + "9DD4E461268C8034F5C8564E155C67A6" + entry + "]}",
        R"({"objects":[{"name":"ok.txt","md5":"abc)" + entry + "]}",
        // a name listed twice, in any case
        R"({"objects":[{"name":"twice.txt","md5":")" + md5 + entry + R"(,{"name":"twice.txt","md5":")" + md5 + entry + "]}",
        R"({"objects":[{"name":"Twice.txt","md5":")" + md5 + entry + R"(,{"name":"twice.TXT","md5":")" + md5 + entry + "]}",
    };
    const std::string text = ManifestText({{"a.txt", "alpha"}});
    Make(&text, {{"a.txt", "alpha"}});
    const std::set<std::string> before = [&] {
        std::set<std::string> all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(Path("")))
            all.insert(e.path().string());
        return all;
    }();
    for (const std::string& manifest : cases) {
        SCOPED_TRACE(manifest);
        Serve(manifest);
        const size_t requests = mServer.Requests().size();
        EXPECT_FALSE(Sync().refreshed);
        EXPECT_EQ(mServer.Requests().size(), requests + 1); // the list only
        EXPECT_EQ(Files(mData), (SyncFsFiles{{"a.txt", "alpha"}}));
        EXPECT_EQ(Files(mMeta), (SyncFsFiles{{"fs.json", text}}));
        EXPECT_TRUE(Files(mTemp).empty());
    }
    std::set<std::string> after;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Path("")))
        after.insert(e.path().string());
    EXPECT_EQ(after, before);
}

TEST_F(SyncFileSystemTest, EmptyContentIsStagedWithoutATransfer) {
    Make(nullptr, {});
    const std::string text = R"({"objects":[{"name":"empty.txt","md5":")" + std::string(SyncFs::kEmptyContentMd5) +
                             R"(","content-length":0,"url":")" + mServer.Url("/status/404") + R"("}]})";
    Serve(text);
    const Outcome out = Sync();
    EXPECT_TRUE(out.refreshed);
    EXPECT_TRUE(out.applied);
    EXPECT_TRUE(ContentRequests().empty());
    EXPECT_EQ(Files(mData), (SyncFsFiles{{"empty.txt", ""}}));
    EXPECT_EQ(mFs->GetState(), 1);
}

TEST_F(SyncFileSystemTest, ReplacedFilesAreUnloadedWhereTheirRecordAllows) {
    GetMetaClassDescription<test::Note>();
    ASSERT_TRUE(AsyncStreamManager::Create());
    ObjCacheMgr* cache = new ObjCacheMgr;
    ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("SyncFsTestData"), 0,
                                                    Ptr<ResourceLogicalLocation>(mDataLocation)));
    auto note = [](int32_t value, const char* name) {
        const std::vector<uint8_t> bytes = test::NoteBytes(value, name);
        return std::string(bytes.begin(), bytes.end());
    };
    const char* names[] = {"free.note", "kept.note", "locked.note"};
    const std::string old = ManifestText({{names[0], note(1, names[0])}, {names[1], note(1, names[1])},
                                          {names[2], note(1, names[2])}});
    Make(&old, {{names[0], note(1, names[0])}, {names[1], note(1, names[1])}, {names[2], note(1, names[2])}});
    {
        Handle<test::Note> free{ResourceAddress(names[0])}, kept{ResourceAddress(names[1])},
            locked{ResourceAddress(names[2])};
        for (Handle<test::Note>* h : {&free, &kept, &locked}) {
            ASSERT_NE(h->GetObject(), nullptr);
            EXPECT_EQ(h->GetObject()->mValue, 1);
        }
        kept.GetHandleObjectInfo()->SetKeepLoaded(true);
        locked.GetHandleObjectInfo()->ModifyLockCount(1);

        Serve(ManifestText({{names[0], note(2, names[0])}, {names[1], note(2, names[1])}, {names[2], note(2, names[2])}}));
        EXPECT_TRUE(Sync().applied);
        EXPECT_EQ(free.GetHandleObjectInfo()->GetObject(), nullptr);
        EXPECT_EQ(kept.GetHandleObjectInfo()->GetObject(), kept.GetObjectIfPresent());
        ASSERT_NE(free.GetObject(), nullptr);
        EXPECT_EQ(free.GetObject()->mValue, 2); // the next access reads the new bytes
        ASSERT_NE(kept.GetObjectIfPresent(), nullptr);
        EXPECT_EQ(kept.GetObjectIfPresent()->mValue, 1);
        ASSERT_NE(locked.GetObjectIfPresent(), nullptr);
        EXPECT_EQ(locked.GetObjectIfPresent()->mValue, 1);
        locked.GetHandleObjectInfo()->ModifyLockCount(-1);
    }
    test::ShutDownObjectCache(cache);
    AsyncStreamManager::Destroy();
}

TEST_F(SyncFileSystemTest, AFailedOrUnreadableListRepairsOnlyAnOutOfSyncFolder) {
    const std::string text = ManifestText({{"a.txt", "alpha"}, {"b.txt", "bravo"}});
    Make(&text, {{"a.txt", "alpha"}, {"b.txt", "bravo"}});
    ASSERT_EQ(mFs->GetState(), 1);
    for (const char* route : {"/status/404", "/status/304"}) {
        SCOPED_TRACE(route);
        mOwner.url = mServer.Url(route);
        EXPECT_FALSE(Sync().refreshed);
        EXPECT_EQ(Files(mMeta), (SyncFsFiles{{"fs.json", text}}));
        EXPECT_EQ(Files(mData), (SyncFsFiles{{"a.txt", "alpha"}, {"b.txt", "bravo"}}));
    }
    // a list that does not parse: nothing to do for an in-sync folder...
    Serve(R"({"objects":[)");
    const size_t before = mServer.Requests().size();
    EXPECT_FALSE(Sync().refreshed);
    EXPECT_TRUE(ContentRequests(before).empty());
    // ...while an out-of-sync one is rebuilt from the installed list
    std::filesystem::remove(mData + "b.txt");
    Make(nullptr, {});
    ASSERT_EQ(mFs->GetState(), 2);
    const Outcome out = Sync();
    EXPECT_TRUE(out.refreshed);
    EXPECT_TRUE(out.applied);
    EXPECT_EQ(ContentRequests(before).size(), 1u);
    EXPECT_EQ(Files(mData), (SyncFsFiles{{"a.txt", "alpha"}, {"b.txt", "bravo"}}));
    EXPECT_EQ(mFs->GetState(), 1);
    EXPECT_EQ(ReadText(mMeta + "fs.json"), text);

    // without an installed list an unreadable one leaves the folder alone
    std::filesystem::remove(mMeta + "fs.json");
    Make(nullptr, {});
    ASSERT_FALSE(mFs->GetManifest().IsValid());
    EXPECT_FALSE(Sync().refreshed);
    EXPECT_EQ(Files(mData), (SyncFsFiles{{"a.txt", "alpha"}, {"b.txt", "bravo"}}));
}

TEST_F(SyncFileSystemTest, TheInstalledListsEntityTagIsRecordedWithTheOwner) {
    Make(nullptr, {});
    const std::string text = ManifestText({{"a.txt", "alpha"}});
    mOwner.url = mServer.Url("/hex/" + SyncFsHex(text) + "?etag=v7");
    EXPECT_TRUE(Sync().applied);
    EXPECT_EQ(mOwner.etags["fs"], "v7");
    EXPECT_EQ(mFs->GetManifest().mETag, "v7");
    Make(nullptr, {});
    EXPECT_EQ(mFs->GetManifest().mETag, "v7"); // a new object takes the owner's record
    EXPECT_EQ(mFs->GetState(), 1);
}
