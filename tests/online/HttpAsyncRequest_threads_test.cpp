// The asynchronous request job on the default pool: its completion on the worker, the body
// posted to a script function, shutdown while a job is in its transfer, and the progress a
// download posts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/ThreadPool.h"
#include "online/HttpAsyncRequest.h"
#include "online/HttpManager.h"
#include "online/support/HttpTestHost.h"
#include "script/LuaCallback.h"
#include "script/support/ScriptFixture.h"
#include "support/LoopbackHttpServer.h"

namespace {

// What a completion saw; one job runs at a time in these tests.
struct HttpAsyncSeen {
    std::atomic<int> calls{0};
    std::thread::id thread;
    std::atomic<int> postedBefore{-1};
    std::string body, error;
} gHttpAsyncSeen;

void HttpAsyncRecordCompletion(HttpAsyncRequest& request) {
    gHttpAsyncSeen.thread = std::this_thread::get_id();
    gHttpAsyncSeen.postedBefore = GetPostedLuaCallbackCount();
    gHttpAsyncSeen.body = request.mResponse.mBody;
    gHttpAsyncSeen.error = request.mResponse.mError;
    ++gHttpAsyncSeen.calls;
}

class HttpAsyncRequestTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        gHttpAsyncSeen.calls = 0;
        gHttpAsyncSeen.postedBefore = -1;
        ASSERT_TRUE(ThreadPool::CreateDefault());
        HttpManager::Create(&mHost);
        Start();
        ASSERT_TRUE(Run("posted = {} function Took(s) posted[#posted + 1] = s end"));
    }
    void TearDown() override {
        HttpManager::Shutdown();
        HttpManager::SetShutdownGrace(std::chrono::seconds(10));
        HttpSetDownloadProgress(String(), 0, 0);
        ThreadPool::DestroyDefault();
        ClearPostedLuaCallbacks();
        ScriptFixture::TearDown();
    }
    // Waits until every request has ended (its job deleted it).
    static void HttpAsyncSettle() {
        while (HttpManager::GetInFlightCount() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The posted calls made so far, joined by '|'.
    std::string HttpAsyncPosted() {
        ScriptManager::Update();
        EXPECT_TRUE(Run("joined = table.concat(posted, '|')"));
        return Global("joined");
    }

    test::HttpTestHost mHost;
    test::LoopbackHttpServer mServer;
};

} // namespace

