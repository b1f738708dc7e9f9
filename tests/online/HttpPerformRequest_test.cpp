// Requests as callers make them: the default headers on the wire, the preferences copied
// when a request is made, and TLS through the manager with the extra CA file preference.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/MainThread.h"
#include "online/HttpAsyncRequest.h"
#include "online/HttpManager.h"
#include "online/support/HttpTestHost.h"
#include "platform/support/ScratchFolder.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackTlsServer.h"

namespace {

class HttpPerformRequestTest : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        SetMainThread(); // as engine initialisation does
        HttpManager::Create(&mHost);
    }
    void TearDown() override {
        HttpManager::Shutdown();
        ScratchFolder::TearDown();
    }
    // The header lines of the last request but Host and Content-Length, in the order sent.
    std::vector<std::string> HttpPerformSentLines() {
        std::vector<std::string> lines;
        const test::LoopbackHttpRequest last = mServer.Requests().back();
        for (const std::string& line : last.headerLines) {
            if (line.rfind("Host:", 0) != 0 && line.rfind("Content-Length:", 0) != 0)
                lines.push_back(line);
        }
        return lines;
    }

    test::HttpTestHost mHost;
    test::LoopbackHttpServer mServer;
};

} // namespace

TEST_F(HttpPerformRequestTest, DefaultsGoOutInByteOrderBesideTheCallersHeaders) {
    struct Case {
        const char* name;
        HttpHeaderMap headers;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"defaults only",
         {},
         {"Accept: application/json", "Content-Type: application/json", "X-QMG-applicationVersion: 1.0.7",
          "X-QMG-game: quill mark", "X-QMG-machineId: M-1", "X-QMG-machineUser: U-1", "X-QMG-platform: pc"}},
        {"caller's Accept kept, a lower-case accept stops nothing",
         {{"Accept", "text/plain"}, {"accept", "text/html"}},
         {"Accept: text/plain", "Content-Type: application/json", "X-QMG-applicationVersion: 1.0.7",
          "X-QMG-game: quill mark", "X-QMG-machineId: M-1", "X-QMG-machineUser: U-1", "X-QMG-platform: pc",
          "accept: text/html"}},
    };
    for (const Case& c : cases) {
        HttpRequest request(String(mServer.Url("/echo")), eHttpMethod_Get, String(), 30, &c.headers);
        EXPECT_TRUE(HttpPerformRequest(request)) << c.name << ": " << request.mResponse.mError;
        EXPECT_EQ(HttpPerformSentLines(), c.sent) << c.name;
    }
}

TEST_F(HttpPerformRequestTest, PreferencesAreThoseOfTheTimeTheRequestWasMade) {
    HttpRequest first(String(mServer.Url("/echo")), eHttpMethod_Get, String(), 30, nullptr);
    mHost.projectName = "Later Name"; // changed after the request was made
    EXPECT_TRUE(HttpPerformRequest(first));
    EXPECT_NE(first.mResponse.mBody.find("\nX-QMG-game: quill mark\n"), std::string::npos);
    HttpRequest second(String(mServer.Url("/echo")), eHttpMethod_Get, String(), 30, nullptr);
    EXPECT_TRUE(HttpPerformRequest(second));
    EXPECT_NE(second.mResponse.mBody.find("\nX-QMG-game: later name\n"), std::string::npos);

    // a request made on another thread leaves the copy alone: preferences are main-thread data
    const int reads = mHost.preferenceReads.load();
    std::thread([] { HttpRequest elsewhere(String("http://127.0.0.1/"), 0, String(), 30, nullptr); }).join();
    EXPECT_EQ(mHost.preferenceReads.load(), reads);
}

TEST_F(HttpPerformRequestTest, WithoutAManagerNothingIsSentAndTheResponseIsUntouched) {
    HttpManager::Shutdown();
    HttpRequest request(String(mServer.Url("/echo")), eHttpMethod_Get, String(), 30, nullptr);
    request.mResponse.mResponseCode = 7;
    EXPECT_FALSE(HttpPerformRequest(request));
    EXPECT_EQ(request.mResponse.mResponseCode, 7);
    EXPECT_TRUE(request.mResponse.mError.empty());
    EXPECT_TRUE(mServer.Requests().empty());
    HttpHeaderMap headers;
    HttpResponse response;
    EXPECT_FALSE(HttpPerformDownload(String(mServer.Url("/file/whole")), nullptr, String("f"), 0, headers, response));
    EXPECT_TRUE(response.mError.empty());
}

TEST_F(HttpPerformRequestTest, TlsPeersAreVerifiedAgainstTheExtraCaFilePreference) {
    test::LoopbackTlsAuthority trusted("Trusted Test CA"), untrusted("Untrusted Test CA");
    ASSERT_TRUE(trusted.WritePem(Path("trusted.pem")));
    mHost.extraCaFile = Path("trusted.pem");
    test::LoopbackTlsServer good(trusted), unknown(untrusted), otherName(trusted, "DNS:other.example");
    struct Case {
        const char* name;
        std::string url;
        const char* error;
    };
    const Case cases[] = {
        {"trusted", good.Url("/"), ""},
        {"trusted behind a redirect", mServer.Url("/redirect/302?to=" + good.Url("/")), ""},
        {"untrusted authority", unknown.Url("/"), "FetchString Curl Error Code: 60"},
        {"certificate for another name", otherName.Url("/"), "FetchString Curl Error Code: 60"},
        {"untrusted behind a redirect", mServer.Url("/redirect/302?to=" + unknown.Url("/")),
         "FetchString Curl Error Code: 60"},
        {"another name behind a redirect", mServer.Url("/redirect/307?to=" + otherName.Url("/")),
         "FetchString Curl Error Code: 60"},
    };
    for (const Case& c : cases) {
        HttpRequest request(String(c.url), eHttpMethod_Get, String(), 30, nullptr);
        EXPECT_EQ(HttpPerformRequest(request), !*c.error) << c.name;
        EXPECT_EQ(request.mResponse.mError, c.error) << c.name;
        EXPECT_EQ(request.mResponse.mBody, *c.error ? "" : "secure") << c.name;
    }
    EXPECT_EQ(unknown.Answered(), 0);
    EXPECT_EQ(otherName.Answered(), 0);

    // without the preference the test authority is trusted no more
    mHost.extraCaFile.clear();
    HttpRequest plain(String(good.Url("/")), eHttpMethod_Get, String(), 30, nullptr);
    EXPECT_FALSE(HttpPerformRequest(plain));
    EXPECT_EQ(plain.mResponse.mError, "FetchString Curl Error Code: 60");
}

TEST_F(HttpPerformRequestTest, HeadersWithEmptyValuesAreStillSent) {
    mHost.machineId.clear();
    mHost.projectName.clear();
    const HttpHeaderMap headers = {{"X-Empty", ""}, {"X-Blank", "  "}};
    HttpRequest request(String(mServer.Url("/echo")), eHttpMethod_Get, String(), 30, &headers);
    EXPECT_TRUE(HttpPerformRequest(request)) << request.mResponse.mError;
    const std::vector<std::string> sent = HttpPerformSentLines();
    for (const char* name : {"X-Empty", "X-Blank", "X-QMG-machineId", "X-QMG-game"}) {
        const std::string prefix = std::string(name) + ":";
        EXPECT_TRUE(std::any_of(sent.begin(), sent.end(),
                                [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }))
            << name;
    }
    EXPECT_EQ(sent.size(), 9u);
}
