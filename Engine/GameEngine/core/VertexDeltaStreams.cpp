#include "core/VertexDeltaStreams.h"

#include <cmath>
#include <cstring>

#include "core/KeyDataBuffer.h"
#include "core/KeyQuantize.h"

namespace {

enum class Kind { PositionChain, NormalChain, NormalOffsets, PositionOffsets };

struct Header {
    uint32_t rangeBits = 0;
    uint32_t widthBits[3] = {0, 0, 0};
    uint32_t runBits = 0;
    float min = 0.0f;
    float max = 0.0f;
};

// One block's header: its range and widths; false when the format is broken.
struct Block {
    float range = 0.0f;
    uint8_t widths[3] = {0, 0, 0};
    uint32_t run = 0;
};

Header ReadHeader(KeyDataBuffer& bits, uint32_t components) {
    Header h;
    h.rangeBits = bits.ReadBits(4);
    for (uint32_t i = 0; i < components; ++i) h.widthBits[i] = bits.ReadBits(3);
    h.runBits = bits.ReadBits(4);
    h.min = bits.ReadFloat32();
    h.max = bits.ReadFloat32();
    return h;
}

bool ReadBlock(KeyDataBuffer& bits, const Header& h, uint32_t components, Block& block) {
    block.range = bits.ReadBit() ? DequantizeRange(bits.ReadBits(h.rangeBits), h.rangeBits, h.min, h.max)
                                 : bits.ReadFloat32();
    for (uint32_t i = 0; i < components; ++i) {
        const uint32_t width = bits.ReadBits(h.widthBits[i]);
        if (width > 31u) return false;
        block.widths[i] = uint8_t(width);
    }
    block.run = bits.ReadBits(h.runBits);
    return !bits.Overrun();
}

uint32_t ReadCodes(KeyDataBuffer& bits, const Block& block, uint32_t components, uint32_t codes[3]) {
    const uint32_t end = bits.ReadFields(bits.GetPosition(), codes, block.widths, components);
    bits.SetPosition(end);
    return end;
}

void Put(float* out, uint32_t index, uint32_t stride, const float v[3]) {
    std::memcpy(reinterpret_cast<uint8_t*>(out) + size_t(index) * stride, v, 3 * sizeof(float));
}

void Get(const float* base, uint32_t index, uint32_t stride, float v[3]) {
    std::memcpy(v, reinterpret_cast<const uint8_t*>(base) + size_t(index) * stride, 3 * sizeof(float));
}

bool Decode(Kind kind, float* out, const float* base, uint32_t count, uint32_t outStride, uint32_t baseStride,
            KeyDataBuffer& bits) {
    const uint32_t components = kind == Kind::NormalChain ? 2 : 3;
    bits.ClearOverrun();
    const Header h = ReadHeader(bits, components);
    if (bits.Overrun()) return false;
    float previous[3] = {0.0f, 0.0f, 0.0f};
    float lastBase[3] = {0.0f, 0.0f, 0.0f};
    float angles[2] = {0.0f, 0.0f};
    uint32_t done = 0;
    while (done < count) {
        Block block;
        if (!ReadBlock(bits, h, components, block)) return false;
        if (block.run > count - done) return false;
        for (uint32_t end = done + block.run; done < end; ++done) {
            uint32_t codes[3] = {0, 0, 0};
            float delta[3] = {0.0f, 0.0f, 0.0f};
            float element[3];
            switch (kind) {
            case Kind::PositionChain:
                if (!bits.ReadBit()) {
                    ReadCodes(bits, block, 3, codes);
                    DequantizeCentered3(codes, block.widths, block.range, delta);
                    for (int i = 0; i < 3; ++i) previous[i] += delta[i];
                }
                std::memcpy(element, previous, sizeof element);
                break;
            case Kind::NormalChain:
                ReadCodes(bits, block, 2, codes);
                DequantizeCentered2(codes, block.widths, block.range, delta);
                angles[0] += delta[0];
                angles[1] += delta[1];
                element[0] = std::cos(angles[0]) * std::sin(angles[1]);
                element[1] = std::sin(angles[0]) * std::sin(angles[1]);
                element[2] = std::cos(angles[1]);
                break;
            case Kind::NormalOffsets: {
                ReadCodes(bits, block, 3, codes);
                DequantizeCentered3(codes, block.widths, block.range, delta);
                Get(base, done, baseStride, element);
                for (int i = 0; i < 3; ++i) element[i] += delta[i];
                const float lengthSquared = element[0] * element[0] + element[1] * element[1] + element[2] * element[2];
                if (lengthSquared >= 1e-20f) {
                    const float length = std::sqrt(lengthSquared);
                    for (float& c : element) c /= length;
                }
                break;
            }
            case Kind::PositionOffsets: {
                float b[3];
                Get(base, done, baseStride, b);
                const float dx = b[0] - lastBase[0], dy = b[1] - lastBase[1], dz = b[2] - lastBase[2];
                if (dx * dx + dy * dy + dz * dz >= 1e-8f) {
                    ReadCodes(bits, block, 3, codes);
                    DequantizeCentered3(codes, block.widths, block.range, delta);
                    for (int i = 0; i < 3; ++i) previous[i] = b[i] + delta[i];
                    std::memcpy(lastBase, b, sizeof lastBase);
                }
                std::memcpy(element, previous, sizeof element);
                break;
            }
            }
            if (bits.Overrun()) return false;
            Put(out, done, outStride, element);
        }
    }
    return true;
}

} // namespace

bool DecodeVertexPositionChain(float* out, uint32_t count, uint32_t stride, KeyDataBuffer& bits) {
    return Decode(Kind::PositionChain, out, nullptr, count, stride, 0, bits);
}

bool DecodeVertexNormalChain(float* out, uint32_t count, uint32_t stride, KeyDataBuffer& bits) {
    return Decode(Kind::NormalChain, out, nullptr, count, stride, 0, bits);
}

bool DecodeVertexNormalOffsets(float* out, const float* base, uint32_t count, uint32_t outStride,
                               uint32_t baseStride, KeyDataBuffer& bits) {
    return Decode(Kind::NormalOffsets, out, base, count, outStride, baseStride, bits);
}

bool DecodeVertexPositionOffsets(float* out, const float* base, uint32_t count, uint32_t outStride,
                                 uint32_t baseStride, KeyDataBuffer& bits) {
    return Decode(Kind::PositionOffsets, out, base, count, outStride, baseStride, bits);
}