TEST_F(HttpAsyncRequestTest, CompletionOnTheWorkerThenTheBodyIsPosted) {
    struct Case {
        const char* path;
        bool completion;
        const char* script;
        bool manager;
        const char* posted;
    };
    const Case cases[] = {
        {"/status/200", true, "Took", true, "status 200"},
        {"/status/404", true, "Took", true, ""},   // a failure posts an empty body
        {"/status/200", false, "", true, ""},     // neither: nothing posted
        {"/status/200", true, "Took", false, ""}, // no manager: still completes and posts
        {"/status/200", false, "Took", true, "status 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + std::string(" ") + c.script + (c.manager ? "" : " without a manager"));
        if (!c.manager)
            HttpManager::Shutdown();
        ASSERT_TRUE(Run("posted = {}"));
        gHttpAsyncSeen.calls = 0;
        const size_t sent = mServer.Requests().size();
        auto* request = new HttpAsyncRequest(String(mServer.Url(c.path)), eHttpMethod_Get, String(), 30, nullptr,
                                             c.completion ? HttpAsyncRecordCompletion : nullptr, String(c.script));
        EXPECT_EQ(HttpManager::GetInFlightCount(), 1);
        ASSERT_TRUE(HttpAsyncRequest::Start(request));
        HttpAsyncSettle();
        EXPECT_EQ(mServer.Requests().size(), sent + (c.manager ? 1 : 0));
        EXPECT_EQ(gHttpAsyncSeen.calls.load(), c.completion ? 1 : 0);
        if (c.completion) {
            EXPECT_NE(gHttpAsyncSeen.thread, std::this_thread::get_id());
            EXPECT_EQ(gHttpAsyncSeen.postedBefore.load(), 0) << "the completion runs before the post";
        }
        EXPECT_EQ(GetPostedLuaCallbackCount(), *c.script ? 1 : 0);
        EXPECT_EQ(HttpAsyncPosted(), c.posted);
        if (!c.manager)
            HttpManager::Create(&mHost);
    }
}

TEST_F(HttpAsyncRequestTest, WithoutAPoolTheRequestIsDeletedUnrun) {
    ThreadPool::DestroyDefault();
    auto* request = new HttpAsyncRequest(String(mServer.Url("/echo")), eHttpMethod_Get, String(), 30, nullptr,
                                         HttpAsyncRecordCompletion, String("Took"));
    EXPECT_FALSE(HttpAsyncRequest::Start(request));
    EXPECT_EQ(HttpManager::GetInFlightCount(), 0);
    EXPECT_EQ(gHttpAsyncSeen.calls.load(), 0);
    EXPECT_EQ(GetPostedLuaCallbackCount(), 0);
    EXPECT_TRUE(mServer.Requests().empty());
}

TEST_F(HttpAsyncRequestTest, ShutdownAbortsAJobStuckInItsTransferAndWaitsForIt) {
    HttpManager::SetShutdownGrace(std::chrono::milliseconds(50));
    auto* request = new HttpAsyncRequest(String(mServer.Url("/hang")), eHttpMethod_Get, String(), 0, nullptr,
                                         HttpAsyncRecordCompletion, String("Took"));
    ASSERT_TRUE(HttpAsyncRequest::Start(request));
    while (mServer.Requests().empty()) // the transfer has begun
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    HttpManager::Shutdown();
    EXPECT_EQ(HttpManager::GetInFlightCount(), 0) << "the job had deleted its request";
    EXPECT_EQ(gHttpAsyncSeen.calls.load(), 1);
    EXPECT_EQ(gHttpAsyncSeen.error, "FetchString Curl Error Code: 42");
    EXPECT_EQ(HttpManager::Get(), nullptr);
    EXPECT_EQ(HttpAsyncPosted(), "");
    EXPECT_EQ(GetPostedLuaCallbackCount(), 0);
}

TEST_F(HttpAsyncRequestTest, ADownloadPostsItsShareOfTheBatchAsItChanges) {
    const std::string folder = Path("downloads") + "/";
    std::filesystem::create_directories(folder);
    Ptr<ResourceConcreteLocation> location =
        ResourceConcreteLocation_Directory::FindOrCreate(Symbol("Downloads"), String(folder), false);
    ASSERT_TRUE(location);
    HttpSetDownloadProgress(String("Took"), 100, 800); // 300 bytes of a batch of 800 after 100
    HttpHeaderMap headers;
    HttpResponse response;
    ASSERT_TRUE(HttpPerformDownload(String(mServer.Url("/file/whole")), location, String("file.bin"), 0, headers,
                                    response))
        << response.mError;
    const std::string posted = HttpAsyncPosted();
    EXPECT_EQ(posted.substr(posted.rfind('|') + 1), "0.500000") << posted;
    // every report differs from the one before it
    std::string previous;
    for (size_t at = 0; at <= posted.size();) {
        size_t end = std::min(posted.find('|', at), posted.size());
        const std::string one = posted.substr(at, end - at);
        EXPECT_NE(one, previous);
        previous = one;
        at = end + 1;
    }

    // no callback name, or no total: nothing is posted
    for (double total : {800.0, 0.0}) {
        HttpSetDownloadProgress(total > 0 ? String() : String("Took"), 0, total);
        ASSERT_TRUE(Run("posted = {}"));
        HttpResponse again;
        EXPECT_TRUE(HttpPerformDownload(String(mServer.Url("/file/whole")), location, String("again.bin"), 0,
                                        headers, again));
        EXPECT_EQ(GetPostedLuaCallbackCount(), 0) << total;
    }
    location = nullptr;
}
