// The network document cache against the loopback resource server: the reply split,
// downloads, uploads, retrieval and the six script functions.
#include <gtest/gtest.h>

#include "online/support/NetworkCacheFixture.h"

namespace {

using onlinetest::NetworkCacheFixture;
using Doc = NetworkCacheMgr::NetworkDocumentInfo;

std::string NetworkTestNames(const NetworkCacheMgr::DocumentSet& set) {
    std::string out;
    for (const Doc& record : set) out += std::string(record.mName) + ";";
    return out;
}

class NetworkCacheTest : public NetworkCacheFixture {};

TEST_F(NetworkCacheTest, ABulkReplyIsSplitIntoItsDocumentFiles) {
    const std::string env = NetworkCacheMgr::kBulkEnvelope;
    const struct {
        const char* what;
        std::string body, key;
        bool result;
        std::vector<std::pair<std::string, std::string>> files; // file, bytes
    } rows[] = {
        {"two documents", env + "Ka\":[1,2],\"Kb\":7}}", "K", true, {{"IN_a", "[1,2]"}, {"IN_b", "7"}}},
        {"a line feed after the braces keeps one brace", env + "Ka\":7}}\n", "K", true, {{"IN_a", "7}"}}},
        {"the key's length is skipped even when it is not there", env + "doc\":1}}", "KK", true, {{"IN_c", "1"}}},
        {"no envelope", "{\"status\":\"BAD\"}", "K", true, {}},
        {"an empty name", env + "K\":1}}", "K", false, {}},
        {"an empty document", env + "Ka\":}}", "K", false, {}},
        // Names become file names: none may leave the folder.
        {"a name with a slash", env + "K../x\":1}}", "K", false, {}},
        {"a dot-dot name", env + "K..\":1}}", "K", false, {}},
        {"a backslash name after a good one", env + "Kg\":2,\"Ka\\\\b\":1}}", "K", false, {{"IN_g", "2"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        NetworkCacheMgr::Shutdown();
        NetworkCacheMgr::Initialize(&mHost);
        std::filesystem::remove_all(mTempFolder);
        std::filesystem::create_directories(mTempFolder);
        EXPECT_EQ(Cache().StoreBulkResponse(String(row.body), String(row.key), Cache().GetTempLocation()), row.result);
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(mTempFolder)) {
            (void)entry;
            ++count;
        }
        EXPECT_EQ(count, row.files.size());
        std::string names;
        for (const auto& [file, bytes] : row.files) {
            EXPECT_EQ(TempFile(file), bytes) << file;
            names += file.substr(3) + ";";
        }
        EXPECT_EQ(NetworkTestNames(Cache().GetDownloadedDocuments()), names);
    }
    EXPECT_FALSE(std::filesystem::exists(Path("x"))) << "nothing outside the folder";
}

TEST_F(NetworkCacheTest, ADownloadStoresTheDocumentsBeforeTheScriptSeesTheReply) {
    const std::string body = std::string(NetworkCacheMgr::kBulkEnvelope) + "QMa\":[1,2],\"QMb\":7}}";
    mServer.SetBulkReply(body, "QM");
    ASSERT_TRUE(Run("function Got(body) got = body; a = a or DownloadDocumentRetrieve('a') end"));
    Call("DownloadDocumentsFromServer('Got', {'b', 'a', 'a'})");
    Settle();
    EXPECT_EQ(Global("got"), body);
    EXPECT_EQ(Global("a"), "[1,2]") << "stored before the callback ran";
    EXPECT_EQ(TempFile("IN_b"), "7");
    EXPECT_EQ(NetworkTestNames(Cache().GetDownloadedDocuments()), "b;");

    // The same name again overwrites its file and keeps one record; no list, no header.
    mServer.SetBulkReply(std::string(NetworkCacheMgr::kBulkEnvelope) + "QMb\":8}}", "QM");
    Call("DownloadDocumentsFromServer('')");
    Settle();
    EXPECT_EQ(TempFile("IN_b"), "8");
    EXPECT_EQ(NetworkTestNames(Cache().GetDownloadedDocuments()), "b;");
    std::vector<std::string> lists;
    for (const test::LoopbackHttpRequest& r : mServer.Requests()) {
        EXPECT_EQ(r.method, "GET");
        std::string list = "-";
        for (const std::string& line : r.headerLines)
            if (line.rfind("X-QMG-includeOnly: ", 0) == 0) list = line.substr(19);
        lists.push_back(list);
    }
    EXPECT_EQ(lists, std::vector<std::string>({"a,b", "-"}));

    // Without the item key nothing is stored, and the script still gets the body.
    mServer.SetBulkReply(std::string(NetworkCacheMgr::kBulkEnvelope) + "QMc\":1}}", "");
    Call("DownloadDocumentsFromServer('Got', {'c'})");
    Settle();
    EXPECT_EQ(TempFile("IN_c"), "<none>");
    EXPECT_EQ(Global("got").substr(0, 8), "{\"status");
    // A failed transfer: nothing stored, the callback gets "".
    mHost.resourceUrl = "http://127.0.0.1:1/bulk";
    Call("DownloadDocumentsFromServer('Got', {'c'})");
    Settle();
    EXPECT_EQ(Global("got"), "");
    EXPECT_EQ(NetworkTestNames(Cache().GetDownloadedDocuments()), "b;");
    // A second argument that is not a table: reported, nothing sent.
    const size_t sent = mServer.Requests().size();
    Thread("DownloadDocumentsFromServer('Got', 'a')");
    Settle();
    EXPECT_EQ(mServer.Requests().size(), sent);
    EXPECT_EQ(Lines("ScriptError").size(), 1u);
}

TEST_F(NetworkCacheTest, PendingUploadsGoInOneBatchAndOnlyWhenEveryMemberReads) {
    ASSERT_TRUE(Cache().UploadPending());
    Settle();
    EXPECT_TRUE(Posts().empty()) << "nothing pending, nothing posted";

    PutTempFile("OUT_b", "{\"x\":2}");
    PutTempFile("OUT_a", "[1]");
    const ResourceAddress fileA = mTemp->GetAddress().MakeChildAddress(Symbol("OUT_a"));
    const ResourceAddress fileB = mTemp->GetAddress().MakeChildAddress(Symbol("OUT_b"));
    const ResourceAddress missing = mTemp->GetAddress().MakeChildAddress(Symbol("OUT_m"));
    ASSERT_TRUE(Cache().QueueUpload(fileB, "b", NetworkCacheMgr::eNetworkDoc_Data, true));
    ASSERT_TRUE(Cache().QueueUpload(fileA, "a", NetworkCacheMgr::eNetworkDoc_Data, true));
    ASSERT_TRUE(Cache().QueueUpload(missing, "m", NetworkCacheMgr::eNetworkDoc_Data, true));
    EXPECT_FALSE(Cache().UploadPending()) << "a member that does not read stops the batch";
    Settle();
    EXPECT_TRUE(Posts().empty());
    EXPECT_EQ(TempFile("OUT_a"), "[1]");
    EXPECT_EQ(NetworkTestNames(Cache().GetPendingUploads()), "a;b;m;");

    PutTempFile("OUT_m", "0");
    ASSERT_TRUE(Cache().UploadPending());
    Settle();
    EXPECT_EQ(Posts(), std::vector<std::string>({"[{\"a\":[1]},{\"b\":{\"x\":2}},{\"m\":0}]"}));
    EXPECT_EQ(TempFile("OUT_a") + TempFile("OUT_b"), "<none><none>");
    EXPECT_TRUE(Cache().GetPendingUploads().empty());

    // Names: only lower-case first letters; none that could leave the folder; a location
    // must hold the file; a quote in a name is escaped in the body.
    EXPECT_FALSE(Cache().QueueUpload(fileA, "Elog", NetworkCacheMgr::eNetworkDoc_Data, true));
    EXPECT_FALSE(Cache().QueueUpload(fileA, "1log", NetworkCacheMgr::eNetworkDoc_Data, true));
    EXPECT_FALSE(Cache().QueueUpload(fileA, "_log", NetworkCacheMgr::eNetworkDoc_Data, true));
    EXPECT_FALSE(Cache().QueueUpload(ResourceAddress(Symbol("nowhere"), kAddressFile), "a",
                                     NetworkCacheMgr::eNetworkDoc_Data, true));
    EXPECT_TRUE(Cache().GetPendingUploads().empty());
    HandleBase set = MakeSet("up.prop", 3);
    EXPECT_FALSE(Cache().UploadCachedObject(set, "a/../../x", true));
    EXPECT_FALSE(std::filesystem::exists(Path("x")));
    PutTempFile("OUT_q", "5");
    ASSERT_TRUE(Cache().QueueUpload(mTemp->GetAddress().MakeChildAddress(Symbol("OUT_q")), "elog_1\"q",
                                    NetworkCacheMgr::eNetworkDoc_Data, false));
    Settle();
    EXPECT_EQ(Posts().back(), "{\"elog_1\\\"q\":5}");
}

TEST_F(NetworkCacheTest, RetrievalConsumesTheDocumentOnlyWhenItReads) {
    const std::string env = NetworkCacheMgr::kBulkEnvelope;
    ASSERT_TRUE(Cache().StoreBulkResponse(String(env + "Kt\":\"hi\"\r\n\n,\"Kr\":[2]}}"), "K", mTemp));
    Thread("t1 = DownloadDocumentRetrieve('t') t2 = DownloadDocumentRetrieve('t')");
    EXPECT_EQ(Global("t1"), "\"hi\"");
    EXPECT_EQ(Global("t2"), "nil");
    ASSERT_EQ(Lines("ScriptError").size(), 1u);
    EXPECT_NE(Lines("ScriptError")[0].find("'t'"), std::string::npos);
    EXPECT_EQ(TempFile("IN_t"), "\"hi\"\r\n\n") << "the file stays";

    // An empty file fails and keeps its record.
    PutTempFile("IN_r", "");
    String text;
    EXPECT_FALSE(Cache().RetrieveDownloadedDocument("r", text));
    EXPECT_TRUE(Cache().HasDownloadedDocument("r"));
}

TEST_F(NetworkCacheTest, ObjectsTravelAsJsonBothWays) {
    HandleBase source = MakeSet("source.prop", 42);
    ASSERT_TRUE(Cache().UploadCachedObject(source, "obj", true));
    const std::string text = TempFile("OUT_obj");
    ASSERT_NE(text, "<none>");
    EXPECT_EQ(NetworkTestNames(Cache().GetPendingUploads()), "obj;");

    // The same text comes back as a download and reads into another set.
    const std::string env = NetworkCacheMgr::kBulkEnvelope;
    ASSERT_TRUE(Cache().StoreBulkResponse(String(env + "Kobj\":" + text + "}}"), "K", mTemp));
    HandleBase target = MakeSet("target.prop", 0);
    Thread("SerializeDownloadedObject('target.prop', 'obj')");
    int32_t count = 0;
    EXPECT_TRUE(static_cast<PropertySet*>(target.GetObject())->GetKeyValue(Symbol("Count"), count, false));
    EXPECT_EQ(count, 42);
    EXPECT_FALSE(Cache().HasDownloadedDocument("obj")) << "consumed";
    Thread("SerializeDownloadedObject('target.prop', 'obj')");
    EXPECT_EQ(Lines("ScriptError").size(), 1u);

    // UploadCachedObjectToServer: at once with false, pending with true, refused for a
    // resource that does not exist.
    Thread("UploadCachedObjectToServer('source.prop', 'now', false)");
    Settle();
    ASSERT_EQ(Posts().size(), 1u);
    EXPECT_EQ(Posts()[0], "{\"now\":" + text + "}");
    Thread("UploadCachedObjectToServer('source.prop', 'later', true)");
    EXPECT_EQ(NetworkTestNames(Cache().GetPendingUploads()), "later;obj;");
    Thread("UploadCachedObjectToServer('absent.prop', 'gone', false)");
    EXPECT_EQ(Lines("ScriptError").size(), 2u);
    Thread("UploadPendingObjectsToServer()");
    Settle();
    EXPECT_EQ(Posts().size(), 2u);
    EXPECT_TRUE(Cache().GetPendingUploads().empty());
}

TEST_F(NetworkCacheTest, ADocumentBecomesAPropertySetResource) {
    const std::string env = NetworkCacheMgr::kBulkEnvelope;
    ASSERT_TRUE(Cache().StoreBulkResponse(String(env + "Kp\":{\"Speed\":3}}}"), "K", mTemp));
    const std::string dataAddress = "file:" + mDataFolder + "kept.prop";
    Thread("SaveDownloadedDocumentAsPropertySet('p', 'x.prop')"
           "SaveDownloadedDocumentAsPropertySet('p', '" + dataAddress + "')"
           "SaveDownloadedDocumentAsPropertySet('p', 'locator:y.prop')");
    // A bare name: an in-memory set, kept loaded, written nowhere.
    Ptr<HandleObjectInfo> memory = mCache->FindHandleObjectInfo(ResourceAddress(Symbol("x.prop"), kAddressCache));
    ASSERT_TRUE(memory && memory->GetObject());
    EXPECT_TRUE(memory->HasFlags(HandleObjectInfo::KeepLoaded));
    int32_t speed = 0;
    EXPECT_TRUE(static_cast<PropertySet*>(memory->GetObject())->GetKeyValue(Symbol("Speed"), speed, false));
    EXPECT_EQ(speed, 3);
    EXPECT_FALSE(std::filesystem::exists(mDataFolder + "x.prop"));
    EXPECT_FALSE(std::filesystem::exists(mTempFolder + "x.prop"));
    // A folder target: written there as a property file.
    EXPECT_GT(std::filesystem::file_size(mDataFolder + "kept.prop"), 0u);
    // The locator scheme is refused; the document stays available.
    ASSERT_EQ(Lines("ScriptError").size(), 1u);
    EXPECT_NE(Lines("ScriptError")[0].find("locator:y.prop"), std::string::npos);
    EXPECT_TRUE(Cache().HasDownloadedDocument("p"));
}

} // namespace
