// One transfer on libcurl against the tests' own loopback server.
#include <gtest/gtest.h>

#include <string>

#include "Platform/HttpTransfer.h"
#include "support/LoopbackHttpServer.h"

namespace {

size_t HttpTransferCollect(const char* data, size_t size, size_t count, void* context) {
    static_cast<std::string*>(context)->append(data, size * count);
    return size * count;
}

class HttpTransferTest : public ::testing::Test {
protected:
    void SetUp() override { plat::HttpGlobalAcquire(); }
    void TearDown() override { plat::HttpGlobalRelease(); }

    plat::HttpTransferResult Run(plat::HttpTransferSettings settings) {
        mBody.clear();
        mHeaders.clear();
        settings.write = HttpTransferCollect;
        settings.writeContext = &mBody;
        settings.header = HttpTransferCollect;
        settings.headerContext = &mHeaders;
        if (settings.timeoutSeconds == 0)
            settings.timeoutSeconds = 30;
        return plat::RunHttpTransfer(mHandle, settings);
    }

    test::LoopbackHttpServer mServer;
    plat::HttpEasyHandle mHandle;
    std::string mBody, mHeaders;
};

} // namespace

TEST_F(HttpTransferTest, MethodsBodiesAndHeadersReachTheServer) {
    struct Case {
        const char* method;
        const char* body;
        const char* seen;
    };
    const Case cases[] = {{"GET", "", "GET"}, {"POST", "{\"a\":1}", "POST"}, {"PUT", "put body", "PUT"}};
    for (const Case& c : cases) {
        plat::HttpTransferSettings settings;
        settings.url = mServer.Url("/echo");
        settings.method = c.method;
        settings.body = c.body;
        settings.headerLines = {"Accept: text/plain", "X-Two: 2"};
        plat::HttpTransferResult result = Run(settings);
        EXPECT_EQ(result.code, 0) << c.method;
        EXPECT_EQ(result.responseCode, 200);
        auto requests = mServer.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().method, c.seen);
        EXPECT_EQ(requests.back().body, c.body);
        EXPECT_NE(mBody.find("\nAccept: text/plain\nX-Two: 2\n"), std::string::npos) << mBody;
        EXPECT_EQ(mHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
        mHandle.Reset();
    }
}

TEST_F(HttpTransferTest, StatusAndRedirectsAreReportedNotFollowed) {
    plat::HttpTransferSettings missing;
    missing.url = mServer.Url("/status/404");
    plat::HttpTransferResult result = Run(missing);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.responseCode, 404);
    EXPECT_EQ(mBody, "status 404");

    plat::HttpTransferSettings hop;
    hop.url = mServer.Url("/redirect/302?to=/echo");
    result = Run(hop);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.responseCode, 302);
    EXPECT_EQ(result.redirectUrl, mServer.Url("/echo"));
    EXPECT_EQ(mServer.Requests().size(), 2u);
}

TEST_F(HttpTransferTest, OtherSchemesAndAbortsFailWithTheirCodes) {
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x"}) {
        plat::HttpTransferSettings settings;
        settings.url = url;
        EXPECT_EQ(Run(settings).code, 1) << url; // unsupported protocol
    }
    plat::HttpTransferSettings stuck;
    stuck.url = mServer.Url("/hang");
    stuck.shouldAbort = [](void* context) {
        // stop once the server has the request
        return !static_cast<test::LoopbackHttpServer*>(context)->Requests().empty();
    };
    stuck.abortContext = &mServer;
    plat::HttpTransferResult result = Run(stuck);
    EXPECT_EQ(result.code, 42);
    EXPECT_EQ(result.responseCode, 0);
}
