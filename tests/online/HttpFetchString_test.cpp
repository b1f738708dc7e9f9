// String transfers through the manager against the tests' loopback servers: outcomes,
// handle reuse and the redirects the manager follows itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "online/HttpManager.h"
#include "support/LoopbackHttpServer.h"

namespace {

class HttpFetchStringTest : public ::testing::Test {
protected:
    void SetUp() override {
        HttpManager::Create();
        mManager = HttpManager::Get();
    }
    void TearDown() override { HttpManager::Shutdown(); }

    bool Fetch(const std::string& url, int method, const String& body, int timeout, HttpResponse& response,
               const HttpHeaderMap& headers = {}) {
        return mManager->FetchString(String(url), method, body, timeout, headers, response);
    }
    static bool HttpFetchSaw(const test::LoopbackHttpRequest& request, const std::string& prefix) {
        return std::any_of(request.headerLines.begin(), request.headerLines.end(),
                           [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }
    // A chain of n redirects of status ending at /echo.
    static std::string HttpFetchChain(int n, int status) {
        std::string target = "/echo";
        for (int i = 0; i < n; ++i)
            target = "/redirect/" + std::to_string(status) + "?to=" + target;
        return target;
    }

    test::LoopbackHttpServer mServer;
    HttpManager* mManager = nullptr;
};

} // namespace

TEST_F(HttpFetchStringTest, OutcomesOfOneTransfer) {
    struct Case {
        const char* path;
        int method;
        const char* body;
        int timeout;
        bool stored;
        const char* error; // prefix
        int code;
        const char* seenMethod;
    };
    const Case cases[] = {
        {"/status/204", 1, "", 30, false, "FetchString Empty Result", 204, "GET"},
        {"/status/404", 1, "", 30, false, "Bad Server Response: status 404", 404, "GET"},
        {"/hang", 1, "", 1, false, "FetchString Curl Error Code: 28", 0, "GET"},
        {"/echo", 3, "put body", 30, true, "", 200, "PUT"},
        {"/echo", 2, "post body", 30, true, "", 200, "POST"},
        {"/echo", 0, "", 0, true, "", 200, "GET"},
    };
    for (const Case& c : cases) {
        HttpResponse response;
        EXPECT_EQ(Fetch(mServer.Url(c.path), c.method, c.body, c.timeout, response), c.stored) << c.path;
        EXPECT_EQ(response.mError, c.error) << c.path;
        EXPECT_EQ(response.mResponseCode, c.code) << c.path;
        auto requests = mServer.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().method, c.seenMethod) << c.path;
        EXPECT_EQ(requests.back().body, c.body) << c.path;
        if (c.stored) {
            EXPECT_EQ(response.mBody.rfind(std::string(c.seenMethod) + "\n", 0), 0u) << response.mBody;
        }
    }
}

TEST_F(HttpFetchStringTest, HandleReusedAfterSuccessReplacedAfterFailure) {
    HttpResponse ok;
    ASSERT_TRUE(Fetch(mServer.Url("/echo"), 1, "", 30, ok));
    EXPECT_EQ(mManager->GetPoolSize(), 1u);
    plat::HttpEasyHandle* first = mManager->AcquireHandle(false);
    mManager->ReleaseHandle(first, false);
    ASSERT_TRUE(Fetch(mServer.Url("/echo"), 1, "", 30, ok));
    EXPECT_EQ(mManager->GetPoolSize(), 1u);
    EXPECT_EQ(mManager->AcquireHandle(false), first);
    mManager->ReleaseHandle(first, false);

    HttpResponse failed;
    EXPECT_FALSE(Fetch(mServer.Url("/status/500"), 1, "", 30, failed));
    EXPECT_EQ(mManager->GetPoolSize(), 0u);
}

TEST_F(HttpFetchStringTest, RedirectsFollowedHereWithinLimits) {
    HttpResponse ten;
    EXPECT_TRUE(Fetch(mServer.Url(HttpFetchChain(10, 302)), 1, "", 30, ten)) << ten.mError;
    HttpResponse eleven;
    EXPECT_FALSE(Fetch(mServer.Url(HttpFetchChain(11, 302)), 1, "", 30, eleven));
    EXPECT_EQ(eleven.mError, "FetchString Curl Error Code: 47");

    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x"}) {
        const size_t before = mServer.Requests().size();
        HttpResponse direct, hop;
        EXPECT_FALSE(Fetch(url, 1, "", 30, direct));
        EXPECT_EQ(direct.mError, "FetchString Curl Error Code: 1");
        EXPECT_EQ(mServer.Requests().size(), before);
        EXPECT_FALSE(Fetch(mServer.Url(std::string("/redirect/302?to=") + url), 1, "", 30, hop));
        EXPECT_EQ(hop.mError, "FetchString Curl Error Code: 1");
    }

