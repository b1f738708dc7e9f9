#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core/Blowfish.h"

// Voice packets and container chunks are deciphered on worker threads while the
// main thread may (re)load the key.
TEST(BlowfishThreads, WorkersRoundTripWhileTheKeyIsSetAgain) {
    ASSERT_TRUE(Blowfish::SetKey("test key", 8));
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([t, &stop, &failures] {
            uint8_t data[64], original[64];
            for (int i = 0; i < 64; ++i) original[i] = uint8_t(t * 64 + i);
            for (int round = 0; round < 2000 && !stop; ++round) {
                std::memcpy(data, original, sizeof data);
                const bool enciphered = Blowfish::EncryptBuffer(data, sizeof data);
                const bool deciphered = Blowfish::DecryptBuffer(data, sizeof data);
                if (!enciphered || !deciphered || std::memcmp(data, original, sizeof data) != 0) ++failures[t];
            }
        });
    for (int i = 0; i < 200; ++i) Blowfish::SetKey("test key", 8); // the same key again
    stop = true;
    for (auto& worker : workers) worker.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << t;
    Blowfish::ClearKey();
}
