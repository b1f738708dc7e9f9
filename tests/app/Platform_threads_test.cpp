#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/PlatformFixture.h"

namespace {

class PlatformThreads : public test::PlatformFixture {};

// HTTP workers ask the four header operations while the main thread writes the store:
// every answer stays whole and the counter only moves forward.
TEST_F(PlatformThreads, FourHeaderReadersWhileOneWrites) {
    Platform_PC& pc = PC();
    ASSERT_TRUE(pc.SetRegistryString("Launcher", "login", "alpha"));
    ASSERT_TRUE(pc.SetRegistryInt("Settings", "Volume", 0));
    const String machine = pc.GetMachineID();
    constexpr int kWrites = 150;
    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    std::atomic<int> rounds{0};

    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            long last = 0;
            while (!stop.load()) {
                Platform* platform = Platform::Get();
                const String user = platform->GetUserID();
                String volume;
                const bool read = platform->GetRegistryString("settings", "VOLUME", volume);
                const long now = read ? std::strtol(volume.c_str(), nullptr, 10) : -1;
                if (platform->GetPlatformName() != "PC" || platform->GetApplicationVersion() != "1.1.0.1" ||
                    platform->GetMachineID() != machine || (user != "alpha" && user != "beta") || now < last)
                    ++faults;
                last = now;
                ++rounds;
            }
        });
    }
    std::thread writer([&] {
        for (int i = 1; i <= kWrites; ++i) {
            if (!pc.SetRegistryString("Launcher", "login", i % 2 ? "beta" : "alpha") ||
                !pc.SetRegistryInt("Settings", "Volume", i))
                ++faults;
        }
        stop = true;
    });
    writer.join();
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_GT(rounds.load(), 0);
    String volume;
    ASSERT_TRUE(pc.GetRegistryString("Settings", "Volume", volume));
    EXPECT_EQ(volume, std::to_string(kWrites));
}

} // namespace
