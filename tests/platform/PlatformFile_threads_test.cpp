#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Platform/PlatformFile.h"
#include "support/ScratchFolder.h"

using namespace plat;

namespace {
class PlatformFileThreads : public test::ScratchFolder {};

unsigned char ByteAt(uint64_t i) { return static_cast<unsigned char>((i * 131) ^ (i >> 8)); }
}  // namespace

// One handle, 8 threads each reading scattered blocks at their own offsets: no shared
// position means every block matches what was written there.
TEST_F(PlatformFileThreads, EightThreadsReadOneFilePositionally) {
    constexpr size_t kSize = 1 << 20;
    std::vector<unsigned char> data(kSize);
    for (size_t i = 0; i < kSize; ++i)
        data[i] = ByteAt(i);
    PlatformFile f = PlatformFile::Open(Path("big").c_str(), kFileRead | kFileWrite, kCreateAlways);
    ASSERT_TRUE(f.IsOpen());
    ASSERT_TRUE(f.WriteAt(0, data.data(), data.size(), nullptr));

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            unsigned char buf[4096];
            uint64_t seed = 0x9E3779B97F4A7C15ull * (t + 1);
            for (int n = 0; n < 400; ++n) {
                seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                uint64_t at = (seed >> 20) % kSize;
                size_t want = 1 + (seed >> 8) % sizeof buf;
                size_t done = 0;
                if (!f.ReadAt(at, buf, want, &done) ||
                    done != std::min<uint64_t>(want, kSize - at)) {
                    ++wrong;
                    continue;
                }
                for (size_t i = 0; i < done; ++i)
                    if (buf[i] != ByteAt(at + i)) {
                        ++wrong;
                        break;
                    }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Writers on disjoint ranges of one handle, with readers checking finished ranges of
// a duplicate: no write lands at another thread's offset.
TEST_F(PlatformFileThreads, WritersOnDisjointRangesShareOneHandle) {
    constexpr size_t kBlock = 8192;
    constexpr int kThreads = 8;
    PlatformFile f = PlatformFile::Open(Path("shared").c_str(), kFileRead | kFileWrite, kCreateAlways);
    ASSERT_TRUE(f.IsOpen());
    PlatformFile twin = f.Duplicate();
    ASSERT_TRUE(twin.IsOpen());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<unsigned char> block(kBlock, static_cast<unsigned char>('A' + t));
            for (int round = 0; round < 4; ++round) {
                uint64_t at = uint64_t(round * kThreads + t) * kBlock;
                size_t done = 0;
                if (!f.WriteAt(at, block.data(), block.size(), &done) || done != kBlock)
                    ++wrong;
                std::vector<unsigned char> back(kBlock);
                if (!twin.ReadAt(at, back.data(), back.size(), &done) || back != block)
                    ++wrong;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    uint64_t size = 0;
    ASSERT_TRUE(f.GetSize(&size));
    EXPECT_EQ(size, uint64_t(4 * kThreads) * kBlock);
}
