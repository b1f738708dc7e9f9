#include "Platform/SurfaceConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Direct3D9.h"

namespace plat::d3d9 {

namespace {

// Luminance of a colour written to an L format (Rec. 709 weights).
float Luminance(const Texel& t) { return 0.2126f * t.r + 0.7152f * t.g + 0.0722f * t.b; }

float Unorm(uint32_t v, uint32_t bits) { return float(v) / float((1u << bits) - 1u); }
uint32_t ToUnorm(float v, uint32_t bits) {
    if (std::isnan(v)) v = 0.0f;
    return uint32_t(std::lround(double(std::clamp(v, 0.0f, 1.0f)) * double((1u << bits) - 1u)));
}

template <class T> T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T> void Store(uint8_t* p, T v) { std::memcpy(p, &v, sizeof v); }

bool DecodePlain(uint32_t format, const uint8_t* p, Texel& t) {
    switch (format) {
    case kFmtA8R8G8B8: case kFmtX8R8G8B8: {
        const uint32_t v = Load<uint32_t>(p);
        t = {Unorm(v >> 16 & 255, 8), Unorm(v >> 8 & 255, 8), Unorm(v & 255, 8),
             format == kFmtX8R8G8B8 ? 1.0f : Unorm(v >> 24, 8)};
        return true;
    }
    case kFmtR5G6B5: {
        const uint32_t v = Load<uint16_t>(p);
        t = {Unorm(v >> 11, 5), Unorm(v >> 5 & 63, 6), Unorm(v & 31, 5), 1.0f};
        return true;
    }
    case kFmtX1R5G5B5: case kFmtA1R5G5B5: {
        const uint32_t v = Load<uint16_t>(p);
        t = {Unorm(v >> 10 & 31, 5), Unorm(v >> 5 & 31, 5), Unorm(v & 31, 5),
             format == kFmtX1R5G5B5 ? 1.0f : float(v >> 15)};
        return true;
    }
    case kFmtA4R4G4B4: case kFmtX4R4G4B4: {
        const uint32_t v = Load<uint16_t>(p);
        t = {Unorm(v >> 8 & 15, 4), Unorm(v >> 4 & 15, 4), Unorm(v & 15, 4),
             format == kFmtX4R4G4B4 ? 1.0f : Unorm(v >> 12, 4)};
        return true;
    }
    case kFmtA8: t = {0.0f, 0.0f, 0.0f, Unorm(p[0], 8)}; return true;
    case kFmtL8: t = {Unorm(p[0], 8), Unorm(p[0], 8), Unorm(p[0], 8), 1.0f}; return true;
    case kFmtA8L8: t = {Unorm(p[0], 8), Unorm(p[0], 8), Unorm(p[0], 8), Unorm(p[1], 8)}; return true;
    case kFmtL16: {
        const float l = Unorm(Load<uint16_t>(p), 16);
        t = {l, l, l, 1.0f};
        return true;
    }
    case kFmtA2R10G10B10: case kFmtA2B10G10R10: {
        const uint32_t v = Load<uint32_t>(p);
        const float hi = Unorm(v >> 20 & 1023, 10), lo = Unorm(v & 1023, 10);
        t = {format == kFmtA2R10G10B10 ? hi : lo, Unorm(v >> 10 & 1023, 10), format == kFmtA2R10G10B10 ? lo : hi,
             Unorm(v >> 30, 2)};
        return true;
    }
    case kFmtG16R16: t = {Unorm(Load<uint16_t>(p), 16), Unorm(Load<uint16_t>(p + 2), 16), 1.0f, 1.0f}; return true;
    case kFmtA16B16G16R16:
        t = {Unorm(Load<uint16_t>(p), 16), Unorm(Load<uint16_t>(p + 2), 16), Unorm(Load<uint16_t>(p + 4), 16),
             Unorm(Load<uint16_t>(p + 6), 16)};
        return true;
    case kFmtR16F: t = {HalfToFloat(Load<uint16_t>(p)), 1.0f, 1.0f, 1.0f}; return true;
    case kFmtG16R16F: t = {HalfToFloat(Load<uint16_t>(p)), HalfToFloat(Load<uint16_t>(p + 2)), 1.0f, 1.0f}; return true;
    case kFmtA16B16G16R16F:
        t = {HalfToFloat(Load<uint16_t>(p)), HalfToFloat(Load<uint16_t>(p + 2)), HalfToFloat(Load<uint16_t>(p + 4)),
             HalfToFloat(Load<uint16_t>(p + 6))};
        return true;
    case kFmtR32F: t = {Load<float>(p), 1.0f, 1.0f, 1.0f}; return true;
    case kFmtG32R32F: t = {Load<float>(p), Load<float>(p + 4), 1.0f, 1.0f}; return true;
    case kFmtA32B32G32R32F: t = {Load<float>(p), Load<float>(p + 4), Load<float>(p + 8), Load<float>(p + 12)}; return true;
    default: return false;
    }
}

bool EncodePlain(uint32_t format, const Texel& t, uint8_t* p) {
    switch (format) {
    case kFmtA8R8G8B8: case kFmtX8R8G8B8:
        Store<uint32_t>(p, (format == kFmtX8R8G8B8 ? 255u : ToUnorm(t.a, 8)) << 24 | ToUnorm(t.r, 8) << 16 |
                               ToUnorm(t.g, 8) << 8 | ToUnorm(t.b, 8));
        return true;
    case kFmtR5G6B5: Store<uint16_t>(p, uint16_t(ToUnorm(t.r, 5) << 11 | ToUnorm(t.g, 6) << 5 | ToUnorm(t.b, 5))); return true;
    case kFmtX1R5G5B5: case kFmtA1R5G5B5:
        Store<uint16_t>(p, uint16_t((format == kFmtX1R5G5B5 ? 1u : ToUnorm(t.a, 1)) << 15 | ToUnorm(t.r, 5) << 10 |
                                    ToUnorm(t.g, 5) << 5 | ToUnorm(t.b, 5)));
        return true;
    case kFmtA4R4G4B4: case kFmtX4R4G4B4:
        Store<uint16_t>(p, uint16_t((format == kFmtX4R4G4B4 ? 15u : ToUnorm(t.a, 4)) << 12 | ToUnorm(t.r, 4) << 8 |
                                    ToUnorm(t.g, 4) << 4 | ToUnorm(t.b, 4)));
        return true;
    case kFmtA8: p[0] = uint8_t(ToUnorm(t.a, 8)); return true;
    case kFmtL8: p[0] = uint8_t(ToUnorm(Luminance(t), 8)); return true;
    case kFmtA8L8:
        p[0] = uint8_t(ToUnorm(Luminance(t), 8));
        p[1] = uint8_t(ToUnorm(t.a, 8));
        return true;
    case kFmtL16: Store<uint16_t>(p, uint16_t(ToUnorm(Luminance(t), 16))); return true;
    case kFmtA2R10G10B10: case kFmtA2B10G10R10: {
        const uint32_t hi = ToUnorm(format == kFmtA2R10G10B10 ? t.r : t.b, 10);
        const uint32_t lo = ToUnorm(format == kFmtA2R10G10B10 ? t.b : t.r, 10);
        Store<uint32_t>(p, ToUnorm(t.a, 2) << 30 | hi << 20 | ToUnorm(t.g, 10) << 10 | lo);
        return true;
    }
    case kFmtG16R16:
        Store<uint16_t>(p, uint16_t(ToUnorm(t.r, 16)));
        Store<uint16_t>(p + 2, uint16_t(ToUnorm(t.g, 16)));
        return true;
    case kFmtA16B16G16R16:
        for (int c = 0; c < 4; ++c) Store<uint16_t>(p + 2 * c, uint16_t(ToUnorm((&t.r)[c], 16)));
        return true;
    case kFmtR16F: Store<uint16_t>(p, FloatToHalf(t.r)); return true;
    case kFmtG16R16F:
        Store<uint16_t>(p, FloatToHalf(t.r));
        Store<uint16_t>(p + 2, FloatToHalf(t.g));
        return true;
    case kFmtA16B16G16R16F:
        for (int c = 0; c < 4; ++c) Store<uint16_t>(p + 2 * c, FloatToHalf((&t.r)[c]));
        return true;
    case kFmtR32F: Store<float>(p, t.r); return true;
    case kFmtG32R32F:
        Store<float>(p, t.r);
        Store<float>(p + 4, t.g);
        return true;
    case kFmtA32B32G32R32F:
        for (int c = 0; c < 4; ++c) Store<float>(p + 4 * c, (&t.r)[c]);
        return true;
    default: return false;
    }
}

Texel From565(uint16_t v) { return {Unorm(v >> 11, 5), Unorm(v >> 5 & 63, 6), Unorm(v & 31, 5), 1.0f}; }
Texel Mix(const Texel& x, const Texel& y, float wx, float wy, float d) {
    return {(x.r * wx + y.r * wy) / d, (x.g * wx + y.g * wy) / d, (x.b * wx + y.b * wy) / d, 1.0f};
}

// The 16 colours of a DXT colour block; fourColour forces the four-colour mode (DXT3, DXT5).
void ColourBlock(const uint8_t* block, bool fourColour, Texel out[16]) {
    const uint16_t c0 = Load<uint16_t>(block), c1 = Load<uint16_t>(block + 2);
    Texel palette[4] = {From565(c0), From565(c1)};
    if (fourColour || c0 > c1) {
        palette[2] = Mix(palette[0], palette[1], 2, 1, 3);
        palette[3] = Mix(palette[0], palette[1], 1, 2, 3);
    } else {
        palette[2] = Mix(palette[0], palette[1], 1, 1, 2);
        palette[3] = {0.0f, 0.0f, 0.0f, 0.0f};
    }
    const uint32_t indices = Load<uint32_t>(block + 4);
    for (int i = 0; i < 16; ++i) out[i] = palette[indices >> (2 * i) & 3];
}

// The 16 values of a single-channel block (DXT5 alpha).
void ChannelBlock(const uint8_t* block, float out[16]) {
    const float a0 = Unorm(block[0], 8), a1 = Unorm(block[1], 8);
    float palette[8] = {a0, a1};
    if (block[0] > block[1]) {
        for (int i = 2; i < 8; ++i) palette[i] = (a0 * float(8 - i) + a1 * float(i - 1)) / 7.0f;
    } else {
        for (int i = 2; i < 6; ++i) palette[i] = (a0 * float(6 - i) + a1 * float(i - 1)) / 5.0f;
        palette[6] = 0.0f;
        palette[7] = 1.0f;
    }
    uint64_t indices = 0;
    std::memcpy(&indices, block + 2, 6);
    for (int i = 0; i < 16; ++i) out[i] = palette[indices >> (3 * i) & 7];
}

void DecodeBlock(uint32_t format, const uint8_t* block, Texel out[16]) {
    if (format == kFmtDXT1) {
        ColourBlock(block, false, out);
        return;
    }
    ColourBlock(block + 8, true, out);
    if (format == kFmtDXT2 || format == kFmtDXT3) {
        for (int i = 0; i < 16; ++i) out[i].a = Unorm(block[i / 2] >> (4 * (i & 1)) & 15, 4);
    } else {
        float alpha[16];
        ChannelBlock(block, alpha);
        for (int i = 0; i < 16; ++i) out[i].a = alpha[i];
    }
}

} // namespace

uint16_t FloatToHalf(float value) {
    uint32_t f;
    std::memcpy(&f, &value, 4);
    const uint32_t sign = f >> 16 & 0x8000;
    const int32_t exponent = int32_t(f >> 23 & 0xFF) - 127 + 15;
    uint32_t mantissa = f & 0x7FFFFF;
    if ((f & 0x7FFFFFFF) > 0x7F800000) return uint16_t(sign | 0x7E00); // NaN
    if (exponent >= 31) return uint16_t(sign | 0x7C00);                // too large: infinity
    if (exponent <= 0) {
        if (exponent < -10) return uint16_t(sign);
        mantissa |= 0x800000;
        const uint32_t shift = uint32_t(14 - exponent);
        uint32_t half = mantissa >> shift;
        if ((mantissa >> (shift - 1)) & 1) half += 1; // round half up
        return uint16_t(sign | half);
    }
    uint32_t half = sign | uint32_t(exponent) << 10 | mantissa >> 13;
    if (mantissa & 0x1000) half += 1; // round half up (may carry into the exponent)
    return uint16_t(half);
}

float HalfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    const uint32_t exponent = h >> 10 & 31, mantissa = h & 0x3FF;
    uint32_t f;
    if (exponent == 0) {
        const float v = std::ldexp(float(mantissa), -24);
        return sign ? -v : v;
    }
    if (exponent == 31) f = sign | 0x7F800000 | mantissa << 13;
    else f = sign | (exponent - 15 + 127) << 23 | mantissa << 13;
    float v;
    std::memcpy(&v, &f, 4);
    return v;
}

