#include <gtest/gtest.h>

#include <cstring>

#include "core/Blowfish.h"
#include "stream/ContainerChunkCodec.h"
#include "stream/ContainerFormat.h"
#include "resource/support/ContainerBytes.h"
#include "resource/support/TestKey.h"

TEST(ContainerFormat, TagsAreNamedFromTheMostSignificantByte) {
    const char* fileTexts[] = {"NCMQ", "ZCMQ", "ECMQ"};
    const uint32_t tags[] = {kContainerTagPlain, kContainerTagCompressed, kContainerTagEnciphered};
    for (int i = 0; i < 3; ++i) {
        uint32_t fromFile = 0;
        std::memcpy(&fromFile, fileTexts[i], 4); // the build is little-endian, as the files
        EXPECT_EQ(fromFile, tags[i]) << fileTexts[i];
    }
}

TEST(ContainerFormat, HeaderLimits) {
    struct Case {
        uint32_t tag, window, count;
        bool accepted;
    } cases[] = {
        {kContainerTagCompressed, 65536, 0, true},
        {kContainerTagEnciphered, 1, 0xFFFFF, true},
        {kContainerTagCompressed, 65536, 0xFFFFF, true},
        {kContainerTagCompressed, 65536, 0x100000, false},
        {kContainerTagCompressed, 0, 1, false},
        {kContainerTagCompressed, 65537, 1, false},
        {kContainerTagCompressed, 0xFFFFF, 1, false},
        {kContainerTagPlain, 65536, 1, false},
        {MakeContainerTag('Q', 'M', 'C', 'X'), 65536, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAcceptableContainerHeader({c.tag, c.window, c.count}), c.accepted)
            << std::hex << c.tag << std::dec << " W " << c.window << " n " << c.count;
    }
}

TEST(ContainerFormat, OffsetTableChecks) {
    // Two chunks, W = 100: header 8 * 2 + 20 = 36 bytes.
    struct Case {
        const char* what;
        uint64_t offsets[3];
        uint64_t available;
        bool valid;
    } cases[] = {
        {"two chunks", {36, 100, 200}, 200, true},
        // A chunk stored in 0 bytes holds nothing that could decode to W bytes, yet counts
        // W bytes toward the sizes a compressed section lets through.
        {"empty chunks", {36, 36, 36}, 36, false},
        {"one chunk stored in 0 bytes", {36, 100, 100}, 200, false},
        {"chunks of one byte", {36, 37, 38}, 38, true},
        {"more bytes behind the container", {36, 100, 200}, 1000, true},
        {"first offset not behind the table", {40, 100, 200}, 200, false},
        {"first offset inside the table", {20, 100, 200}, 200, false},
        {"decreasing", {36, 120, 110}, 200, false},
        {"chunk longer than W", {36, 137, 200}, 200, false},
        {"last past the source", {36, 100, 200}, 199, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidContainerOffsetTable(c.offsets, 2, 100, c.available), c.valid) << c.what;
    }
    const uint64_t empty[] = {20};
    EXPECT_TRUE(IsValidContainerOffsetTable(empty, 0, 65536, 20));
    EXPECT_FALSE(IsValidContainerOffsetTable(empty, 0, 65536, 19));
}

TEST(ContainerFormat, ChunksTooShortToInflateToTheWindowAreRefused) {
    // Deflate gives at most 1,032 bytes a stored byte: 65,536 bytes need 64 stored bytes.
    struct Case {
        uint32_t window;
        uint64_t length;
        bool valid;
    } cases[] = {
        {65536, 1, false}, {65536, 63, false}, {65536, 64, true},   {65536, 65536, true},
        {1032, 1, true},   {1033, 1, false},   {1033, 2, true},     {4096, 3, false},
        {4096, 4, true},   {1, 1, true},
    };
    for (const Case& c : cases) {
        const uint64_t offsets[] = {28, 28 + c.length};
        EXPECT_EQ(IsValidContainerOffsetTable(offsets, 1, c.window, 1 << 20), c.valid)
            << "W " << c.window << " stored " << c.length;
    }
}

