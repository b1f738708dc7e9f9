// Stored textures ("d3dtx"): whatever a read accepts has a size the device can make, a
// level count within its chain and region headers the bytes could hold; loading never
// counts more levels than the texture has.
#include <vector>

#include "Platform/Direct3D9.h"
#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/StreamBytes.h"
#include "renderdevice/K3Texture.h"
#include "renderdevice/RenderDevice.h"

namespace {

// Members of a texture as stored, then the stream header and one region per row, then
// the data bytes (all in the main section).
std::vector<uint8_t> TextureFuzzSeed(uint32_t levels, uint32_t w, uint32_t h, int32_t format,
                                     std::vector<std::vector<int32_t>> regions, uint32_t dataBytes) {
    ByteBuilder b;
    b.U32(4).Block(ByteBuilder().U32(0x111)).Block(ByteBuilder().U32(2)).Block(ByteBuilder().Str("seed.d3dtx"));
    b.Block(ByteBuilder().Str("")).F32(1.0f).Chars("0");
    b.U32(levels).U32(w).U32(h).U32(uint32_t(format)).U32(0).U32(15).U32(0);
    b.F32(6.0f).F32(-1.0f).U32(uint32_t(-1)).U32(uint32_t(-1));
    b.Floats({0, 0, 1, 1}).Block(ByteBuilder().U32(0));
    b.U32(uint32_t(regions.size())).U32(0).U32(dataBytes);
    for (const std::vector<int32_t>& r : regions)
        for (int32_t v : r) b.U32(uint32_t(v));
    for (uint32_t i = 0; i < dataBytes; ++i) b.U8(uint8_t(i * 7 + 1));
    MetaStream s;
    if (!s.OpenForWrite(Symbol("seed.d3dtx"), false)) return {};
    std::vector<uint8_t> bytes = b.Get();
    s.SerializeBytes(bytes.data(), uint32_t(bytes.size()));
    return BytesOf(s.CloseToStream());
}

} // namespace

GE_FUZZ_BUDGET(TextureStored, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(TextureStored, 1 << 20, fuzz::kRoundTripPerByte) {
    K3Texture::RegisterDescription();
    fuzz::EnsureFakeRenderDevice();
    FUZZ_CHECK(RenderDevice::GetDevice() != nullptr);
    MetaStream s;
    if (!s.Open(StreamOf(std::vector<uint8_t>(data, data + size)), MetaStream::eMode_Read, 0)) return;
    // The seeds are written member by member, without the type's version record.
    s.SetStreamFlags(s.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    K3Texture texture;
    if (Meta::PerformOperation(&texture, GetMetaClassDescription<K3Texture>(), nullptr, MetaOperation_Serialize, &s) !=
        eMetaOp_Succeed)
        return;
    FUZZ_CHECK(texture.mWidth <= plat::d3d9::kMaxTextureSide && texture.mHeight <= plat::d3d9::kMaxTextureSide);
    FUZZ_CHECK(texture.mNumMipLevels <= plat::d3d9::FullMipChainLength(texture.mWidth, texture.mHeight));
    FUZZ_CHECK(texture.mRegionHeaders.size() * 16 <= size);
    texture.LoadAllMips();
    FUZZ_CHECK(texture.mNumMipLevelsLoaded <= texture.mNumMipLevels);
}

GE_FUZZ_SEEDS(TextureStored) {
    fuzz::EnsureEngine();
    K3Texture::RegisterDescription();
    return {
        TextureFuzzSeed(1, 1, 1, eSurface_ARGB8, {{0, 1, 4, 4}}, 4),
        TextureFuzzSeed(3, 4, 4, eSurface_ARGB8, {{2, 1, 4, 4}, {1, 1, 16, 8}, {0, 1, 64, 16}}, 84),
        TextureFuzzSeed(2, 8, 8, eSurface_DXT1, {{1, 1, 8, 8}, {0, 1, 32, 16}}, 40),
        // Hostile sizes and counts in a couple of hundred bytes.
        TextureFuzzSeed(1, 65536, 65536, eSurface_ARGB8, {{0, 1, 4, 4}}, 4),
        TextureFuzzSeed(1, 16384, 16384, eSurface_ARGB8, {{0, 1, 4, 4}}, 4),
        TextureFuzzSeed(1000, 4, 4, eSurface_ARGB8, {{0, 1, 4, 4}}, 4),
        TextureFuzzSeed(0x7FFFFFFF, 4, 4, eSurface_ARGB8, {{0, 1, 4, 4}}, 4),
        TextureFuzzSeed(1, 1, 1, eSurface_ARGB8, {{0, 0x7FFFFFFF, 4, 4}}, 4),
        TextureFuzzSeed(1, 1, 1, eSurface_ARGB8, {{0, 1, -4, 4}}, 4),
        // The largest levels named in a few bytes of data.
        TextureFuzzSeed(1, 8192, 8192, eSurface_ARGB8, {{0, 1, 4, 4}}, 4),
        TextureFuzzSeed(14, 8192, 8192, eSurface_ARGB8,
                        {{13, 1, 4, 4}, {12, 1, 4, 4}, {11, 1, 4, 4}, {10, 1, 4, 4}, {9, 1, 4, 4}, {8, 1, 4, 4},
                         {7, 1, 4, 4}, {6, 1, 4, 4}, {5, 1, 4, 4}, {4, 1, 4, 4}, {3, 1, 4, 4}, {2, 1, 4, 4},
                         {1, 1, 4, 4}, {0, 1, 4, 4}},
                        56),
    };
}
