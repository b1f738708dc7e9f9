#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "stream/ResourceAddress.h"

// Stream lanes and job threads parse addresses while the main thread does: every thread
// must get the one interned folder and archive location.
TEST(ResourceAddressThreads, ParallelParsesShareTheInternedContainers) {
    constexpr int kThreads = 6;
    constexpr int kPerThread = 300;
    std::vector<const ResourceAddress*> folders(kThreads), archives(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &folders, &archives] {
            for (int i = 0; i < kPerThread; ++i) {
                const std::string n = std::to_string(i);
                const ResourceAddress file(("/shared/dir" + n + "/f" + std::to_string(t)).c_str());
                const ResourceAddress member(("qmarch:/shared/a" + n + ".qmarch!m" + std::to_string(t)).c_str());
                if (i == 0) {
                    folders[t] = file.GetParent();
                    archives[t] = member.GetParent();
                }
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(folders[t], ResourceAddress::Intern(ResourceAddress("/shared/dir0/")));
        EXPECT_EQ(archives[t], ResourceAddress::Intern(ResourceAddress("qmarch:/shared/a0.qmarch")));
    }
}