    HttpResponse seeOther;
    EXPECT_TRUE(Fetch(mServer.Url("/redirect/303?to=/echo"), 2, "payload", 30, seeOther));
    EXPECT_EQ(mServer.Requests().back().method, "GET");
    EXPECT_EQ(mServer.Requests().back().body, "");
    HttpResponse temporary;
    EXPECT_TRUE(Fetch(mServer.Url("/redirect/307?to=/echo"), 2, "payload", 30, temporary));
    EXPECT_EQ(mServer.Requests().back().method, "POST");
    EXPECT_EQ(mServer.Requests().back().body, "payload");
    // one header sink spans the hops
    EXPECT_NE(temporary.mHeaders.find(String("Location")), temporary.mHeaders.end());
}

TEST_F(HttpFetchStringTest, AnotherOriginGetsNoIdentityOrCredentials) {
    test::LoopbackHttpServer other;
    HttpHeaderMap headers;
    headers["X-QMG-machineId"] = "M";
    headers["X-QMG-machineUser"] = "U";
    headers["Authorization"] = "Bearer t";
    headers["Cookie"] = "c=1";
    headers["X-QMG-game"] = "g";
    const char* dropped[] = {"X-QMG-machineId:", "X-QMG-machineUser:", "Authorization:", "Cookie:"};

    struct Case {
        std::string target;
        test::LoopbackHttpServer* server;
        bool keeps;
    };
    const std::string localhost = "http://localhost:" + std::to_string(mServer.Port()) + "/echo";
    const Case cases[] = {
        {"/echo", &mServer, true},
        {other.Url("/echo"), &other, false},
        {localhost, &mServer, false},
    };
    for (const Case& c : cases) {
        HttpResponse response;
        EXPECT_TRUE(Fetch(mServer.Url("/redirect/302?to=" + c.target), 1, "", 30, response, headers)) << c.target;
        const test::LoopbackHttpRequest last = c.server->Requests().back();
        EXPECT_EQ(last.target, "/echo");
        for (const char* name : dropped)
            EXPECT_EQ(HttpFetchSaw(last, name), c.keeps) << c.target << " " << name;
        EXPECT_TRUE(HttpFetchSaw(last, "X-QMG-game: g")) << c.target;
    }
    EXPECT_EQ(HttpUrlOrigin("HTTP://Example.COM/x"), "http://example.com:80");
    EXPECT_EQ(HttpUrlOrigin("https://u@h:8443?q"), "https://h:8443");
    EXPECT_EQ(HttpUrlOrigin("file:///x"), "");
}

TEST(HttpFetchStringLimits, ConnectTimeoutIsHalfTheTimeoutAtLeastOneAndZeroMeansAnHour) {
    const int timeouts[] = {30, 1, 3, 0, -5};
    const HttpTransferTimeouts expected[] = {{30, 15}, {1, 1}, {3, 1}, {3600, 0}, {3600, 0}};
    for (size_t i = 0; i < std::size(timeouts); ++i) {
        const HttpTransferTimeouts limits = HttpStringTransferTimeouts(timeouts[i]);
        EXPECT_EQ(limits.total, expected[i].total) << timeouts[i];
        EXPECT_EQ(limits.connect, expected[i].connect) << timeouts[i];
    }
}

TEST_F(HttpFetchStringTest, EntityTagOfAResponseAndNotModifiedOnAMatch) {
    HttpResponse tagged;
    ASSERT_TRUE(Fetch(mServer.Url("/etag"), 1, "", 30, tagged)) << tagged.mError;
    // the last header of the block also holds the closing empty line
    EXPECT_EQ(tagged.mHeaders[String("ETag")], "\"v1\"\r\n");
    EXPECT_EQ(tagged.GetETag(), "v1");

    HttpHeaderMap ifNoneMatch;
    ifNoneMatch["If-None-Match"] = "\"" + tagged.GetETag() + "\"";
    HttpResponse unchanged;
    EXPECT_FALSE(Fetch(mServer.Url("/etag"), 1, "", 30, unchanged, ifNoneMatch));
    EXPECT_EQ(unchanged.mResponseCode, 304);
    EXPECT_EQ(unchanged.mError, "FetchString Empty Result");
    EXPECT_EQ(unchanged.GetETag(), "v1");
}
