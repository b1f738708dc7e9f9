#include <gtest/gtest.h>

#include <thread>

#include "core/SharedRandom.h"

// Each thread has its own state, 1 when it starts, whatever other threads did.
TEST(SharedRandomThreads, ANewThreadStartsFromStateOne) {
    SharedRandom::Seed(12345);
    SharedRandom::Draw();
    int first = -1, second = -1;
    uint32_t start = 0;
    std::thread worker([&] {
        start = SharedRandom::GetState();
        first = SharedRandom::Draw();
        second = SharedRandom::Draw();
    });
    worker.join();
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(first, 41);
    EXPECT_EQ(second, 18467);
    EXPECT_NE(SharedRandom::GetState(), 1u) << "the main thread's state is its own";
}
