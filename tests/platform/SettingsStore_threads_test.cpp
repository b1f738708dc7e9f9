#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Platform/SettingsStore.h"
#include "support/ScratchFolder.h"

using namespace plat;

namespace {
class SettingsStoreThreads : public test::ScratchFolder {};
}  // namespace

// Four readers never see a torn or missing value while one writer keeps replacing the
// file; each reader sees the writer's counter move forward only.
TEST_F(SettingsStoreThreads, FourReadersOneWriter) {
    SettingsStore writerStore(SettingsStore::DefaultPath());
    ASSERT_TRUE(writerStore.SetInt("Counter", "n", 0));
    ASSERT_TRUE(writerStore.SetString("Fixed", "text", "unchanged"));
    constexpr int kWrites = 200;
    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            SettingsStore store(SettingsStore::DefaultPath());
            int32_t last = 0;
            while (!stop.load()) {
                int32_t n = -1;
                std::string text;
                if (!store.GetInt("counter", "N", &n) || n < last ||
                    !store.GetString("fixed", "TEXT", &text) || text != "unchanged")
                    ++faults;
                last = n;
            }
        });
    }
    std::thread writer([&] {
        for (int i = 1; i <= kWrites; ++i)
            if (!writerStore.SetInt("Counter", "n", i))
                ++faults;
        stop = true;
    });
    writer.join();
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(faults.load(), 0);
    int32_t n = 0;
    EXPECT_TRUE(writerStore.GetInt("Counter", "n", &n));
    EXPECT_EQ(n, kWrites);
}

// Writers on several threads each keep their own value: no update is lost.
TEST_F(SettingsStoreThreads, ConcurrentWritersLoseNothing) {
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([w] {
            SettingsStore store(SettingsStore::DefaultPath());
            for (int i = 0; i < 25; ++i)
                store.SetInt("W", "v" + std::to_string(w) + "_" + std::to_string(i), i);
        });
    }
    for (auto& t : writers)
        t.join();
    SettingsStore store(SettingsStore::DefaultPath());
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 25; ++i) {
            int32_t n = -1;
            EXPECT_TRUE(store.GetInt("W", "V" + std::to_string(w) + "_" + std::to_string(i), &n));
            EXPECT_EQ(n, i);
        }
}
