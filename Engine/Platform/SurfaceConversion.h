#pragma once
// Texels of the layer's formats to and from four floats, for the surface load and copy
// between different formats (D3DX's conversion). Channels Direct3D does not store read as
// it samples them: 0 for colour and 1 for alpha in A8, luminance in red, green and blue,
// 1 in the missing channels of the one- and two-channel formats.
#include <cstdint>
#include <vector>

namespace plat::d3d9 {

struct Texel {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

// width x height texels of format from rows of blocks at pitch; false for a format not
// served (decoded: every plain format, DXT1 to DXT5).
bool DecodeTexels(uint32_t format, const uint8_t* src, uint32_t pitch, uint32_t width, uint32_t height,
                  std::vector<Texel>& out);
// The texels into rows at pitch; false for a format not served (every plain format; no
// block format is encoded). Unsigned formats are clamped to [0, 1] and rounded.
bool EncodeTexels(uint32_t format, const std::vector<Texel>& in, uint32_t width, uint32_t height, uint8_t* dst,
                  uint32_t pitch);

uint16_t FloatToHalf(float value);
float HalfToFloat(uint16_t half);

} // namespace plat::d3d9