TEST(ContainerFormat, DecodeKindFollowsLengthAndCipher) {
    EXPECT_EQ(ContainerDecodeKindFor(100, 100, false), kContainerDecodeRaw);
    EXPECT_EQ(ContainerDecodeKindFor(99, 100, false), kContainerDecodeInflate);
    EXPECT_EQ(ContainerDecodeKindFor(100, 100, true), kContainerDecodeDecipher);
    EXPECT_EQ(ContainerDecodeKindFor(0, 100, true), kContainerDecodeDecipherInflate);
}

using ContainerChunkCodec = WithTestKey;

TEST_F(ContainerChunkCodec, RoundTripsCompressibleAndIncompressibleChunks) {
    const uint32_t window = 65536;
    const Bytes zeros(window, 0);
    const Bytes noise = RandomBytes(window, 11);
    for (bool encipher : {false, true})
        for (const Bytes* input : {&zeros, &noise}) {
            Bytes stored(window);
            const uint32_t length = EncodeContainerChunk(stored.data(), input->data(), window, true, encipher);
            if (input == &noise) {
                EXPECT_EQ(length, window) << "an incompressible chunk is stored raw";
            } else {
                EXPECT_LT(length, 1000u);
            }
            Bytes out(window, 0xEE);
            const ContainerDecodeKind kind = ContainerDecodeKindFor(length, window, encipher);
            EXPECT_TRUE(DecodeContainerChunk(kind, stored.data(), length, out.data(), window));
            EXPECT_EQ(out, *input);
        }
}

TEST_F(ContainerChunkCodec, ReadsChunksStoredByHand) {
    const uint32_t window = 4096;
    Bytes text(3000);
    for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t("archive "[i % 8]);
    Bytes expected(window, 0);
    std::copy(text.begin(), text.end(), expected.begin());
    for (bool encipher : {false, true}) {
        Bytes stored = HandStoredChunk(text.data(), text.size(), window, encipher);
        ASSERT_LT(stored.size(), window);
        Bytes out(window);
        const ContainerDecodeKind kind = ContainerDecodeKindFor(stored.size(), window, encipher);
        EXPECT_TRUE(DecodeContainerChunk(kind, stored.data(), uint32_t(stored.size()), out.data(), window));
        EXPECT_EQ(out, expected);
    }
}

TEST_F(ContainerChunkCodec, RefusesChunksThatDoNotGiveExactlyW) {
    const uint32_t window = 1000;
    Bytes zeros(window, 0);
    Bytes stored(window);
    const uint32_t length = EncodeContainerChunk(stored.data(), zeros.data(), window, true, false);
    Bytes out(window + 1);
    Bytes copy = stored;
    EXPECT_FALSE(DecodeContainerChunk(kContainerDecodeInflate, copy.data(), length, out.data(), window - 1));
    copy = stored;
    EXPECT_FALSE(DecodeContainerChunk(kContainerDecodeInflate, copy.data(), length, out.data(), window + 1));
    copy = stored;
    EXPECT_FALSE(DecodeContainerChunk(kContainerDecodeInflate, copy.data(), length - 1, out.data(), window));
    EXPECT_FALSE(DecodeContainerChunk(kContainerDecodeInflate, copy.data(), 0, out.data(), window));
    EXPECT_FALSE(DecodeContainerChunk(kContainerDecodeRaw, copy.data(), window - 1, out.data(), window));
}

TEST(ContainerChunkCodecNoKey, EncipheredChunksAreUnreadableWithoutAKey) {
    Blowfish::ClearKey();
    Bytes data(64, 7), stored(64), out(64);
    EXPECT_EQ(EncodeContainerChunk(stored.data(), data.data(), 64, false, true), 0u);
    EXPECT_FALSE(DecodeContainerChunk(kContainerDecodeDecipher, data.data(), 64, out.data(), 64));
    EXPECT_FALSE(DecodeContainerChunk(kContainerDecodeDecipherInflate, data.data(), 5, out.data(), 64))
        << "a chunk under one block still needs the key";
    EXPECT_EQ(data, Bytes(64, 7)) << "nothing deciphered";
}
