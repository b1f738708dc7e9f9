// The game time is the stream manager's deadline clock: requests queued on worker
// threads read it while the main thread's frame timer advances it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/FrameTimer.h"
#include "stream/AsyncStreamManager.h"
#include "stream/DataStreamMemory.h"

namespace {

std::atomic<uint32_t> gNow{1000};
uint32_t TestClock() { return gNow.load(); }

} // namespace

TEST(FrameTimerThreads, WorkersQueueingStreamRequestsWhileTheTimerTicksDoNotRace) {
    FrameTimer::SetClock(TestClock);
    FrameTimer::ResetForTest();
    FrameTimer::Start();
    AsyncStreamManager::SetGameTimeSource(&FrameTimer::GetTotalGameTimeD);
    ASSERT_TRUE(AsyncStreamManager::Create());
    AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
    Ptr<DataStream> stream = DataStreamMemory::Create(ResourceAddress("memory:timed"));
    uint8_t bytes[64] = {};
    DataStreamIORequest w;
    w.mpBuffer = bytes;
    w.mSize = sizeof bytes;
    ASSERT_TRUE(stream->Write(w));

    std::atomic<bool> stop{false};
    std::atomic<int> queued{0};
    std::thread worker([&] {
        while (!stop.load()) {
            AsyncStreamParams params;
            params.mpStream = stream;
            params.mSize = sizeof bytes;
            params.mDeadline = 0.5f;
            params.mCompletionMode = kAsyncCompleteOnLane;
            if (AsyncStreamHandle h = manager->QueueRead(params)) {
                manager->WaitForRequest(h);
                ++queued;
            }
        }
    });
    for (int frame = 0; frame < 2000 || queued.load() < 20; ++frame) {
        gNow += 16;
        FrameTimer::Tick();
        if (frame % 64 == 0) std::this_thread::yield();
    }
    stop = true;
    worker.join();
    AsyncStreamManager::Destroy();
    AsyncStreamManager::SetGameTimeSource(nullptr);
    FrameTimer::SetClock(nullptr);
    FrameTimer::ResetForTest();
    EXPECT_GE(queued.load(), 20);
}
