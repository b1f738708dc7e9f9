#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/Compression.h"

namespace {

std::vector<uint8_t> Sample(size_t n, bool random) {
    std::vector<uint8_t> data(n);
    std::mt19937 gen(7);
    for (size_t i = 0; i < n; ++i) data[i] = random ? uint8_t(gen()) : uint8_t("resource name "[i % 14]);
    return data;
}

std::vector<uint8_t> Squeeze(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out(in.size() + in.size() / 8 + 64);
    size_t size = out.size();
    EXPECT_TRUE(Compress(out.data(), &size, in.data(), in.size()));
    out.resize(size);
    return out;
}

} // namespace

TEST(Compression, RoundTripsRepetitiveRandomAndEmptyData) {
    for (size_t n : {size_t(0), size_t(1), size_t(65536), size_t(200000)})
        for (bool random : {false, true}) {
            const std::vector<uint8_t> data = Sample(n, random);
            const std::vector<uint8_t> packed = Squeeze(data);
            std::vector<uint8_t> back(n + 1, 0xEE);
            EXPECT_TRUE(Decompress(back.data(), n, packed.data(), packed.size())) << n << (random ? " random" : "");
            back.resize(n);
            EXPECT_EQ(back, data) << n << (random ? " random" : "");
            if (!random && n > 1000) {
                EXPECT_LT(packed.size(), n / 10);
            }
        }
}

TEST(Compression, WritesRawDeflateWithoutAZlibHeader) {
    // The empty input is one final fixed-Huffman block: 0x03 0x00, nothing around it.
    EXPECT_EQ(Squeeze({}), (std::vector<uint8_t>{0x03, 0x00}));
    // The same stream wrapped in a zlib header and checksum is not ours.
    const uint8_t zlibWrapped[] = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    uint8_t out[1];
    EXPECT_FALSE(Decompress(out, 0, zlibWrapped, sizeof zlibWrapped));
}

TEST(Compression, AnOutputTooSmallAnswersFalseAndKeepsItsSize) {
    const std::vector<uint8_t> data = Sample(4096, true);
    const size_t fits = Squeeze(data).size();
    std::vector<uint8_t> out(fits);
    for (size_t room : {size_t(0), size_t(1), fits / 2, fits - 1}) {
        size_t size = room;
        EXPECT_FALSE(Compress(out.data(), &size, data.data(), data.size())) << room;
        EXPECT_EQ(size, room);
    }
    size_t size = fits;
    EXPECT_TRUE(Compress(out.data(), &size, data.data(), data.size()));
    EXPECT_EQ(size, fits);
}

TEST(Compression, DecompressWantsExactlyTheExpectedSizeFromAWholeStream) {
    const std::vector<uint8_t> data = Sample(5000, false);
    const std::vector<uint8_t> packed = Squeeze(data);
    std::vector<uint8_t> out(data.size() + 16);

    EXPECT_TRUE(Decompress(out.data(), data.size(), packed.data(), packed.size()));
    EXPECT_FALSE(Decompress(out.data(), data.size() - 1, packed.data(), packed.size())) << "longer than expected";
    EXPECT_FALSE(Decompress(out.data(), data.size() + 1, packed.data(), packed.size())) << "shorter than expected";
    EXPECT_FALSE(Decompress(out.data(), 0, packed.data(), packed.size()));
    EXPECT_FALSE(Decompress(out.data(), data.size(), packed.data(), packed.size() - 1)) << "cut off";
    EXPECT_FALSE(Decompress(out.data(), data.size(), packed.data(), 0));

    std::vector<uint8_t> damaged = packed;
    damaged[0] ^= 0x06; // block type 3 does not exist
    EXPECT_FALSE(Decompress(out.data(), data.size(), damaged.data(), damaged.size()));

    const uint8_t garbage[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(Decompress(out.data(), 6, garbage, sizeof garbage));
}
