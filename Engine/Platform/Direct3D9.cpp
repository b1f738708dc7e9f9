#include "Platform/Direct3D9.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/FakeDirect3D9.h"
#include "Platform/SurfaceConversion.h"

namespace plat::d3d9 {

namespace {

Backend* gBackend = nullptr;

FakeBackend& Null() {
    static FakeBackend* sNull = [] {
        auto* backend = new FakeBackend(FakeProfile::Capable());
        backend->State().record = false; // a long run would grow the record without end
        return backend;
    }();
    return *sNull;
}

} // namespace

Backend& GetBackend() { return gBackend ? *gBackend : Null(); }

void SetBackend(Backend* backend) { gBackend = backend; }

Backend& NullBackend() { return Null(); }

int64_t NullPresentCount() { return Null().State().presents; }

} // namespace plat::d3d9

namespace plat::d3d9 {

FormatBlock GetFormatBlock(uint32_t format) {
    switch (format) {
    case kFmtDXT1: case kFmtATI1: return {4, 4, 64};
    case kFmtDXT2: case kFmtDXT3: case kFmtDXT4: case kFmtDXT5: case kFmtATI2: return {4, 4, 128};
    case kFmtA8: case kFmtL8: case kFmtR3G3B2: case kFmtA4L4: return {1, 1, 8};
    case kFmtR5G6B5: case kFmtX1R5G5B5: case kFmtA1R5G5B5: case kFmtA4R4G4B4: case kFmtX4R4G4B4:
    case kFmtA8R3G3B2: case kFmtA8L8: case kFmtL16: case kFmtR16F: case kFmtD16: case kFmtD16Lockable:
    case kFmtD15S1: case kFmtDF16: return {1, 1, 16};
    case kFmtR8G8B8: return {1, 1, 24};
    case kFmtA8R8G8B8: case kFmtX8R8G8B8: case kFmtA2B10G10R10: case kFmtA2R10G10B10: case kFmtG16R16:
    case kFmtG16R16F: case kFmtR32F: case kFmtD32: case kFmtD24S8: case kFmtD24X8: case kFmtD24X4S4:
    case kFmtINTZ: case kFmtDF24: return {1, 1, 32};
    case kFmtA16B16G16R16: case kFmtA16B16G16R16F: case kFmtG32R32F: return {1, 1, 64};
    case kFmtA32B32G32R32F: return {1, 1, 128};
    default: return {1, 1, 0};
    }
}

uint32_t FullMipChainLength(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    for (uint32_t side = std::max(width, height); side > 1; side /= 2) ++levels;
    return levels;
}

uint32_t FormatRowBytes(uint32_t format, uint32_t width) {
    const FormatBlock b = GetFormatBlock(format);
    return ((width + b.width - 1) / b.width * b.bits + 7) / 8;
}

HRESULT LoadLevelFromMemory(Texture& dst, uint32_t level, uint32_t srcFormat, const void* src, uint32_t srcPitch,
                            uint32_t width, uint32_t height) {
    SurfaceDesc desc;
    if (!src || dst.GetLevelDesc(level, desc) != kOk || width > desc.Width || height > desc.Height) return kInvalidCall;
    const FormatBlock b = GetFormatBlock(srcFormat);
    const uint32_t rowBytes = FormatRowBytes(srcFormat, width);
    if (b.bits == 0 || srcPitch < rowBytes) return kInvalidCall;
    // A conversion goes through four floats per texel.
    std::vector<Texel> texels;
    if (desc.Format != srcFormat) {
        if (!DecodeTexels(srcFormat, static_cast<const uint8_t*>(src), srcPitch, width, height, texels))
            return kInvalidCall;
        const FormatBlock to = GetFormatBlock(desc.Format);
        if (to.width != 1 || to.bits == 0 || to.bits % 8) return kInvalidCall;
    }
    LockedRect locked;
    if (dst.LockRect(level, locked, nullptr, 0) != kOk) return kInvalidCall;
    bool ok = true;
    if (desc.Format == srcFormat) {
        const uint32_t rows = (height + b.height - 1) / b.height;
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(r) * uint32_t(locked.Pitch),
                        static_cast<const uint8_t*>(src) + size_t(r) * srcPitch, rowBytes);
    } else {
        ok = EncodeTexels(desc.Format, texels, width, height, static_cast<uint8_t*>(locked.pBits),
                          uint32_t(locked.Pitch));
    }
    const HRESULT unlocked = dst.UnlockRect(level);
    return ok ? unlocked : kInvalidCall;
}

HRESULT CopyLevel(Texture& src, uint32_t srcLevel, Texture& dst, uint32_t dstLevel, Device* device) {
    if (&src == &dst && srcLevel == dstLevel) return kOk;
    SurfaceDesc from;
    if (src.GetLevelDesc(srcLevel, from) != kOk) return kInvalidCall;
    if (from.Usage & kUsageRenderTarget) {
        std::vector<uint8_t> pixels;
        uint32_t pitch = 0;
        if (!device || device->GetRenderTargetData(src.GetSurfaceLevel(srcLevel), pixels, pitch) != kOk)
            return kInvalidCall;
        return LoadLevelFromMemory(dst, dstLevel, from.Format, pixels.data(), pitch, from.Width, from.Height);
    }
    LockedRect locked;
    if (src.LockRect(srcLevel, locked, nullptr, kLockReadOnly) != kOk) return kInvalidCall;
    const HRESULT hr =
        LoadLevelFromMemory(dst, dstLevel, from.Format, locked.pBits, uint32_t(locked.Pitch), from.Width, from.Height);
    src.UnlockRect(srcLevel);
    return hr;
}

} // namespace plat::d3d9
