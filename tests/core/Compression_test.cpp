#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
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

namespace {

// The text the foreign streams below hold: 24 lines, 768 bytes.
std::vector<uint8_t> ForeignText() {
    static const char* const kWho[] = {"cat", "owl", "fox"};
    static const char* const kDoes[] = {"sees", "hears", "finds"};
    static const char* const kWhat[] = {"moon", "lamp", "key", "door"};
    std::string text;
    for (int i = 0; i < 24; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "line %d: the %s %s the %s.\n", i, kWho[i % 3], kDoes[(i % 3) * 7 % 3], kWhat[i % 4]);
        text += line;
    }
    return std::vector<uint8_t>(text.begin(), text.end());
}

// One stored (uncompressed) final block around data.
std::vector<uint8_t> StoredBlock(const std::vector<uint8_t>& data) {
    const uint16_t n = uint16_t(data.size());
    std::vector<uint8_t> out(5 + data.size());
    const uint8_t head[5] = {0x01, uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)};
    std::copy(head, head + 5, out.begin());
    std::copy(data.begin(), data.end(), out.begin() + 5);
    return out;
}

// ForeignText() raw-deflated by another encoder: zlib at level 9 with the fixed-Huffman
// strategy, and at level 9 with its default strategy (dynamic Huffman codes).
const std::vector<uint8_t> kFixedHuffman = {
    0xcb, 0xc9, 0xcc, 0x4b, 0x55, 0x30, 0xb0, 0x52, 0x28, 0xc9, 0x48, 0x55, 0x48, 0x4e,
    0x2c, 0x51, 0x28, 0x4e, 0x4d, 0x2d, 0x06, 0x73, 0x72, 0xf3, 0xf3, 0xf3, 0xf4, 0xb8,
    0x72, 0x40, 0xd2, 0x86, 0x10, 0xe9, 0xfc, 0xf2, 0x1c, 0x85, 0x8c, 0xd4, 0xc4, 0x22,
    0x88, 0x7c, 0x4e, 0x62, 0x6e, 0x01, 0x54, 0xde, 0x08, 0x22, 0x9f, 0x96, 0x5f, 0xa1,
    0x90, 0x96, 0x99, 0x97, 0x02, 0x91, 0xcf, 0x4e, 0xad, 0x84, 0x4a, 0x1b, 0x63, 0x31,
    0x3d, 0x25, 0x3f, 0xbf, 0x08, 0x2a, 0x6d, 0x82, 0xcd, 0x74, 0x24, 0xdb, 0x4d, 0xb1,
    0x99, 0x8e, 0x64, 0xbb, 0x19, 0x16, 0xe3, 0x11, 0x96, 0x9b, 0x63, 0x33, 0x1d, 0xc9,
    0x76, 0x0b, 0x6c, 0xa6, 0x23, 0xd9, 0x6e, 0x89, 0xc5, 0x74, 0x24, 0xcb, 0x0d, 0x0d,
    0xb0, 0x99, 0x8f, 0xb0, 0xde, 0xd0, 0x10, 0x9b, 0xf9, 0x48, 0xf6, 0x1b, 0x1a, 0x11,
    0x08, 0x7b, 0x63, 0x02, 0x81, 0x6f, 0x68, 0x82, 0x3f, 0xf4, 0x0d, 0x4d, 0xf1, 0x07,
    0xbf, 0xa1, 0x19, 0x81, 0xf0, 0x37, 0x34, 0x27, 0x10, 0x01, 0x86, 0x16, 0x78, 0x63,
    0xc0, 0xd0, 0x92, 0x40, 0x14, 0x18, 0x19, 0x10, 0x88, 0x03, 0x23, 0x43, 0xfc, 0x91,
    0x60, 0x64, 0x84, 0x3f, 0x12, 0x8c, 0x8c, 0x71, 0x47, 0x02, 0x00,
};
const std::vector<uint8_t> kLevel9 = {
    0x85, 0x91, 0x4b, 0x0a, 0xc3, 0x30, 0x0c, 0x05, 0xf7, 0x3d, 0x85, 0x4e, 0x50, 0x2c,
    0x39, 0xdf, 0xde, 0xc6, 0x34, 0x0a, 0x09, 0x75, 0xec, 0x92, 0x04, 0x9a, 0xde, 0xbe,
    0xb4, 0x36, 0xc4, 0x0b, 0xd5, 0x5e, 0x8a, 0x81, 0x19, 0xd0, 0xb3, 0xb3, 0x63, 0x50,
    0x37, 0xd8, 0x27, 0x86, 0xbb, 0xd9, 0x61, 0x63, 0xde, 0x7e, 0xc7, 0xe2, 0xbd, 0xbb,
    0x5e, 0xec, 0x17, 0x63, 0xc0, 0xfe, 0x65, 0x61, 0x62, 0xb3, 0x06, 0x6e, 0xcd, 0xf2,
    0x8c, 0x9c, 0x02, 0x1f, 0xfd, 0x01, 0xe3, 0xec, 0x86, 0xc0, 0x1f, 0xfc, 0x8e, 0x58,
    0x0b, 0xf6, 0xc1, 0xfb, 0x35, 0xe2, 0x4a, 0xb2, 0x27, 0xf5, 0x5a, 0xb2, 0x27, 0xf5,
    0x46, 0xd0, 0x9f, 0xf1, 0x56, 0xb2, 0x27, 0xf5, 0x4e, 0xb2, 0x27, 0xf5, 0x5e, 0xb0,
    0x27, 0x71, 0x54, 0x92, 0xff, 0xcc, 0x23, 0x4a, 0xfe, 0xa4, 0x8f, 0x54, 0xf8, 0xbd,
    0x2e, 0x3c, 0x1f, 0xab, 0xfc, 0xf7, 0xb1, 0xce, 0xbf, 0x1f, 0x9b, 0xc2, 0xff, 0xb1,
    0x2d, 0x0c, 0x80, 0x5d, 0x76, 0x01, 0xec, 0x0b, 0x13, 0x90, 0x2a, 0x6c, 0x40, 0x98,
    0x1f, 0x81, 0x28, 0x3f, 0x02, 0xe9, 0xff, 0x23, 0x7c, 0x00,
};

} // namespace

