#pragma once
// The four vertex delta streams: count elements of three floats decoded from a bit buffer
// at its position into an output array with a byte stride. Each stream starts with a
// header (W_R 4, W_X 3, W_Y 3, W_Z 3 (not in the normal chain), W_N 4, range minimum and
// maximum as floats), then blocks: range flag 1 (1: a W_R-bit code over [min, max], 0: a
// float), component widths, run length R (W_N bits), R elements. The runs add up to count.
//
// The bits are outside input: each answers false, having written only whole elements
// within count, when the bits run out, a component width exceeds 31 or a run passes the
// element count. The buffer's position ends behind the stream.
#include <cstdint>

class KeyDataBuffer;

// Absolute positions as a chain of deltas: a repeat bit, else three codes added to the
// previous element (which starts at zero and carries across blocks).
bool DecodeVertexPositionChain(float* out, uint32_t count, uint32_t stride, KeyDataBuffer& bits);
// Unit directions as a chain of two angle deltas (a, b): (cos a sin b, sin a sin b, cos b).
bool DecodeVertexNormalChain(float* out, uint32_t count, uint32_t stride, KeyDataBuffer& bits);
// Directions as offsets from a base array, normalised (left alone below 1e-20 squared).
bool DecodeVertexNormalOffsets(float* out, const float* base, uint32_t count, uint32_t outStride,
                               uint32_t baseStride, KeyDataBuffer& bits);
// Positions as offsets from a base array; an element whose base lies within 1e-8 squared
// of the last base read repeats the previous output and reads no bits.
bool DecodeVertexPositionOffsets(float* out, const float* base, uint32_t count, uint32_t outStride,
                                 uint32_t baseStride, KeyDataBuffer& bits);
