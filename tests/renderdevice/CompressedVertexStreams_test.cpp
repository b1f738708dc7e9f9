#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/KeyDataBuffer.h"
#include "renderdevice/CompressedVertexStreams.h"
#include "support/BitWriter.h"

namespace {

using testbits::BitWriter;

// The two-channel header of these fixtures: 3-bit quantised ranges over [0.5, 2], 3-bit
// width fields, 4-bit runs.
CompressedChannelHeader CompressedHeader(float first0, float first1) {
    CompressedChannelHeader h;
    h.mRangeBits = 3;
    h.mFirstWidthBits = 3;
    h.mSecondWidthBits = 3;
    h.mRunBits = 4;
    h.mRangeMin = 0.5f;
    h.mRangeMax = 2.0f;
    h.mFirst[0] = first0;
    h.mFirst[1] = first1;
    return h;
}

// A group with a raw float range.
void CompressedGroup(BitWriter& w, float range, uint32_t widthA, uint32_t widthB, uint32_t run) {
    w.WriteBits(0, 1).WriteFloat(range).WriteBits(widthA, 3).WriteBits(widthB, 3).WriteBits(run, 4);
}

struct CompressedOut {
    explicit CompressedOut(uint32_t count, uint32_t floats = 3) : floats(floats), data(count * (floats + 1), -7.0f) {}
    float* Data() { return data.data(); }
    uint32_t Stride() const { return (floats + 1) * 4; }
    float At(uint32_t v, uint32_t c) const { return data[v * (floats + 1) + c]; }
    uint32_t floats;
    std::vector<float> data;
};

bool CompressedDecode(CompressedChannels kind, const CompressedChannelHeader& h, const BitWriter& w, uint32_t count,
                      const float* refs, CompressedOut& out) {
    KeyDataBuffer bits;
    bits.Attach(w.Bytes().data(), uint32_t(w.Bytes().size()));
    return DecodeCompressedChannels(kind, h, bits, count, refs, out.Data(), out.Stride());
}

TEST(CompressedVertexStreams, OneVertexComesFromTheHeaderAlone) {
    for (CompressedChannels kind : {CompressedChannels::eNormals, CompressedChannels::eBlendWeights, CompressedChannels::eUVs}) {
        SCOPED_TRACE(int(kind));
        CompressedOut out(1, kind == CompressedChannels::eUVs ? 2 : 3);
        ASSERT_TRUE(CompressedDecode(kind, CompressedHeader(0.0f, float(M_PI / 2)), BitWriter(), 1, nullptr, out));
        if (kind == CompressedChannels::eNormals) {
            EXPECT_NEAR(out.At(0, 0), 1.0f, 1e-6f);
            EXPECT_NEAR(out.At(0, 1), 0.0f, 1e-6f);
            EXPECT_NEAR(out.At(0, 2), 0.0f, 1e-6f);
        } else {
            EXPECT_EQ(out.At(0, 0), 0.0f);
            EXPECT_EQ(out.At(0, 1), float(M_PI / 2));
            if (kind == CompressedChannels::eBlendWeights) {
                EXPECT_EQ(out.At(0, 2), 1.0f - float(M_PI / 2));
            }
        }
        EXPECT_EQ(out.At(0, out.floats), -7.0f); // nothing past the vertex's values
    }
}

TEST(CompressedVertexStreams, TwoChannelGroupsDecodeHandComputedValues) {
    // UVs: no mode bit. A width of 0 gives delta 0; a raw float range; then a quantised range
    // whose code is the mask gives exactly the range maximum.
    {
        BitWriter w;
        CompressedGroup(w, 0.5f, 0, 2, 1);
        w.WriteBits(3, 2); // v: +0.5
        w.WriteBits(1, 1).WriteBits(7, 3).WriteBits(1, 3).WriteBits(1, 3).WriteBits(1, 4);
        w.WriteBits(1, 1).WriteBits(0, 1); // u: +2, v: -2
        CompressedOut out(3, 2);
        ASSERT_TRUE(CompressedDecode(CompressedChannels::eUVs, CompressedHeader(0.25f, 0.75f), w, 3, nullptr, out));
        const float expected[3][2] = {{0.25f, 0.75f}, {0.25f, 1.25f}, {2.25f, -0.75f}};
        for (int v = 0; v < 3; ++v)
            for (int c = 0; c < 2; ++c) EXPECT_FLOAT_EQ(out.At(v, c), expected[v][c]) << v << " " << c;
    }
    // Blend weights: mode 0 adds deltas and sets w2 = 1 - w0 - w1; mode 1 repeats all three.
    {
        BitWriter w;
        CompressedGroup(w, 0.25f, 1, 1, 2);
        w.WriteBits(0, 1).WriteBits(1, 1).WriteBits(0, 1); // +0.25, -0.25
        w.WriteBits(1, 1);                                 // repeat, no fields
        CompressedOut out(3);
        ASSERT_TRUE(CompressedDecode(CompressedChannels::eBlendWeights, CompressedHeader(0.5f, 0.5f), w, 3, nullptr, out));
        const float expected[3][3] = {{0.5f, 0.5f, 0.0f}, {0.75f, 0.25f, 0.0f}, {0.75f, 0.25f, 0.0f}};
        for (int v = 0; v < 3; ++v)
            for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(out.At(v, c), expected[v][c]) << v << " " << c;
    }
    // Normals: mode 0 starts from the vertex's reference direction, mode 1 from the previous.
    {
        BitWriter w;
        CompressedGroup(w, 0.25f, 1, 1, 2);
        w.WriteBits(0, 1).WriteBits(1, 1).WriteBits(1, 1); // reference + (0.25, 0.25)
        w.WriteBits(1, 1).WriteBits(0, 1).WriteBits(1, 1); // previous + (-0.25, 0.25)
        const float refs[6] = {9.0f, 9.0f, 0.5f, 1.0f, 3.0f, 3.0f};
        CompressedOut out(3);
        ASSERT_TRUE(CompressedDecode(CompressedChannels::eNormals, CompressedHeader(0.0f, 0.0f), w, 3, refs, out));
        const float angles[3][2] = {{0.0f, 0.0f}, {0.75f, 1.25f}, {0.5f, 1.5f}};
        for (int v = 0; v < 3; ++v) {
            const float a = angles[v][0], i = angles[v][1];
            EXPECT_NEAR(out.At(v, 0), std::cos(a) * std::sin(i), 1e-6f) << v;
            EXPECT_NEAR(out.At(v, 1), std::sin(a) * std::sin(i), 1e-6f) << v;
            EXPECT_NEAR(out.At(v, 2), std::cos(i), 1e-6f) << v;
        }
    }
}

TEST(CompressedVertexStreams, PositionGroupsRepeatOrAddDeltas) {
    BitWriter w;
    w.WriteBits(4, 4).WriteBits(1, 3).WriteBits(1, 3).WriteBits(1, 3).WriteBits(4, 4).WriteFloat(0.0f).WriteFloat(1.0f);
    w.WriteBits(0, 1).WriteFloat(1.0f).WriteBits(1, 1).WriteBits(1, 1).WriteBits(1, 1).WriteBits(2, 4);
    w.WriteBits(1, 1).WriteBits(1, 1); // two repeats of the start: (0, 0, 0)
    w.WriteBits(0, 1).WriteFloat(1.0f).WriteBits(1, 1).WriteBits(1, 1).WriteBits(1, 1).WriteBits(2, 4);
    w.WriteBits(0, 1).WriteBits(1, 1).WriteBits(0, 1).WriteBits(1, 1); // (+1, -1, +1)
    w.WriteBits(1, 1);
    KeyDataBuffer bits;
    bits.Attach(w.Bytes().data(), uint32_t(w.Bytes().size()));
    CompressedOut out(4);
    ASSERT_TRUE(DecodeCompressedPositions(bits, 4, out.Data(), out.Stride()));
    const float expected[4][3] = {{0, 0, 0}, {0, 0, 0}, {1, -1, 1}, {1, -1, 1}};
    for (int v = 0; v < 4; ++v)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(out.At(v, c), expected[v][c]) << v << " " << c;
}

TEST(CompressedVertexStreams, IndexGroupsRebuildTheIndices) {
    BitWriter w;
    w.WriteBits(3, 4).WriteBits(2, 7).WriteBits(0, 1).WriteBits(5, 3).WriteBits(1, 1).WriteBits(2, 3);
    w.WriteBits(0, 4).WriteBits(1, 7).WriteBits(1, 1); // width 0: +0
    KeyDataBuffer bits;
    bits.Attach(w.Bytes().data(), uint32_t(w.Bytes().size()));
    uint16_t out[5] = {9, 9, 9, 9, 9};
    ASSERT_TRUE(DecodeCompressedIndices(10, bits, 4, out));
    EXPECT_EQ(std::vector<uint16_t>(out, out + 5), (std::vector<uint16_t>{10, 15, 13, 13, 9}));

    KeyDataBuffer none; // a count of 1 reads no group
    uint16_t one[2] = {9, 9};
    ASSERT_TRUE(DecodeCompressedIndices(7, none, 1, one));
    EXPECT_EQ(one[0], 7);
    EXPECT_EQ(one[1], 9);
}

TEST(CompressedVertexStreams, DamagedBitsStopAtTheCountAndTheData) {
    // Each fixture decodes its first vertices, then fails; the rest of the count is zero.
    struct Row {
        const char* what;
        BitWriter bits;
        uint32_t decoded; // vertices after vertex 0 that hold values
    };
    std::vector<Row> rows;
    {
        BitWriter w; // 47 bits: the data (48 bits) ends inside the run's second vertex
        CompressedGroup(w, 0.5f, 2, 2, 3);
        w.WriteBits(3, 2).WriteBits(3, 2);
        rows.push_back({"bits that end early", w, 1});
    }
    {
        BitWriter w; // a run of 9 for 3 vertices left
        CompressedGroup(w, 0.5f, 1, 1, 9);
        for (int i = 0; i < 40; ++i) w.WriteBits(1, 1);
        rows.push_back({"a run past the count", w, 0});
    }
    {
        BitWriter w; // runs of 0 until the data ends
        for (int i = 0; i < 20; ++i) CompressedGroup(w, 0.5f, 1, 1, 0);
        rows.push_back({"runs of length 0", w, 0});
    }
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        CompressedOut out(4, 2);
        EXPECT_FALSE(CompressedDecode(CompressedChannels::eUVs, CompressedHeader(1.0f, 1.0f), row.bits, 4, nullptr, out));
        EXPECT_EQ(out.At(0, 0), 1.0f);
        for (uint32_t v = 1; v < 4; ++v) {
            if (v <= row.decoded) {
                EXPECT_EQ(out.At(v, 0), 1.5f) << v;
            } else {
                EXPECT_EQ(out.At(v, 0), 0.0f) << v;
                EXPECT_EQ(out.At(v, 1), 0.0f) << v;
            }
            EXPECT_EQ(out.At(v, 2), -7.0f) << v; // nothing past the values
        }
    }
    // The same for positions and indices: bits that end early, runs past the count.
    BitWriter positions;
    positions.WriteBits(4, 4).WriteBits(1, 3).WriteBits(1, 3).WriteBits(1, 3).WriteBits(4, 4).WriteFloat(0).WriteFloat(1);
    positions.WriteBits(0, 1).WriteFloat(1.0f).WriteBits(1, 1).WriteBits(1, 1).WriteBits(1, 1).WriteBits(9, 4);
    KeyDataBuffer bits;
    bits.Attach(positions.Bytes().data(), uint32_t(positions.Bytes().size()));
    CompressedOut out(3);
    EXPECT_FALSE(DecodeCompressedPositions(bits, 3, out.Data(), out.Stride()));
    for (uint32_t v = 0; v < 3; ++v) EXPECT_EQ(out.At(v, 0), 0.0f);
    BitWriter indices;
    indices.WriteBits(1, 4).WriteBits(5, 7).WriteBits(1, 2).WriteBits(1, 2);
    KeyDataBuffer indexBits;
    indexBits.Attach(indices.Bytes().data(), uint32_t(indices.Bytes().size()));
    uint16_t idx[4] = {9, 9, 9, 9};
    EXPECT_FALSE(DecodeCompressedIndices(3, indexBits, 3, idx));
    EXPECT_EQ(std::vector<uint16_t>(idx, idx + 4), (std::vector<uint16_t>{3, 0, 0, 9}));
}

} // namespace