TEST(Compression, DecodesStreamsOfOtherEncoderSettingsAndRefusesTheirTruncationsAndTails) {
    const std::vector<uint8_t> text = ForeignText();
    ASSERT_EQ(text.size(), 768u);
    struct Row {
        const char* name;
        std::vector<uint8_t> stream;
        int blockType; // bits 1-2 of the first byte
    } rows[] = {{"stored", StoredBlock(text), 0}, {"fixed Huffman", kFixedHuffman, 1}, {"level 9", kLevel9, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ((row.stream[0] >> 1) & 3, row.blockType);
        std::vector<uint8_t> out(text.size() + 8, 0xEE);
        ASSERT_TRUE(Decompress(out.data(), text.size(), row.stream.data(), row.stream.size()));
        out.resize(text.size());
        EXPECT_EQ(out, text);
        for (size_t cut : {size_t(0), size_t(1), size_t(5), row.stream.size() / 2, row.stream.size() - 1}) {
            EXPECT_FALSE(Decompress(out.data(), text.size(), row.stream.data(), cut)) << "cut to " << cut;
        }
        // Bytes after the end of the stream: a chunk must be exactly one stream.
        for (uint8_t tail : {uint8_t(0x00), uint8_t(0x03)}) {
            std::vector<uint8_t> longer = row.stream;
            longer.push_back(tail);
            EXPECT_FALSE(Decompress(out.data(), text.size(), longer.data(), longer.size())) << int(tail);
        }
    }
}
