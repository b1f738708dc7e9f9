// The four vertex delta streams: their element rules, round trips through the test
// encoder, and streams outside the format.
#include <gtest/gtest.h>

#include <cmath>

#include "core/KeyDataBuffer.h"
#include "core/VertexDeltaStreams.h"
#include "anim/support/KeyEncoder.h"

namespace {

using keyenc::BitWriter;
using keyenc::Element;

// Header: W_R, one 3-bit width-field size per component (all set to widthBits), W_N, min, max.
BitWriter Header(uint32_t rangeBits, uint32_t components, uint32_t widthBits, uint32_t runBits, float min, float max) {
    BitWriter w;
    w.WriteBits(rangeBits, 4);
    for (uint32_t i = 0; i < components; ++i) w.WriteBits(widthBits, 3);
    w.WriteBits(runBits, 4).WriteFloat(min).WriteFloat(max);
    return w;
}

struct Bits {
    explicit Bits(const BitWriter& w) : bytes(w.Bytes()) { buffer.Attach(bytes.data(), uint32_t(bytes.size())); }
    std::vector<uint8_t> bytes;
    KeyDataBuffer buffer;
};

void ExpectElements(const std::vector<float>& got, const std::vector<Element>& want, float tolerance, const char* what) {
    for (size_t i = 0; i < want.size(); ++i)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[i * 3 + c], want[i][c], tolerance) << what << " element " << i;
}

// Two equal bases in a row: codes for the first only; W_R 0 with the range flag set takes
// the range maximum as the block's range.
TEST(VertexDeltaStreams, PositionOffsetsSkipRepeatedBases) {
    BitWriter w = Header(0, 3, 2, 4, 0.0f, 1.0f);
    w.WriteBits(1, 1).WriteBits(2, 2).WriteBits(2, 2).WriteBits(2, 2).WriteBits(3, 4);
    w.WriteBits(3, 2).WriteBits(0, 2).WriteBits(3, 2); // element 0: (+1, -1, +1)
    w.WriteBits(0, 2).WriteBits(0, 2).WriteBits(0, 2); // element 2: (-1, -1, -1)
    Bits bits(w);
    const float base[9] = {1, 1, 1, 1, 1, 1, 2, 2, 2};
    std::vector<float> out(9, 99.0f);
    ASSERT_TRUE(DecodeVertexPositionOffsets(out.data(), base, 3, 12, 12, bits.buffer));
    EXPECT_EQ(out, (std::vector<float>{2, 0, 2, 2, 0, 2, 1, 1, 1}));
    EXPECT_EQ(bits.buffer.GetPosition(), w.Position());
}

TEST(VertexDeltaStreams, NormalOffsetsNormaliseUnlessZero) {
    BitWriter w = Header(0, 3, 1, 4, 0.0f, 1.0f);
    w.WriteBits(0, 1).WriteFloat(0.0f).WriteBits(0, 1).WriteBits(0, 1).WriteBits(0, 1).WriteBits(2, 4);
    Bits bits(w);
    const float base[6] = {0, 0, 0, 0, 0, 2};
    std::vector<float> out(6, 99.0f);
    ASSERT_TRUE(DecodeVertexNormalOffsets(out.data(), base, 2, 12, 12, bits.buffer));
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 0, 0, 1}));
}

