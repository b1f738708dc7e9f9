// The manager's lifetime and shutdown: it waits for requests in flight and, after its grace
// period, aborts those still running instead of waiting forever.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "online/HttpManager.h"

namespace {

class HttpManagerShutdownTest : public ::testing::Test {
protected:
    void TearDown() override {
        HttpManager::Shutdown();
        HttpManager::SetShutdownGrace(std::chrono::seconds(10));
    }
};

} // namespace

TEST_F(HttpManagerShutdownTest, CreateOnceShutdownClearsAndWithoutManagerDoesNothing) {
    HttpManager::Shutdown();
    EXPECT_EQ(HttpManager::Get(), nullptr);
    HttpManager::Create();
    HttpManager* first = HttpManager::Get();
    ASSERT_NE(first, nullptr);
    HttpManager::Create();
    EXPECT_EQ(HttpManager::Get(), first);
    HttpManager::Shutdown();
    EXPECT_EQ(HttpManager::Get(), nullptr);
    EXPECT_FALSE(HttpManager::IsAborting());
}

TEST_F(HttpManagerShutdownTest, ReturnsOnlyAfterARequestThatEndsByItself) {
    HttpManager::Create();
    std::atomic<bool> ended{false}, sawAbort{false};
    HttpManager::BeginRequest();
    std::thread worker([&] {
        // some work of its own, then the request ends without being asked
        for (int i = 0; i < 1000 && !HttpManager::IsAborting(); ++i)
            std::this_thread::yield();
        sawAbort = HttpManager::IsAborting();
        ended = true;
        HttpManager::EndRequest();
    });
    HttpManager::Shutdown();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(sawAbort);
    EXPECT_EQ(HttpManager::GetInFlightCount(), 0);
    worker.join();
}

TEST_F(HttpManagerShutdownTest, AbortsARequestThatNeverEndsAfterTheGrace) {
    HttpManager::SetShutdownGrace(std::chrono::milliseconds(20));
    HttpManager::Create();
    std::atomic<bool> ended{false};
    HttpManager::BeginRequest();
    std::thread stuck([&] {
        // a transfer that would never finish: only the abort ends it
        while (!HttpManager::IsAborting())
            std::this_thread::yield();
        ended = true;
        HttpManager::EndRequest();
    });
    HttpManager::Shutdown();
    EXPECT_TRUE(ended);
    EXPECT_EQ(HttpManager::GetInFlightCount(), 0);
    EXPECT_EQ(HttpManager::Get(), nullptr);
    EXPECT_FALSE(HttpManager::IsAborting());
    stuck.join();
}
