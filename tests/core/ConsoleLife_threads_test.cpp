// Console output from worker threads while the engine console is made and destroyed.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/EngineConsole.h"

TEST(ConsoleLife, PrintfFromManyThreadsWhileTheConsoleIsDestroyedIsSafe) {
    std::atomic<bool> stop{false};
    std::atomic<int> printed{0};
    std::vector<std::thread> writers;
    ASSERT_TRUE(CreateEngineConsole(false));
    for (int t = 0; t < 8; ++t) {
        writers.emplace_back([&, t] {
            while (!stop.load()) {
                ConsolePrintf("writer %d line %d\n", t, printed.load());
                ConsoleSetVerbosity(t);
                ++printed;
            }
        });
    }
    // The console comes and goes under the writers, as at shutdown and restart.
    for (int cycle = 0; cycle < 200; ++cycle) {
        while (printed.load() < cycle * 8) std::this_thread::yield();
        DestroyEngineConsole();
        ASSERT_TRUE(CreateEngineConsole(false));
    }
    DestroyEngineConsole();
    stop = true;
    for (std::thread& w : writers) w.join();
    EXPECT_EQ(GetEngineConsole(), nullptr);
    EXPECT_GT(printed.load(), 0);
}