bool DecodeTexels(uint32_t format, const uint8_t* src, uint32_t pitch, uint32_t width, uint32_t height,
                  std::vector<Texel>& out) {
    const FormatBlock b = GetFormatBlock(format);
    out.assign(size_t(width) * height, Texel{});
    if (b.width == 4) {
        if (format == kFmtATI1 || format == kFmtATI2) return false;
        Texel texels[16];
        for (uint32_t by = 0; by < (height + 3) / 4; ++by)
            for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
                DecodeBlock(format, src + size_t(by) * pitch + size_t(bx) * (b.bits / 8), texels);
                for (uint32_t i = 0; i < 16; ++i) {
                    const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    if (x < width && y < height) out[size_t(y) * width + x] = texels[i];
                }
            }
        return true;
    }
    if (b.bits == 0 || b.bits % 8) return false;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (!DecodePlain(format, src + size_t(y) * pitch + size_t(x) * (b.bits / 8), out[size_t(y) * width + x]))
                return false;
    return true;
}

bool EncodeTexels(uint32_t format, const std::vector<Texel>& in, uint32_t width, uint32_t height, uint8_t* dst,
                  uint32_t pitch) {
    const FormatBlock b = GetFormatBlock(format);
    if (b.width != 1 || b.bits == 0 || b.bits % 8 || in.size() < size_t(width) * height) return false;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (!EncodePlain(format, in[size_t(y) * width + x], dst + size_t(y) * pitch + size_t(x) * (b.bits / 8)))
                return false;
    return true;
}

} // namespace plat::d3d9
