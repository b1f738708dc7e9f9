#include "renderdevice/CompressedVertexStreams.h"

#include <cmath>
#include <cstring>

#include "core/KeyDataBuffer.h"
#include "core/KeyQuantize.h"
#include "core/VertexDeltaStreams.h"

namespace {

void CompressedZeroVertices(float* out, uint32_t count, uint32_t stride, uint32_t floats) {
    for (uint32_t v = 0; v < count; ++v)
        std::memset(reinterpret_cast<uint8_t*>(out) + size_t(v) * stride, 0, floats * sizeof(float));
}

void CompressedPut(float* out, uint32_t index, uint32_t stride, const float* v, uint32_t floats) {
    std::memcpy(reinterpret_cast<uint8_t*>(out) + size_t(index) * stride, v, floats * sizeof(float));
}

void CompressedPolar(float a, float i, float v[3]) {
    v[0] = std::cos(a) * std::sin(i);
    v[1] = std::sin(a) * std::sin(i);
    v[2] = std::cos(i);
}

} // namespace

bool DecodeCompressedIndices(uint16_t first, KeyDataBuffer& bits, uint32_t count, uint16_t* out) {
    if (count == 0) return true;
    std::memset(out, 0, size_t(count) * sizeof(uint16_t));
    out[0] = first;
    bits.ClearOverrun();
    int32_t value = first;
    uint32_t done = 1;
    while (done < count) {
        const uint32_t width = bits.ReadBits(4);
        const uint32_t run = bits.ReadBits(7);
        if (bits.Overrun() || run > count - done) return false;
        for (uint32_t end = done + run; done < end; ++done) {
            const bool negative = bits.ReadBit();
            const int32_t magnitude = int32_t(bits.ReadBits(width));
            if (bits.Overrun()) return false;
            value += negative ? -magnitude : magnitude;
            out[done] = uint16_t(value);
        }
    }
    return true;
}

bool DecodeCompressedPositions(KeyDataBuffer& bits, uint32_t count, float* out, uint32_t stride) {
    CompressedZeroVertices(out, count, stride, 3);
    return DecodeVertexPositionChain(out, count, stride, bits);
}

bool DecodeCompressedChannels(CompressedChannels kind, const CompressedChannelHeader& h, KeyDataBuffer& bits,
                              uint32_t count, const float* references, float* out, uint32_t stride) {
    const uint32_t floats = kind == CompressedChannels::eUVs ? 2 : 3;
    CompressedZeroVertices(out, count, stride, floats);
    if (count == 0) return true;
    float values[2] = {h.mFirst[0], h.mFirst[1]}; // angles, w0 and w1, or u and v
    auto put = [&](uint32_t index) {
        float v[3] = {values[0], values[1], 0.0f};
        if (kind == CompressedChannels::eNormals) CompressedPolar(values[0], values[1], v);
        else if (kind == CompressedChannels::eBlendWeights) v[2] = 1.0f - values[0] - values[1];
        CompressedPut(out, index, stride, v, floats);
    };
    put(0);
    bits.ClearOverrun();
    if (count > 1 && h.mRangeBits > 31) return false; // no quantised range that wide
    uint32_t done = 1;
    while (done < count) {
        const float range = bits.ReadBit() ? DequantizeRange(bits.ReadBits(h.mRangeBits), h.mRangeBits, h.mRangeMin, h.mRangeMax)
                                           : bits.ReadFloat32();
        const uint32_t widths[2] = {bits.ReadBits(h.mFirstWidthBits), bits.ReadBits(h.mSecondWidthBits)};
        const uint32_t run = bits.ReadBits(h.mRunBits);
        if (bits.Overrun() || widths[0] > 31 || widths[1] > 31 || run > count - done) return false;
        for (uint32_t end = done + run; done < end; ++done) {
            const bool mode = kind != CompressedChannels::eUVs && bits.ReadBit();
            float delta[2] = {0.0f, 0.0f};
            if (!(kind == CompressedChannels::eBlendWeights && mode)) {
                for (int c = 0; c < 2; ++c) delta[c] = DequantizeCentered(bits.ReadBits(widths[c]), widths[c], range, true);
            }
            if (bits.Overrun()) return false;
            if (kind == CompressedChannels::eNormals && !mode) {
                values[0] = (references ? references[2 * done] : 0.0f) + delta[0];
                values[1] = (references ? references[2 * done + 1] : 0.0f) + delta[1];
            } else {
                values[0] += delta[0];
                values[1] += delta[1];
            }
            put(done);
        }
    }
    return true;
}
