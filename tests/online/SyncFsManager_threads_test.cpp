// The registry while a refresh's download runs on a worker: cancel, reset and erase stop
// the transfer and wait for the worker before anything it uses goes.
#include "online/support/SyncFsManagerFixture.h"

#include "resource/ResourceConcreteLocation.h"

namespace {

using SyncFsStopFiles = std::map<std::string, std::string>;

class SyncFsManagerStopTest : public test::SyncFsManagerFixture {
protected:
    // Starts a refresh of name whose one content never arrives, and waits for that download.
    void StartHangingRefresh(const char* name) {
        ServeManifest(ManifestOf({{"slow.bin", "never sent"}}, "/hang"));
        Registry().QueueRefresh(name, "Done", "");
        Registry().Update();
        ASSERT_TRUE(Registry().IsBusy());
        ASSERT_TRUE(WaitForRequestTo("/hang"));
    }
};

TEST_F(SyncFsManagerStopTest, CancelEndsTheDownloadAndTheNextRequestRuns) {
    Registry().Initialize(&mHost);
    const std::string folder = mUser + "SyncFs/Data/a/";
    std::filesystem::create_directories(folder);
    WriteText(folder + "old.txt", "kept");
    Registry().QueueRefresh("b", "Done", ""); // pending behind the cancelled one
    StartHangingRefresh("a");
    // b's base URL is read when b starts
    ServeManifest(ManifestOf({{"x.bin", "xx"}}));
    Registry().Cancel();
    ASSERT_TRUE(PumpUntilDone(2));
    EXPECT_EQ(DoneText(), "false,true");
    EXPECT_EQ(FilesIn(folder), (SyncFsStopFiles{{"old.txt", "kept"}}));
    EXPECT_EQ(FilesIn(mUser + "SyncFs/Data/b/"), (SyncFsStopFiles{{"x.bin", "xx"}}));
}

TEST_F(SyncFsManagerStopTest, ResetAndEraseOfTheRunningSystemWaitForTheWorker) {
    Registry().Initialize(&mHost);
    StartHangingRefresh("a");
    Registry().Reset(); // as at shutdown: returns once the worker is done
    EXPECT_FALSE(Registry().IsBusy());
    EXPECT_EQ(Registry().GetMetaLocation(), nullptr);

    Registry().Initialize(&mHost);
    Registry().SetETag("a", "tag");
    StartHangingRefresh("a");
    Registry().Erase("a");
    EXPECT_FALSE(Registry().IsBusy());
    EXPECT_TRUE(std::filesystem::is_directory(mUser + "SyncFs/Data/a"));
    EXPECT_TRUE(ResourceConcreteLocation::FindByName(Symbol("<SyncFs>/a/")));
    EXPECT_EQ(std::string(Registry().GetETag("a").c_str()), "tag");
    ASSERT_TRUE(PumpUntilDone(2));
    EXPECT_EQ(DoneText(), "false,false");
}

} // namespace
