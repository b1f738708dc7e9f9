#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/support/ScratchFolder.h"
#include "stream/DataStreamFile.h"

namespace {

class DataStreamFileThreads : public test::ScratchFolder {};

char ByteAt(uint64_t i) { return char((i * 131) ^ (i >> 8)); }

// Eight threads read one file stream and windows of it, each window made on its own
// thread, at scattered offsets: with no shared position every block is the right one.
TEST_F(DataStreamFileThreads, EightThreadsReadAStreamAndItsWindows) {
    constexpr uint64_t kSize = 1 << 20;
    std::string bytes(kSize, '\0');
    for (uint64_t i = 0; i < kSize; ++i) bytes[i] = ByteAt(i);
    WriteText(Path("big"), bytes);
    Ptr<DataStream> stream = DataStreamFile::Open(Path("big"), 1, 2);
    ASSERT_TRUE(stream);

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Odd threads read through a window of their own starting at a thread offset.
            const uint64_t base = (t % 2) ? uint64_t(t) * 4096 + 7 : 0;
            Ptr<DataStream> reader = stream;
            if (t % 2) stream->MakeSubStream(reader, base, 0);
            if (!reader) {
                ++wrong;
                return;
            }
            char buffer[4096];
            uint64_t seed = 0x9E3779B97F4A7C15ull * uint64_t(t + 1);
            for (int n = 0; n < 300; ++n) {
                seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                const uint64_t at = (seed >> 20) % (kSize - base);
                DataStreamIORequest request;
                request.mpBuffer = buffer;
                request.mSize = uint32_t(1 + (seed >> 8) % sizeof buffer);
                request.mOffset = at;
                if (!reader->Read(request)) {
                    ++wrong;
                    continue;
                }
                const uint64_t expected = std::min<uint64_t>(request.mSize, kSize - base - at);
                if (request.mBytesDone != expected) ++wrong;
                for (uint32_t k = 0; k < request.mBytesDone; ++k)
                    if (buffer[k] != ByteAt(base + at + k)) {
                        ++wrong;
                        break;
                    }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