// Each stream gives back what the encoder was given, within a 16-bit step of the block's
// range; outputs with a stride of 16 bytes keep the fourth float.
TEST(VertexDeltaStreams, EncoderRoundTrips) {
    const std::vector<Element> positions = {{0.5f, -1.0f, 2.0f}, {0.5f, -1.0f, 2.0f}, {3.0f, 0.25f, -2.0f}, {0, 0, 0}};
    const std::vector<Element> moved = {{0.6f, -1.0f, 2.5f}, {0.6f, -1.0f, 2.5f}, {2.0f, 0.0f, -2.0f}, {0, 0.1f, 0}};
    const float s = std::sqrt(0.5f);
    const std::vector<Element> normals = {{0, 0, 1}, {s, 0, s}, {0, s, s}, {-s, 0, -s}};
    const std::vector<Element> turned = {{0, s, s}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    const float tolerance = 1e-3f;

    auto strided = [](std::vector<float>& padded) {
        std::vector<float> out;
        for (size_t i = 0; i < padded.size(); i += 4) {
            EXPECT_EQ(padded[i + 3], 7.0f);
            out.insert(out.end(), padded.begin() + long(i), padded.begin() + long(i + 3));
        }
        return out;
    };
    {
        const BitWriter w = keyenc::EncodeVertexPositionChain(positions);
        Bits bits(w);
        std::vector<float> out(16, 7.0f);
        ASSERT_TRUE(DecodeVertexPositionChain(out.data(), 4, 16, bits.buffer));
        ExpectElements(strided(out), positions, tolerance, "position chain");
        EXPECT_EQ(bits.buffer.GetPosition(), w.Position());
    }
    {
        const BitWriter w = keyenc::EncodeVertexNormalChain(normals);
        Bits bits(w);
        std::vector<float> out(12);
        ASSERT_TRUE(DecodeVertexNormalChain(out.data(), 4, 12, bits.buffer));
        ExpectElements(out, normals, tolerance, "normal chain");
    }
    {
        std::vector<float> base;
        for (const Element& e : positions) base.insert(base.end(), e.begin(), e.end());
        Bits bits(keyenc::EncodeVertexOffsets(moved, positions, false));
        std::vector<float> out(12);
        ASSERT_TRUE(DecodeVertexPositionOffsets(out.data(), base.data(), 4, 12, 12, bits.buffer));
        ExpectElements(out, moved, tolerance, "position offsets");
    }
    {
        std::vector<float> base;
        for (const Element& e : normals) base.insert(base.end(), e.begin(), e.end());
        Bits bits(keyenc::EncodeVertexOffsets(turned, normals, true));
        std::vector<float> out(12);
        ASSERT_TRUE(DecodeVertexNormalOffsets(out.data(), base.data(), 4, 12, 12, bits.buffer));
        ExpectElements(out, turned, tolerance, "normal offsets");
    }
}

// A run past the element count, bits that end early and a width above 31 are refused,
// and nothing is written beyond the count.
TEST(VertexDeltaStreams, RefusesStreamsOutsideTheFormat) {
    // Each case for the three-component streams and for the two-angle normal chain.
    auto make = [](int which, uint32_t components) {
        BitWriter w = Header(0, components, which == 2 ? 7 : 5, 4, 0.0f, 1.0f);
        auto block = [&](uint32_t width, uint32_t run) {
            w.WriteBits(0, 1).WriteFloat(1.0f);
            for (uint32_t i = 0; i < components; ++i) w.WriteBits(width, which == 2 ? 7 : 5);
            w.WriteBits(run, 4);
        };
        switch (which) {
        case 0: block(0, 3); w.WriteBits32(0); break;          // a run of 3 for 2 elements
        case 1: block(31, 2); break;                           // codes missing
        case 2: block(40, 2); w.WriteBits32(0).WriteBits32(0); break; // 40-bit codes
        default: for (int i = 0; i < 8; ++i) block(0, 0); break;    // empty runs until the end
        }
        return w;
    };
    const char* names[] = {"overshoot", "early", "wide", "empty runs"};
    const float base[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int which = 0; which < 4; ++which) {
        for (int kind = 0; kind < 4; ++kind) {
            Bits bits(make(which, kind == 3 ? 2 : 3));
            std::vector<float> out(9, 42.0f);
            bool ok = true;
            switch (kind) {
            case 0: ok = DecodeVertexPositionChain(out.data(), 2, 12, bits.buffer); break;
            case 1: ok = DecodeVertexPositionOffsets(out.data(), base, 2, 12, 12, bits.buffer); break;
            case 2: ok = DecodeVertexNormalOffsets(out.data(), base, 2, 12, 12, bits.buffer); break;
            default: ok = DecodeVertexNormalChain(out.data(), 2, 12, bits.buffer); break;
            }
            EXPECT_FALSE(ok) << names[which] << " kind " << kind;
            for (int i = 6; i < 9; ++i) EXPECT_EQ(out[i], 42.0f) << names[which] << " kind " << kind;
        }
    }
}

} // namespace
