#pragma once
// The writer of the compressed key forms, for tests only (the engine never writes them):
// a bit writer in the key bit order, the encoder's quantisers, and encoders of key-time
// streams, vertex delta streams and the bit-packed tracks, written from the stored layouts.
// Never linked into the engine.
#include <array>
#include <cstdint>
#include <vector>

#include "support/BitWriter.h"

namespace keyenc {

using testbits::BitWriter;

// Codes whose decoded value is never below v: from trunc(mask x (v - min)/(max - min))
// capped at mask (0 when max = min), raised while the unclamped decode is below v.
uint32_t QuantizeUnit(float v, uint32_t bits, float max);
uint32_t QuantizeRange(float v, uint32_t bits, float min, float max);

// A stored value byte count (one byte, or 255 and a 16-bit count) then the bytes.
std::vector<uint8_t> WithByteCount(const std::vector<uint8_t>& bytes);

// The stored form of a key-time stream holding times (ascending, from -1/30 up): one
// block per key with a float range, so each decodes as the previous time plus its step.
std::vector<uint8_t> EncodeKeyTimes(const std::vector<float>& times);

// Vertex delta streams of three-float elements (one block per 15 elements, float ranges,
// 16-bit codes); the offsets streams code each element against base.
using Element = std::array<float, 3>;
BitWriter EncodeVertexPositionChain(const std::vector<Element>& elements);
BitWriter EncodeVertexNormalChain(const std::vector<Element>& directions);
BitWriter EncodeVertexOffsets(const std::vector<Element>& elements, const std::vector<Element>& base, bool normals);

// The value bits of a bit-packed track of components 3 (Vector3), 4 (Quaternion x, y, z,
// w) or 7 (Transform rotation, then translation): one block per key, 16-bit codes, float
// ranges, steps that are not accumulated; tangentCodes gives each key's code (per-block
// flag set) or is empty (every key takes defaultTangent).
using PackedKey = std::array<float, 7>;
std::vector<uint8_t> EncodePackedValues(uint32_t components, const std::vector<PackedKey>& keys,
                                        const std::vector<uint8_t>& tangentCodes = {}, uint8_t defaultTangent = 1);
// What the decoder makes of EncodePackedValues' keys (rotations normalised), to compare.
std::vector<PackedKey> DecodedPackedValues(uint32_t components, const std::vector<PackedKey>& keys);
// A whole stored bit-packed value: the value bits with their count, then the times.
std::vector<uint8_t> PackedRecord(const std::vector<uint8_t>& valueBits, const std::vector<float>& times);

// A whole stored vertex track: u16 byte count, key 0 as a chain stream and each later key
// as offsets from the one before, u16 key count, u16 sample count, then the times.
std::vector<uint8_t> VertexTrackRecord(const std::vector<std::vector<Element>>& keys, bool normals,
                                       const std::vector<float>& times);

// A vertex track whose codes all have width 0: every sample costs no bits, so a few bytes
// per key decode a whole mesh. Key 0 is a chain (positions: one repeat bit a sample), each
// later key an offsets stream; header: range bits 0, component widths 0, run bits 15.
std::vector<uint8_t> VertexTrackOfFreeSamples(bool normals, uint16_t keys, uint16_t vertices);

// The value bits of a phoneme track: one block per key (16-bit codes, the key's largest
// time as the range), 4-bit phoneme indices.
struct PhonemeCode {
    uint32_t index;
    float fadeIn, hold, fadeOut, target;
};
std::vector<uint8_t> EncodePhonemeValues(const std::vector<PhonemeCode>& keys);

} // namespace keyenc
