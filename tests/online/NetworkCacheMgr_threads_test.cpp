// The network document cache's replies are stored on pool workers while the main thread
// reads and erases records, and a reply whose cache is gone stores nothing.
#include <gtest/gtest.h>

#include "online/support/NetworkCacheFixture.h"

namespace {

class NetworkCacheThreadsTest : public onlinetest::NetworkCacheFixture {};

TEST_F(NetworkCacheThreadsTest, RepliesStoredOnWorkersMeetTheMainThreadGuarded) {
    std::string body = NetworkCacheMgr::kBulkEnvelope;
    for (int i = 0; i < 20; ++i) body += std::string(i ? ",\"" : "") + "Kd" + std::to_string(i) + "\":" + std::to_string(i);
    body += "}}";
    mServer.SetBulkReply(body, "K");
    for (int i = 0; i < 6; ++i) Cache().DownloadDocuments(String(), nullptr);
    int taken = 0;
    while (HttpManager::GetInFlightCount() > 0) {
        for (int i = 0; i < 20; ++i) {
            const String name("d" + std::to_string(i));
            String text;
            if (Cache().HasDownloadedDocument(name) && Cache().RetrieveDownloadedDocument(name, text)) ++taken;
        }
        (void)Cache().GetDownloadedDocuments();
    }
    Settle();
    EXPECT_GT(taken + int(Cache().GetDownloadedDocuments().size()), 0);
    EXPECT_EQ(TempFile("IN_d19"), "19");
}

TEST_F(NetworkCacheThreadsTest, AReplyWhoseCacheIsGoneStoresNothing) {
    mServer.SetBulkReply(std::string(NetworkCacheMgr::kBulkEnvelope) + "Klate\":1}}", "K", 200);
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "a new cache after a restart" : "no cache");
        ASSERT_TRUE(Cache().DownloadDocuments(String(), nullptr));
        NetworkCacheMgr::Shutdown();
        if (restart) NetworkCacheMgr::Initialize(&mHost);
        Settle();
        EXPECT_EQ(TempFile("IN_late"), "<none>");
        if (!restart) NetworkCacheMgr::Initialize(&mHost);
        EXPECT_FALSE(Cache().HasDownloadedDocument("late"));
    }
}

} // namespace
