// Downloads through the manager into a real folder against the loopback server: resuming,
// complete and oversized files, failures, and a server that ignores the range.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
