#pragma once
// Decoders of the compressed index and vertex streams a mesh may store: bit data of
// delta-coded, quantised values, read through the bounded bit reader (core/KeyDataBuffer.h).
// Each writes its values at the start of each vertex, one vertex every stride bytes.
//
// The bits are outside input: a decoder stops at the buffer's count and at the end of its bit
// data. A stream that ends early, a run that passes the count, a width above 31 or runs of
// length 0 that never end answer false, with the vertices decoded so far written and the rest
// of the count zero.
#include <cstdint>

class KeyDataBuffer;

enum class CompressedChannels : int32_t { eNormals, eBlendWeights, eUVs };

// The fixed fields in front of a two-channel stream's bit data.
struct CompressedChannelHeader {
    uint8_t mRangeBits = 0;
    uint8_t mFirstWidthBits = 0;  // azimuth, w0 or u
    uint8_t mSecondWidthBits = 0; // inclination, w1 or v
    uint8_t mRunBits = 0;
    float mRangeMin = 0.0f;
    float mRangeMax = 0.0f;
    float mFirst[2] = {0.0f, 0.0f}; // vertex 0's two values
};

// count indices from first and the groups in bits (none for a count of 1 or less).
bool DecodeCompressedIndices(uint16_t first, KeyDataBuffer& bits, uint32_t count, uint16_t* out);
// count positions (3 floats).
bool DecodeCompressedPositions(KeyDataBuffer& bits, uint32_t count, float* out, uint32_t stride);
// count normals or blend weights (3 floats) or UVs (2 floats). Mode-0 normals start from the
// reference directions (azimuth, inclination per vertex; null: (0, 0)).
bool DecodeCompressedChannels(CompressedChannels kind, const CompressedChannelHeader& header, KeyDataBuffer& bits,
                              uint32_t count, const float* references, float* out, uint32_t stride);
