#include "Platform/GlFormats.h"

#include "Platform/Direct3D9.h"

namespace plat::gl {

namespace {

using namespace plat::d3d9;

constexpr GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, Z = GL_ZERO, O = GL_ONE;
constexpr GLenum UB = GL_UNSIGNED_BYTE, US = GL_UNSIGNED_SHORT, HF = GL_HALF_FLOAT, F = GL_FLOAT;

FormatInfo Plain(uint32_t d3d, GLenum internal, GLenum format, GLenum type, uint32_t bytes, GLint r = R, GLint g = G,
                 GLint b = B, GLint a = A) {
    FormatInfo f;
    f.d3d = d3d;
    f.internal = internal;
    f.format = format;
    f.type = type;
    f.bytesPerPixel = bytes;
    f.swizzle[0] = r;
    f.swizzle[1] = g;
    f.swizzle[2] = b;
    f.swizzle[3] = a;
    return f;
}

FormatInfo Block(uint32_t d3d, GLenum internal, uint32_t blockBytes, GLint b = B, GLint a = A) {
    FormatInfo f = Plain(d3d, internal, 0, 0, 0, R, G, b, a);
    f.blockBytes = blockBytes;
    return f;
}

FormatInfo Depth(uint32_t d3d, GLenum internal, GLenum format, GLenum type, uint32_t bytes, bool stencil,
                 bool compares) {
    // Raw depth (INTZ) reads the same value in every channel.
    FormatInfo f = Plain(d3d, internal, format, type, bytes, R, R, R, R);
    f.depth = true;
    f.stencil = stencil;
    f.compares = compares;
    return f;
}

const FormatInfo kFormats[] = {
    // Direct3D's ARGB formats store B, G, R, A in memory: GL's BGRA order.
    Plain(kFmtA8R8G8B8, GL_RGBA8, GL_BGRA, UB, 4),
    Plain(kFmtX8R8G8B8, GL_RGB8, GL_BGRA, UB, 4),
    Plain(kFmtR5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2),
    Plain(kFmtX1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, R, G, B, O),
    Plain(kFmtA1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2),
    Plain(kFmtA4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2),
    Plain(kFmtA8, GL_R8, GL_RED, UB, 1, Z, Z, Z, R),
    Plain(kFmtL8, GL_R8, GL_RED, UB, 1, R, R, R, O),
    Plain(kFmtA8L8, GL_RG8, GL_RG, UB, 2, R, R, R, G),
    Plain(kFmtL16, GL_R16, GL_RED, US, 2, R, R, R, O),
    Plain(kFmtA2B10G10R10, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4),
    Plain(kFmtA2R10G10B10, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4),
    // Two-channel and one-channel formats read 1 in their missing channels.
    Plain(kFmtG16R16, GL_RG16, GL_RG, US, 4, R, G, O, O),
    Plain(kFmtA16B16G16R16, GL_RGBA16, GL_RGBA, US, 8),
    Plain(kFmtR16F, GL_R16F, GL_RED, HF, 2, R, O, O, O),
    Plain(kFmtG16R16F, GL_RG16F, GL_RG, HF, 4, R, G, O, O),
    Plain(kFmtA16B16G16R16F, GL_RGBA16F, GL_RGBA, HF, 8),
    Plain(kFmtR32F, GL_R32F, GL_RED, F, 4, R, O, O, O),
    Plain(kFmtG32R32F, GL_RG32F, GL_RG, F, 8, R, G, O, O),
    Plain(kFmtA32B32G32R32F, GL_RGBA32F, GL_RGBA, F, 16),
    Block(kFmtDXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8),
    Block(kFmtDXT2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 16),
    Block(kFmtDXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 16),
    Block(kFmtDXT4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16),
    Block(kFmtDXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16),
    Block(kFmtATI2, GL_COMPRESSED_RG_RGTC2, 16, O, O),
    Depth(kFmtD16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, US, 2, false, true),
    Depth(kFmtD16Lockable, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, US, 2, false, true),
    Depth(kFmtD24X8, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, false, true),
    Depth(kFmtD24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, true, true),
    Depth(kFmtINTZ, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, true, false),
    Plain(kFmtNULL, 0, 0, 0, 0),
};

} // namespace

const FormatInfo* FindFormat(uint32_t d3dFormat) {
    for (const FormatInfo& f : kFormats)
        if (f.d3d == d3dFormat) return &f;
    return nullptr;
}

uint32_t RowPitch(const FormatInfo& f, uint32_t width) {
    if (f.blockBytes) return (width + 3) / 4 * f.blockBytes;
    return width * f.bytesPerPixel;
}

uint32_t RowCount(const FormatInfo& f, uint32_t height) { return f.blockBytes ? (height + 3) / 4 : height; }

} // namespace plat::gl
