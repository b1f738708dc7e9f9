// One transfer on libcurl against the tests' own loopback server.
#include <gtest/gtest.h>

#include <string>

#include "Platform/HttpTransfer.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackTlsServer.h"
#include "support/ScratchFolder.h"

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

TEST_F(HttpTransferTest, ProgressSeesTheBodyArrive) {
    struct Seen {
        int64_t total = -1, now = -1;
        int calls = 0;
    } seen;
    plat::HttpTransferSettings settings;
    settings.url = mServer.Url("/file/whole");
    settings.onProgress = [](void* context, int64_t total, int64_t now) {
        auto* s = static_cast<Seen*>(context);
        EXPECT_GE(now, s->now) << "never goes back";
        s->total = total;
        s->now = now;
        ++s->calls;
    };
    settings.progressContext = &seen;
    EXPECT_EQ(Run(settings).code, 0);
    EXPECT_GT(seen.calls, 0);
    EXPECT_EQ(seen.now, int64_t(test::LoopbackHttpServer::FileBytes().size()));
    EXPECT_EQ(seen.total, seen.now);
}

namespace {

// Two authorities made here: one stands for the system store, one for the extra file.
class HttpTransferTlsTest : public test::ScratchFolder {
protected:
    void SetUp() override {
        test::ScratchFolder::SetUp();
        plat::HttpGlobalAcquire();
        ASSERT_TRUE(mBase.WritePem(Path("base.pem")));
        ASSERT_TRUE(mExtra.WritePem(Path("extra.pem")));
    }
    void TearDown() override {
        plat::HttpGlobalRelease();
        test::ScratchFolder::TearDown();
    }

    test::LoopbackTlsAuthority mBase{"Base Test CA"}, mExtra{"Extra Test CA"}, mUnknown{"Unknown Test CA"};
};

} // namespace

TEST_F(HttpTransferTlsTest, ExtraCaFileAddsToTheStoreItDoesNotReplace) {
    test::LoopbackTlsServer byBase(mBase), byExtra(mExtra), byUnknown(mUnknown);
    struct Case {
        const test::LoopbackTlsServer* server;
        const char* base;  // file standing for the system store; "" the real one
        const char* extra; // "" none
        int code;
    };
    const Case cases[] = {
        {&byExtra, "", "extra.pem", 0},
        {&byExtra, "", "", 60},
        {&byUnknown, "", "extra.pem", 60},
        {&byBase, "base.pem", "", 0},
        {&byBase, "base.pem", "extra.pem", 0}, // the store keeps its own authorities
        {&byExtra, "base.pem", "extra.pem", 0},
        {&byUnknown, "base.pem", "extra.pem", 60},
        {&byExtra, "", "missing.pem", 77},
    };
    plat::HttpEasyHandle handle;
    std::string body;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.extra);
        plat::HttpTransferSettings settings;
        settings.url = c.server->Url("/");
        settings.timeoutSeconds = 30;
        settings.baseCaFile = *c.base ? Path(c.base) : "";
        settings.extraCaFile = *c.extra ? Path(c.extra) : "";
        body.clear();
        settings.write = HttpTransferCollect;
        settings.writeContext = &body;
        handle.Reset(); // as the pool does between transfers
        plat::HttpTransferResult result = plat::RunHttpTransfer(handle, settings);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(body, c.code == 0 ? "secure" : "");
    }
    // The extra authority does not stay behind on a handle for the next transfer.
    plat::HttpTransferSettings after;
    after.url = byExtra.Url("/");
    after.timeoutSeconds = 30;
    handle.Reset();
    EXPECT_EQ(plat::RunHttpTransfer(handle, after).code, 60);
}
