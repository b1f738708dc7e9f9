// Downloads through the manager into a real folder against the loopback server: resuming,
// complete and oversized files, failures, and a server that ignores the range.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/EventFrame.h"
#include "core/support/RecordingEventLog.h"
#include "online/HttpManager.h"
#include "online/support/HttpDigestText.h"
#include "platform/support/ScratchFolder.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceLogicalRegistry.h"
#include "support/LoopbackHttpServer.h"

namespace {

class HttpDownloadFileTest : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        mFolder = Path("downloads") + "/";
        std::filesystem::create_directories(mFolder);
        ResourceLogicalLocation::InitializeRegistry();
        mLocation = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("Downloads"), mFolder, false);
        ASSERT_TRUE(mLocation);
        HttpManager::Create();
        mManager = HttpManager::Get();
    }
    void TearDown() override {
        HttpManager::Shutdown();
        mLocation = nullptr;
        ResourceLogicalLocation::DestroyAll();
        ForgetMasterLocation();
        ResourceDirectory::ReleaseCached();
        ScratchFolder::TearDown();
    }
    void Present(const std::string& bytes) {
        WriteText(mFolder + "file.bin", bytes);
        ResourceDirectory::RefreshAll();
    }
    static std::string HttpDownloadRangeAsked(const test::LoopbackHttpRequest& request) {
        for (const std::string& line : request.headerLines)
            if (line.rfind("Range: ", 0) == 0)
                return line.substr(7);
        return "";
    }

    std::string mFolder;
    Ptr<ResourceConcreteLocation> mLocation;
    test::LoopbackHttpServer mServer;
    HttpManager* mManager = nullptr;
};

} // namespace

TEST_F(HttpDownloadFileTest, ResumesOnlyAShorterFileThatIsExpected) {
    const std::string whole = test::LoopbackHttpServer::FileBytes();
    struct Case {
        const char* route;
        int64_t expected;
        size_t present; // bytes of the file already there
        bool requested;
        const char* range; // asked of the server
    };
    const Case cases[] = {
        {"/file/range", 300, 100, true, "bytes=100-"},
        {"/file/range", 100, 100, false, ""}, // complete: no request
        {"/file/range", 150, 200, true, ""},  // larger than expected: fetched anew
        {"/file/range", 0, 100, true, ""},    // no size: never looks at the file
        {"/file/range", 300, 0, true, ""},
        {"/redirect/302?to=/file/range", 300, 100, true, "bytes=100-"}, // the redirect's page is not kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.route) + " expecting " + std::to_string(c.expected));
        std::filesystem::remove(mFolder + "file.bin");
        if (c.present)
            Present(whole.substr(0, c.present));
        else
            ResourceDirectory::RefreshAll();
        const std::string fileAfter = c.requested ? whole : whole.substr(0, c.present);
        const size_t before = mServer.Requests().size();
        HttpResponse response;
        const bool complete = mManager->DownloadFile(String(mServer.Url(c.route)), mLocation, "file.bin", c.expected,
                                                     {}, response);
        EXPECT_TRUE(complete) << response.mError;
        EXPECT_EQ(response.mBody, test::HttpMd5Text(fileAfter));
        EXPECT_EQ(ReadText(mFolder + "file.bin"), fileAfter);
        const auto requests = mServer.Requests();
        EXPECT_EQ(requests.size() > before, c.requested);
        if (c.requested) {
            EXPECT_EQ(HttpDownloadRangeAsked(requests.back()), c.range);
        }
        EXPECT_EQ(mManager->GetPoolSize(), 0u); // the handle is always discarded
    }

    // libcurl refuses a whole response to a range request before any byte reaches the file.
    Present(whole.substr(0, 100));
    HttpResponse ignored;
    EXPECT_FALSE(mManager->DownloadFile(String(mServer.Url("/file/whole")), mLocation, "file.bin", 300, {}, ignored));
    EXPECT_EQ(ignored.mError, "Curl Error Code: 33");
    EXPECT_EQ(ReadText(mFolder + "file.bin"), whole.substr(0, 100));

    // A server that answers the range with other bytes: the download completes, and the
    // digest, which the caller checks, is not that of the file asked for.
    HttpResponse wrong;
    EXPECT_TRUE(mManager->DownloadFile(String(mServer.Url("/file/wrong")), mLocation, "file.bin", 300, {}, wrong));
    EXPECT_EQ(ReadText(mFolder + "file.bin").size(), whole.size());
    EXPECT_EQ(wrong.mBody, test::HttpMd5Text(ReadText(mFolder + "file.bin")));
    EXPECT_NE(wrong.mBody, test::HttpMd5Text(whole));
}

