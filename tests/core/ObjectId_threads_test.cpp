// Ids taken on several threads at once are still all different.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "core/ObjectId.h"

namespace {

TEST(ObjectIdThreads, ConcurrentTakersNeverShareAnId) {
    constexpr int kThreads = 4, kEach = 20000;
    std::vector<std::vector<uint32_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&taken, t] {
            for (int i = 0; i < kEach; ++i)
                taken[t].push_back(NewObjectId());
        });
    for (std::thread& t : threads)
        t.join();
    std::vector<uint32_t> all;
    for (auto& v : taken)
        all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_NE(all.front(), 0u);
}

} // namespace
