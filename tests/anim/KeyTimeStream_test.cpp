// Key-time streams: the stored byte count, the block rules, seeking and refused streams.
#include <gtest/gtest.h>

#include "anim/KeyTimeStream.h"
#include "anim/support/HandWrittenKeys.h"
#include "anim/support/KeyDataFixture.h"
#include "anim/support/KeyEncoder.h"

namespace {

using keyenc::BitWriter;

constexpr float kFrame = 1.0f / 30.0f;

// A stream header: W_D, W_K (1..8), W_R, range index.
BitWriter Header(uint32_t widthBits, uint32_t countBits, uint32_t rangeBits, uint32_t table) {
    BitWriter w;
    w.WriteBits(widthBits, 3).WriteBits(countBits - 1, 3).WriteBits(rangeBits, 4).WriteBits(table, 3);
    return w;
}

// Loads stored key-time bytes; checks keyCount keys.
struct LoadedTimes {
    explicit LoadedTimes(const std::vector<uint8_t>& stored) : fx(stored) { loaded = times.Load(fx.context); }
    std::vector<float> All(uint32_t n) {
        std::vector<float> out(n);
        times.DecodeAll(out.data(), n);
        return out;
    }
    KeyDataFixture fx;
    KeyTimeStream times;
    bool loaded = false;
};

TEST(KeyTimeStream, LongByteCountAndDecodeAllAddsAMicrosecond) {
    std::vector<float> want;
    for (int i = 0; i < 60; ++i) want.push_back(0.25f * float(i));
    const std::vector<uint8_t> stored = keyenc::EncodeKeyTimes(want);
    ASSERT_EQ(stored[0], 255); // more than 254 bytes: the count follows as 16 bits
    LoadedTimes t(stored);
    ASSERT_TRUE(t.loaded);
    EXPECT_EQ(t.fx.stream.GetBytesLeft(), 0u);
    EXPECT_TRUE(t.times.Check(60));
    EXPECT_EQ(t.times.GetCurrentTime(), 0.0f); // on key 0 after the load
    const std::vector<float> got = t.All(60);
    for (int i = 0; i < 60; ++i) EXPECT_FLOAT_EQ(got[i], want[i] + 0.000001f) << i;
    EXPECT_EQ(got[0], 0.000001f);
}

// A stream written out by hand: a signed empty block, an unsigned block with a float
// range, and a signed empty block that keeps the last step.
TEST(KeyTimeStream, AHandWrittenStreamDecodesItsBlocks) {
    LoadedTimes t(handkeys::kSixKeyTimes);
    ASSERT_TRUE(t.loaded);
    EXPECT_EQ(t.fx.stream.GetBytesLeft(), 0u);
    EXPECT_TRUE(t.times.Check(6));
    const std::vector<float> got = t.All(6);
    for (size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(got[i], handkeys::kSixKeyTimesDecoded[i] + 0.000001f) << i;
    struct Case {
        float time;
        int32_t index;
        float start, end;
    } cases[] = {
        {1.0f, 1, 0.5f, 1.5f}, {5.0f, 4, 4.5f, 6.0f}, {0.25f, 0, 0.0f, 0.5f}, {2.0f, 2, 1.5f, 3.0f}, {9.0f, 5, 6.0f, 6.0f},
    };
    for (const Case& c : cases) {
        const KeyTimeStream::Segment s = t.times.Seek(c.time, 6);
        EXPECT_EQ(s.mIndex, c.index) << c.time;
        EXPECT_EQ(s.mStart, c.start) << c.time;
        EXPECT_EQ(s.mEnd, c.end) << c.time;
    }
}

// Hand-built blocks: D = 0 keeps the step (signed) or a zero step (unsigned); K = 0 covers
// 256 keys; W_R = 0 takes the range table's value.
TEST(KeyTimeStream, BlockRules) {
    {
        BitWriter w = Header(1, 3, 0, 0);
        w.WriteBits(0, 1).WriteBits(0, 1).WriteBits(3, 3); // unsigned, D 0, 3 keys
        LoadedTimes t(keyenc::WithByteCount(w.Bytes()));
        ASSERT_TRUE(t.loaded);
        EXPECT_EQ(t.All(3), (std::vector<float>{-kFrame + 0.000001f, -kFrame + 0.000001f, -kFrame + 0.000001f}));
    }
    {
        BitWriter w = Header(1, 3, 0, 0);
        w.WriteBits(1, 1).WriteBits(0, 1).WriteBits(3, 3); // signed, D 0: the reset step
        LoadedTimes t(keyenc::WithByteCount(w.Bytes()));
        const std::vector<float> got = t.All(3);
        EXPECT_NEAR(got[0], 0.0f, 2e-6f);
        EXPECT_NEAR(got[1], kFrame, 2e-6f);
        EXPECT_NEAR(got[2], 2 * kFrame, 2e-6f);
    }
    {
        BitWriter w = Header(1, 8, 0, 5);
        w.WriteBits(1, 1).WriteBits(0, 1).WriteBits(0, 8);                   // 256 keys, one frame apart
        w.WriteBits(0, 1).WriteBits(1, 1).WriteBits(1, 8).WriteBits(1, 1); // D 1, range table[5] = 1
        LoadedTimes t(keyenc::WithByteCount(w.Bytes()));
        ASSERT_TRUE(t.times.Check(257));
        EXPECT_FALSE(t.times.Check(258)); // no bits for a third block
        const std::vector<float> got = t.All(257);
        EXPECT_NEAR(got[255], 255 * kFrame, 1e-4f);
        EXPECT_NEAR(got[256], got[255] + 1.0f, 1e-4f);
    }
    const float table[7] = {0.1f, 1.0f / 6.0f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f, 1.0f, 2.0f};
    for (uint32_t i = 0; i < 7; ++i) {
        BitWriter w = Header(1, 1, 0, i);
        w.WriteBits(0, 1).WriteBits(1, 1).WriteBits(1, 1).WriteBits(1, 1);
        LoadedTimes t(keyenc::WithByteCount(w.Bytes()));
        EXPECT_EQ(t.times.GetCurrentTime(), -kFrame + table[i]) << "range index " << i;
    }
}

TEST(KeyTimeStream, SeekMovesForwardAndRestartsBackward) {
    LoadedTimes t(keyenc::EncodeKeyTimes({0.0f, 1.0f, 2.0f, 3.0f}));
    ASSERT_TRUE(t.loaded);
    struct Case {
        float time;
        int32_t index;
        float start, end;
        int32_t keyIndexAfter;
    } cases[] = {
        {2.5f, 2, 2.0f, 3.0f, 3},  // forward
        {0.5f, 0, 0.0f, 1.0f, 1},  // before the previous key: restarted
        {1.0f, 0, 0.0f, 1.0f, 1},  // a key's own time ends the segment before it
        {1.5f, 1, 1.0f, 2.0f, 2},
        {-1.0f, 0, 0.0f, 0.0f, 0}, // before key 0: index 0
        {10.0f, 3, 3.0f, 3.0f, 4}, // past the last key
        {3.0f, 3, 3.0f, 3.0f, 4},
    };
    for (const Case& c : cases) {
        const KeyTimeStream::Segment s = t.times.Seek(c.time, 4);
        EXPECT_EQ(s.mIndex, c.index) << c.time;
        EXPECT_EQ(s.mStart, c.start) << c.time;
        EXPECT_EQ(s.mEnd, c.end) << c.time;
        EXPECT_EQ(t.times.GetKeyIndex(), c.keyIndexAfter) << c.time;
    }
}

// Streams outside the format load or check false; nothing reads past the bytes.
TEST(KeyTimeStream, RefusesStreamsOutsideTheFormat) {
    {
        BitWriter w = Header(7, 1, 0, 0);
        w.WriteBits(0, 1).WriteBits(40, 7).WriteBits(1, 1); // a 40-bit step code
        w.WriteBits(0, 32).WriteBits(0, 32);
        LoadedTimes t(keyenc::WithByteCount(w.Bytes()));
        ASSERT_TRUE(t.loaded);
        EXPECT_FALSE(t.times.Check(1));
    }
    {
        BitWriter w = Header(1, 8, 0, 5);
        w.WriteBits(0, 1).WriteBits(1, 1).WriteBits(1, 8).WriteBits(1, 1); // 24 bits: 3 whole bytes
        LoadedTimes t(keyenc::WithByteCount(w.Bytes()));
        EXPECT_TRUE(t.times.Check(1));
        EXPECT_FALSE(t.times.Check(2)); // the bits end before the second key
        EXPECT_TRUE(t.times.Check(0));
        EXPECT_EQ(t.times.GetCurrentTime(), -kFrame + 1.0f); // left on key 0
    }
    std::vector<uint8_t> cut = keyenc::EncodeKeyTimes({0.0f, 1.0f});
    cut.pop_back();
    EXPECT_FALSE(LoadedTimes(cut).loaded); // fewer bytes than the count says
    KeyDataFixture small(keyenc::EncodeKeyTimes({0.0f, 1.0f}), 4);
    KeyTimeStream times;
    EXPECT_FALSE(times.Load(small.context)); // more than the key-data block holds
}

} // namespace