TEST_F(HttpDownloadFileTest, FailuresNameTheirCause) {
    struct Case {
        bool location;
        const char* name;
        const char* route;
        const char* error;
        int code;
    };
    const Case cases[] = {
        {false, "file.bin", "/file/range", "ErrorFile", 0},
        {true, "", "/file/range", "ErrorFile", 0},
        {true, "file.bin", "/status/404", "ErrorConnection", 404},
        {true, "file.bin", "/status/204", "ErrorConnection", 204},
        {true, "dir/../../escape.bin", "/file/range", "ErrorFile", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.route);
        HttpResponse response;
        EXPECT_FALSE(mManager->DownloadFile(String(mServer.Url(c.route)), c.location ? mLocation : nullptr,
                                            c.name, 300, {}, response));
        EXPECT_EQ(response.mError, c.error);
        EXPECT_EQ(response.mResponseCode, c.code);
        EXPECT_TRUE(response.mBody.empty());
        EXPECT_EQ(mManager->GetPoolSize(), 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(Path("escape.bin")));
    // an error page is not kept as the start of the file (a later download would resume from it)
    EXPECT_FALSE(std::filesystem::exists(mFolder + "file.bin"));
}

namespace {

// Transfers of both kinds with a log of the events they make.
class HttpTransferEventTest : public HttpDownloadFileTest {
protected:
    void SetUp() override {
        HttpDownloadFileTest::SetUp();
        EventFrame::Initialize();
        mLog.emplace();
    }
    void TearDown() override {
        mLog.reset();
        EventFrame::Shutdown();
        HttpDownloadFileTest::TearDown();
    }

    std::optional<eventtest::RecordingEventLog> mLog;
};

} // namespace

TEST_F(HttpTransferEventTest, EachTransferIsOneEventOfItsUrlKindTimeAndOutcome) {
    Present(test::LoopbackHttpServer::FileBytes().substr(0, 100));
    struct Case {
        const char* name;
        std::string url;
        bool download;
        int method;
        int64_t expectedSize;
        bool location;
        const char* outcomeKey; // null: no transfer, no event
        int64_t outcome;
    };
    const Case cases[] = {
        {"put", mServer.Url("/echo"), false, 3, 0, true, "Http Response Code", 200},
        {"other scheme", "ftp://127.0.0.1/x", false, 0, 0, true, "Http Curl Error", 1},
        {"redirected", mServer.Url("/redirect/302?to=/status/404"), false, 2, 0, true, "Http Response Code", 404},
        {"download", mServer.Url("/redirect/307?to=/file/range"), true, 1, 300, true, "Http Response Code", 206},
        {"download without a location", mServer.Url("/hang"), true, 1, 0, false, nullptr, 0},
        {"download complete already", mServer.Url("/file/range"), true, 1, 300, true, nullptr, 0},
    };
    const Symbol kUrl("Http URL"), kMethod("Http Method"), kFile("Http File Request"), kElapsed("Http Elapsed Time");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = mLog->events.size();
        HttpResponse response;
        if (c.download) {
            mManager->DownloadFile(String(c.url), c.location ? mLocation : nullptr, "file.bin", c.expectedSize, {},
                                   response);
        } else {
            mManager->FetchString(String(c.url), c.method, String("body"), 30, {}, response);
        }
        ASSERT_EQ(mLog->events.size(), before + (c.outcomeKey ? 1 : 0));
        if (!c.outcomeKey)
            continue;
        const eventtest::RecordedEvent& event = mLog->events.back();
        const Symbol outcomeKey(c.outcomeKey);
        std::vector<Symbol> keys;
        for (const eventtest::RecordedGroup& group : event.groups) {
            if (group.key == Symbol("EventFrame"))
                continue;
            keys.push_back(group.key);
            ASSERT_EQ(group.values.size(), 1u);
            EXPECT_EQ(group.values[0].severity, 10);
        }
        // newest key first
        const std::vector<Symbol> expected = {outcomeKey, kElapsed, c.download ? kFile : kMethod, kUrl};
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(event.Find(kUrl)->values[0].bits, Symbol(String(c.url)).GetCRC()) << "the first url";
        EXPECT_EQ(event.Find(kElapsed)->values[0].kind, eEventValue_Int64);
        EXPECT_EQ(int64_t(event.Find(outcomeKey)->values[0].bits), c.outcome);
        if (c.download)
            EXPECT_EQ(event.Find(kFile)->values[0].bits, Symbol("file.bin").GetCRC());
        else
            EXPECT_EQ(int64_t(event.Find(kMethod)->values[0].bits), c.method);
    }
}
