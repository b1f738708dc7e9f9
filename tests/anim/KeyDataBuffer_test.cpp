// The key bit reader, the dequantisers (with the test encoder's quantisers) and the
// bounded key-data allocator.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "core/KeyDataBuffer.h"
#include "anim/KeyDataLoadContext.h"
#include "core/KeyQuantize.h"
#include "anim/support/KeyDataFixture.h"
#include "anim/support/KeyEncoder.h"

namespace {

// Words as little-endian bytes.
std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

TEST(KeyDataBuffer, FieldsJoinWordsLowBitsFirst) {
    const std::vector<uint8_t> data = Bytes({0xC0000000u, 0x00000005u});
    KeyDataBuffer bits;
    bits.Attach(data.data(), uint32_t(data.size()));
    EXPECT_EQ(bits.GetSize(), 64u);
    bits.SetPosition(30);
    // Bits 30-31 of word 0 (both 1) are the low bits, bits 0-2 of word 1 (101) the high.
    EXPECT_EQ(bits.ReadBits(5), 0x3u | (0x5u << 2));
    EXPECT_EQ(bits.GetPosition(), 35u);

    bits.SetPosition(32);
    EXPECT_EQ(bits.ReadBits(0), 0u);
    EXPECT_EQ(bits.GetPosition(), 32u);
    EXPECT_EQ(bits.ReadBits(32), 0x00000005u);
    bits.SetPosition(0);
    EXPECT_EQ(bits.ReadBits(32), 0xC0000000u);
    bits.SetPosition(31);
    EXPECT_TRUE(bits.ReadBit());
    EXPECT_FALSE(bits.Overrun());
}

TEST(KeyDataBuffer, ReadFloatAndFieldsLeavePositionAlone) {
    keyenc::BitWriter w;
    w.WriteBits(0x5, 3).WriteBits(0x1F, 5).WriteFloat(2.5f);
    KeyDataBuffer bits;
    bits.Attach(w.Bytes().data(), uint32_t(w.Bytes().size()));
    uint32_t out[3] = {9, 9, 9};
    const uint8_t widths[3] = {3, 0, 5};
    bits.SetPosition(4);
    EXPECT_EQ(bits.ReadFields(0, out, widths, 3), 8u);
    EXPECT_EQ(out[0], 5u);
    EXPECT_EQ(out[1], 0u);
    EXPECT_EQ(out[2], 0x1Fu);
    EXPECT_EQ(bits.GetPosition(), 4u);
    bits.SetPosition(8);
    EXPECT_EQ(bits.ReadFloat32(), 2.5f);
}

// Reads past the size, and widths the format cannot hold, answer 0 and mark the buffer.
TEST(KeyDataBuffer, RefusedReadsAnswerZeroAndMarkOverrun) {
    const uint8_t data[3] = {0xFF, 0xFF, 0xFF}; // 24 bits, not a whole word
    struct Case {
        uint32_t position, bits;
    } cases[] = {{20, 5}, {0, 25}, {24, 1}, {0, 33}, {8, 32}};
    for (const Case& c : cases) {
        KeyDataBuffer bits;
        bits.Attach(data, 3);
        bits.SetPosition(c.position);
        EXPECT_EQ(bits.ReadBits(c.bits), 0u) << c.position << "+" << c.bits;
        EXPECT_TRUE(bits.Overrun());
        EXPECT_EQ(bits.GetPosition(), c.position);
    }
    KeyDataBuffer bits;
    bits.Attach(data, 3);
    bits.SetPosition(16);
    EXPECT_EQ(bits.ReadBits(8), 0xFFu); // the last byte, fetched without reading past it
    EXPECT_FALSE(bits.Overrun());

    uint32_t out[2];
    const uint8_t wide[2] = {32, 1};
    EXPECT_EQ(bits.ReadFields(0, out, wide, 2), 1u);
    EXPECT_EQ(out[0], 0u);
    EXPECT_TRUE(bits.Overrun());
}

// An owned buffer's copy owns bytes of its own; an attached one's copy shares them.
TEST(KeyDataBuffer, CopiesNeverShareOwnedBytes) {
    KeyDataBuffer owned;
    ASSERT_TRUE(owned.AllocateBytes(8));
    EXPECT_TRUE(owned.IsOwned());
    EXPECT_EQ(owned.GetSize(), 64u);
    EXPECT_EQ(owned.ReadBits(32), 0u);
    {
        KeyDataBuffer copy(owned);
        EXPECT_TRUE(copy.IsOwned());
        EXPECT_NE(copy.GetData(), owned.GetData());
        KeyDataBuffer assigned;
        assigned = copy;
        EXPECT_NE(assigned.GetData(), copy.GetData());
    }
    const uint8_t data[4] = {1, 2, 3, 4};
    owned.Attach(data, 4); // frees the owned bytes first
    EXPECT_FALSE(owned.IsOwned());
    KeyDataBuffer shared(owned);
    EXPECT_EQ(shared.GetData(), data);
    shared.Free(); // not owned: nothing happens
    EXPECT_EQ(shared.GetData(), data);
}

TEST(KeyQuantize, DequantizersFollowTheirRules) {
    struct Case {
        float got, want;
    } cases[] = {
        {DequantizeUnit(15, 4, 0.3f), 0.3f},          // all ones: max exactly
        {DequantizeUnit(0, 4, 0.3f), 0.0f},
        {DequantizeUnit(5, 4, 0.3f), float(5.0 * 0.3f / 15.0)},
        {DequantizeUnit(0, 0, 0.7f), 0.7f},           // width 0: the code is all ones
        {DequantizeRange(0, 3, -2.0f, 5.0f), -2.0f},
        {DequantizeRange(7, 3, -2.0f, 5.0f), 5.0f},
        {DequantizeRange(1, 3, -2.0f, 5.0f), -1.0f},
        {DequantizeRange(0, 0, -2.0f, 5.0f), 5.0f},
        {DequantizeCentered(3, 0, 1.0f, true), 0.0f},
        {DequantizeCentered(0, 2, 1.0f, true), -1.0f},
        {DequantizeCentered(1, 2, 1.0f, true), float(-1.0 / 3.0)},
        {DequantizeCentered(2, 2, 1.0f, true), float(1.0 / 3.0)},
        {DequantizeCentered(3, 2, 1.0f, true), 1.0f},
        {DequantizeCentered(1, 2, 1.5f, false), 0.5f},
        {DequantizeCentered(0x7FFFFFFFu, 31, 2.0f, true), 2.0f},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;

    const uint32_t codes[3] = {0, 9, 1};
    const uint8_t widths[3] = {4, 0, 1};
    float out[3];
    DequantizeCentered3(codes, widths, 2.0f, out);
    EXPECT_EQ(out[0], -2.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 2.0f);
}

// The encoder's codes never decode below the value they stand for, and stay in the mask.
TEST(KeyQuantize, EncoderCodesNeverDecodeBelowTheirInput) {
    struct Case {
        float v, min, max;
        uint32_t bits;
    } cases[] = {{0.3f, 0.0f, 1.0f, 4}, {0.0f, 0.0f, 1.0f, 8}, {1.0f, 0.0f, 1.0f, 8}, {0.123456f, -1.0f, 1.0f, 12},
                 {-0.999f, -1.0f, 1.0f, 3}, {2.0f, 0.0f, 1.0f, 5}, {0.5f, 0.5f, 0.5f, 6}, {0.7f, 0.1f, 0.9f, 1}};
    for (const Case& c : cases) {
        const uint32_t code = keyenc::QuantizeRange(c.v, c.bits, c.min, c.max);
        EXPECT_LE(code, (1u << c.bits) - 1u);
        const float decoded = DequantizeRange(code, c.bits, c.min, c.max);
        if (c.v <= c.max) {
            EXPECT_GE(decoded, c.v) << c.v << " in " << c.bits << " bits";
        }
    }
    for (float v : {0.0f, 0.01f, 0.333f, 0.9999f}) EXPECT_GE(DequantizeUnit(keyenc::QuantizeUnit(v, 7, 1.0f), 7, 1.0f), v);
}

TEST(KeyDataLoadContext, AllocateStaysWithinTheStoredTotal) {
    KeyDataFixture fx({}, 40);
    KeyDataLoadContext& c = fx.context;
    EXPECT_EQ(c.Allocate(5), fx.block.get());
    EXPECT_EQ(c.mOffset, 8u); // rounded up to 4
    EXPECT_EQ(c.Allocate(0), fx.block.get() + 8);
    c.AlignTo32();
    EXPECT_EQ(c.mOffset, 32u);
    EXPECT_EQ(c.Allocate(9), nullptr); // 12 bytes would end past 40
    EXPECT_EQ(c.mOffset, 32u);
    EXPECT_EQ(c.Allocate(8), fx.block.get() + 32);
    c.AlignTo32();
    EXPECT_EQ(c.mOffset, 64u); // past the block: only refusals from here
    EXPECT_EQ(c.Allocate(0), nullptr);
    c.mOffset = 0xFFFFFFF0u;
    EXPECT_EQ(c.Allocate(0x20), nullptr); // no wrap-around
}

TEST(KeyDataLoadContext, ByteCountsAndBytes) {
    std::vector<uint8_t> stored = {3, 'a', 'b', 'c', 255, 0x04, 0x01};
    stored.resize(stored.size() + 0x104, 7);
    KeyDataFixture fx(stored, 0x200);
    uint32_t count = 0;
    ASSERT_TRUE(fx.context.ReadByteCount(count));
    EXPECT_EQ(count, 3u);
    const uint8_t* bytes = fx.context.ReadBytes(count);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes, "abc", 3), 0);
    ASSERT_TRUE(fx.context.ReadByteCount(count));
    EXPECT_EQ(count, 0x104u);
    ASSERT_NE(fx.context.ReadBytes(count), nullptr);
    EXPECT_FALSE(fx.context.ReadByteCount(count)); // the stream has ended
    EXPECT_EQ(fx.context.ReadBytes(4), nullptr);
}

} // namespace
