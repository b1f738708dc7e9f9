// A texture on the device: format arithmetic, creation, locks, streaming of the stored
// levels and the fills of built-in textures.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/EngineHeap.h"
#include "renderdevice/K3GlslEffect.h"
#include "renderdevice/K3Texture.h"
#include "stream/AsyncStreamManager.h"

namespace d3d = plat::d3d9;

namespace {

int32_t gFrameStamp = 0;

constexpr int32_t kUrgentClass = 1;
constexpr int32_t kBackgroundClass = 0;

bool IsBlockCompressed(uint32_t format) {
    return format == d3d::kFmtDXT1 || format == d3d::kFmtDXT2 || format == d3d::kFmtDXT3 ||
           format == d3d::kFmtDXT4 || format == d3d::kFmtDXT5 || format == d3d::kFmtATI1 || format == d3d::kFmtATI2;
}

uint32_t RoundUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

uint32_t DepthFormatFor(int32_t format) {
    switch (format) {
    case eSurface_Depth16: return d3d::kFmtD16;
    case eSurface_Depth24: return d3d::kFmtD24X8;
    case eSurface_DepthStencil32: return d3d::kFmtD24S8;
    default: return 0;
    }
}

uint32_t DeviceFormatFor(int32_t format, int32_t usage) {
    if (usage == eResourceUsage_System) return RenderDevice::D3DFormatFromSurfaceFormat(format);
    return RenderDevice::GetSurfaceFormat(format);
}

uint32_t ManagedPool() {
    return RenderDevice::HasCap(eRenderCap_Direct3D9Ex) ? uint32_t(d3d::kPoolDefault) : uint32_t(d3d::kPoolManaged);
}

uint8_t ChannelByte(float v) {
    if (std::isnan(v)) return 0;
    return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f);
}

void PackARGB8(uint8_t* out, const Color& c) {
    out[0] = ChannelByte(c.b);
    out[1] = ChannelByte(c.g);
    out[2] = ChannelByte(c.r);
    out[3] = ChannelByte(c.a);
}

// Single-channel blocks (8 bytes) as the first half of DXT5 blocks (16 bytes) and back.
void ExpandToDXT5(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t blocksAcross,
                  uint32_t blocksDown) {
    for (uint32_t y = 0; y < blocksDown; ++y)
        for (uint32_t x = 0; x < blocksAcross; ++x) {
            uint8_t* block = dst + size_t(y) * dstPitch + size_t(x) * 16;
            std::memcpy(block, src + size_t(y) * srcPitch + size_t(x) * 8, 8);
            std::memset(block + 8, 0, 8);
        }
}
void ReduceFromDXT5(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t blocksAcross,
                    uint32_t blocksDown) {
    for (uint32_t y = 0; y < blocksDown; ++y)
        for (uint32_t x = 0; x < blocksAcross; ++x)
            std::memcpy(dst + size_t(y) * dstPitch + size_t(x) * 8, src + size_t(y) * srcPitch + size_t(x) * 16, 8);
}

// The rows of a level read into memory in format f (rows of rowBytes).
bool ReadBack(d3d::Texture& texture, uint32_t level, uint32_t f, uint8_t* out, uint32_t rowBytes, uint32_t rows) {
    d3d::SurfaceDesc desc;
    if (texture.GetLevelDesc(level, desc) != d3d::kOk) return false;
    const bool direct = desc.Format == f && (desc.Pool != d3d::kPoolDefault || (desc.Usage & d3d::kUsageDynamic));
    const bool reduce = f == d3d::kFmtATI1 && desc.Format == d3d::kFmtDXT5 && desc.Pool != d3d::kPoolDefault;
    if (direct || reduce) {
        d3d::LockedRect locked;
        if (texture.LockRect(level, locked, nullptr, d3d::kLockReadOnly) != d3d::kOk) return false;
        const auto* bits = static_cast<const uint8_t*>(locked.pBits);
        if (reduce) {
            ReduceFromDXT5(bits, uint32_t(locked.Pitch), out, rowBytes, rowBytes / 8, rows);
        } else {
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(out + size_t(r) * rowBytes, bits + size_t(r) * uint32_t(locked.Pitch), rowBytes);
        }
        texture.UnlockRect(level);
        return true;
    }
    // A scratch copy in the wanted format, filled by the surface copy.
    d3d::Device* device = RenderDevice::GetDevice();
    std::unique_ptr<d3d::Texture> scratch;
    const uint32_t a = IsBlockCompressed(f) ? 4 : 1;
    if (!device || device->CreateTexture(RoundUp(desc.Width, a), RoundUp(desc.Height, a), 1, 0, f, d3d::kPoolScratch,
                                         scratch) != d3d::kOk)
        return false;
    if (d3d::CopyLevel(texture, level, *scratch, 0, device) != d3d::kOk) return false;
    return ReadBack(*scratch, 0, f, out, rowBytes, rows);
}

// A buffer of format f loaded into a level (D3DX's load, with single-channel blocks made
// DXT5 blocks when the device holds those).
bool Upload(d3d::Texture& texture, uint32_t level, uint32_t f, const uint8_t* buffer, uint32_t pitch,
            uint32_t blocksAcross, uint32_t blocksDown) {
    d3d::SurfaceDesc desc;
    if (texture.GetLevelDesc(level, desc) != d3d::kOk) return false;
    if (f != d3d::kFmtATI1)
        return d3d::LoadLevelFromMemory(texture, level, f, buffer, pitch, desc.Width, desc.Height) == d3d::kOk;
    if (desc.Format == d3d::kFmtDXT5 && desc.Pool != d3d::kPoolDefault) {
        d3d::LockedRect locked;
        if (texture.LockRect(level, locked, nullptr, d3d::kLockNoDirtyUpdate) != d3d::kOk) return false;
        ExpandToDXT5(buffer, pitch, static_cast<uint8_t*>(locked.pBits), uint32_t(locked.Pitch), blocksAcross,
                     blocksDown);
        return texture.UnlockRect(level) == d3d::kOk;
    }
    std::vector<uint8_t> expanded(size_t(pitch) * 2 * blocksDown);
    ExpandToDXT5(buffer, pitch, expanded.data(), pitch * 2, blocksAcross, blocksDown);
    return d3d::LoadLevelFromMemory(texture, level, d3d::kFmtDXT5, expanded.data(), pitch * 2, desc.Width,
                                    desc.Height) == d3d::kOk;
}

} // namespace

// ---- lock records ----

void K3TextureLock::FreeBuffer() {
    EngineHeap::Free(mpTempBuffer);
    mpTempBuffer = nullptr;
}

void K3TextureLock::Clear() {
    FreeBuffer();
    mpData = nullptr;
    mPitch = 0;
    mFormat = eSurface_Unknown;
    mLevel = -1;
    mLevelCount = 0;
    mBlocksAcross = mBlocksDown = mBitsPerBlock = 0;
    mbReadBack = mbWrite = false;
}

void K3TextureLock::TakeFrom(K3TextureLock& o) {
    Clear();
    mpData = o.mpData;
    mPitch = o.mPitch;
    mFormat = o.mFormat;
    mLevel = o.mLevel;
    mLevelCount = o.mLevelCount;
    mBlocksAcross = o.mBlocksAcross;
    mBlocksDown = o.mBlocksDown;
    mBitsPerBlock = o.mBitsPerBlock;
    mbReadBack = o.mbReadBack;
    mbWrite = o.mbWrite;
    mpTempBuffer = o.mpTempBuffer;
    o.mpTempBuffer = nullptr;
    o.Clear();
}

// ---- format arithmetic ----

K3FormatBlockInfo K3Texture::GetFormatBlockInfo(int32_t format) {
    switch (format) {
    case eSurface_ARGB8: case eSurface_ARGB2101010: case eSurface_RG16: case eSurface_RG16F: case eSurface_R32F:
    case eSurface_DepthPCF24: case eSurface_Depth24: case eSurface_DepthStencil32: case eSurface_BackBuffer:
        return {1, 1, 32, 32};
    case eSurface_ARGB16: case eSurface_RGBA16F: case eSurface_RG32F: return {1, 1, 64, 64};
    case eSurface_RGB565: case eSurface_ARGB1555: case eSurface_ARGB4: case eSurface_AL8: case eSurface_L16:
    case eSurface_R16F: case eSurface_DepthPCF16: case eSurface_Depth16:
        return {1, 1, 16, 16};
    case eSurface_A8: case eSurface_L8: return {1, 1, 8, 8};
    case eSurface_RGBA32F: return {1, 1, 128, 128};
    case eSurface_DXT1: case eSurface_DXT5A: case eSurface_CTX1: return {4, 4, 64, 4};
    case eSurface_DXT3: case eSurface_DXT5: case eSurface_DXN: return {4, 4, 128, 8};
    case eSurface_PVRTC2: case eSurface_PVRTC2a: return {4, 8, 64, 2};
    case eSurface_PVRTC4: case eSurface_PVRTC4a: return {4, 4, 64, 4};
    default: return {1, 1, 0, 0};
    }
}

uint32_t K3Texture::ComputeMipCount(int32_t format, uint32_t width, uint32_t height) {
    const K3FormatBlockInfo b = GetFormatBlockInfo(format);
    uint32_t count = 1;
    for (uint32_t w = width / 2, h = height / 2; w >= b.mBlockWidth && h >= b.mBlockHeight && w && h;
         w /= 2, h /= 2)
        ++count;
    return count;
}

uint32_t K3Texture::EstimateSize(int32_t format, uint32_t width, uint32_t height, uint32_t levels) {
    if (levels == 0) levels = ComputeMipCount(format, width, height);
    const uint32_t bpp = GetFormatBlockInfo(format).mBitsPerPixel;
    uint64_t sum = 0;
    uint32_t w = width, h = height;
    for (uint32_t l = 0; l < levels; ++l) {
        sum += (uint64_t(w) * h * bpp + 7) / 8;
        if (w == 1 && h == 1) break;
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
    }
    return uint32_t(std::min<uint64_t>(sum, INT32_MAX));
}

// ---- device objects ----

K3Texture_D3D::~K3Texture_D3D() { ForgetEffectTexture(this); }

void K3Texture_D3D::DropDeviceObjects() {
    // A stage the effects think holds this texture no longer does.
    ForgetEffectTexture(this);
    mpSurface = nullptr;
    mpOwnedSurface.reset();
    mpTexture.reset();
}

void K3Texture_D3D::WrapSurface(d3d::Surface* surface) {
    DropDeviceObjects();
    SetResourceSize(0);
    mpSurface = surface;
    if (!surface) return;
    mWidth = surface->GetWidth();
    mHeight = surface->GetHeight();
    mSurfaceFormat = RenderDevice::SurfaceFormatFromD3DFormat(surface->GetFormat());
    mNumMipLevels = mNumMipLevelsAllocated = mNumMipLevelsRequested = mNumMipLevelsRequired = mNumMipLevelsLoaded = 1;
    mSurfaceLayout = 2;
    mResourceUsage = eResourceUsage_RenderTarget;
}

void K3Texture::ReleaseTextureDeviceObjects() {
    DropDeviceObjects();
    SetResourceSize(0);
}

bool K3Texture::CreateDeviceTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                    uint32_t format, uint32_t pool, int32_t sizeHint,
                                    std::unique_ptr<d3d::Texture>& out) {
    d3d::Device* device = RenderDevice::GetDevice();
    if (!device) return false;
    for (int32_t attempt = 1;; ++attempt) {
        const d3d::HRESULT hr = device->CreateTexture(width, height, levels, usage, format, pool, out);
        if (hr == d3d::kOk) return out != nullptr;
        out.reset();
        if (attempt > 3 || !RenderDevice::HandleError(hr, RenderDevice::RetrySizeHint(attempt, sizeHint))) return false;
    }
}

bool K3Texture::CreateFromDescription(const K3TextureDesc& desc) {
    if (desc.mWidth <= 0 || desc.mHeight <= 0) return false;
    const uint32_t full = ComputeMipCount(desc.mFormat, uint32_t(desc.mWidth), uint32_t(desc.mHeight));
    const uint32_t levels = desc.mNumMips <= 0 || uint32_t(desc.mNumMips) > full ? full : uint32_t(desc.mNumMips);
    SetResourceType(desc.mUsage == eResourceUsage_RenderTarget ? eRenderResource_RenderTarget
                                                                : eRenderResource_MiscTexture);
    const uint32_t textureFormat = DeviceFormatFor(desc.mFormat, desc.mUsage);
    const uint32_t depthFormat = DepthFormatFor(desc.mFormat);
    if (!textureFormat && !depthFormat) return false;
    ReleaseTextureDeviceObjects();
    mSurfaceFormat = desc.mFormat;
    mResourceUsage = desc.mUsage;
    mSurfaceLayout = desc.mLayout;
    mWidth = uint32_t(desc.mWidth);
    mHeight = uint32_t(desc.mHeight);
    mNumMipLevels = levels;

    const K3FormatBlockInfo block = GetFormatBlockInfo(desc.mFormat);
    const uint32_t width = RoundUp(mWidth, block.mBlockWidth), height = RoundUp(mHeight, block.mBlockHeight);
    uint32_t usage = 0, pool = d3d::kPoolDefault;
    switch (desc.mUsage) {
    case eResourceUsage_Dynamic: usage = d3d::kUsageDynamic; break;
    case eResourceUsage_System: pool = d3d::kPoolScratch; break;
    case eResourceUsage_RenderTarget:
        usage = desc.mFormat >= eSurface_DepthPCF16 && desc.mFormat <= eSurface_DepthStencil32
                    ? uint32_t(d3d::kUsageDepthStencil)
                    : uint32_t(d3d::kUsageRenderTarget);
        break;
    default: pool = ManagedPool(); break;
    }
    // Sized by what the device holds; a device format without a surface format of its own
    // (the float and vendor depth formats) by the format asked for.
    int32_t heldFormat = RenderDevice::SurfaceFormatFromD3DFormat(textureFormat ? textureFormat : depthFormat);
    if (heldFormat < 0) heldFormat = desc.mFormat;
    const int32_t size = int32_t(EstimateSize(heldFormat, width, height, levels));

    bool made = false;
    if (depthFormat && !textureFormat) {
        d3d::Device* device = RenderDevice::GetDevice();
        for (int32_t attempt = 1; device; ++attempt) {
            const d3d::HRESULT hr = device->CreateDepthStencilSurface(width, height, depthFormat, mpOwnedSurface);
            if (hr == d3d::kOk && mpOwnedSurface) {
                made = true;
                break;
            }
            mpOwnedSurface.reset();
            if (attempt > 3 || !RenderDevice::HandleError(hr, RenderDevice::RetrySizeHint(attempt, size))) break;
        }
        mpSurface = mpOwnedSurface.get();
    } else {
        made = CreateDeviceTexture(width, height, levels, usage, textureFormat, pool, size, mpTexture);
        if (made && desc.mUsage == eResourceUsage_RenderTarget && !mpSurface)
            mpSurface = mpTexture->GetSurfaceLevel(0);
    }
    // Only memory the device handed out is counted.
    SetResourceSize(made ? size : 0);
    mNumMipLevelsAllocated = mNumMipLevelsRequested = mNumMipLevelsRequired = mNumMipLevelsLoaded = mNumMipLevels;
    return true;
}

bool K3Texture::EnsureAllocatedLevels(int32_t wanted) {
    const uint32_t deviceFormat = RenderDevice::GetSurfaceFormat(mSurfaceFormat);
    if (!deviceFormat) return false;
    const uint32_t a = IsBlockCompressed(deviceFormat) ? 4 : 1;
    uint32_t w = RoundUp(mWidth, a), h = RoundUp(mHeight, a);
    uint32_t levels = mNumMipLevels;
    const int32_t drops = std::max(0, int32_t(mNumMipLevels) - wanted);
    for (int32_t i = 0; i < drops; ++i) {
        const uint32_t w2 = std::max(1u, w / 2), h2 = std::max(1u, h / 2);
        if (w2 % a || h2 % a) break;
        --levels;
        w = w2;
        h = h2;
    }
    if (levels <= mNumMipLevelsAllocated || mNumMipLevelsAllocated == mNumMipLevels) return true;

    const int32_t size =
        int32_t(EstimateSize(RenderDevice::SurfaceFormatFromD3DFormat(deviceFormat), w, h, levels));
    std::unique_ptr<d3d::Texture> grown;
    if (!CreateDeviceTexture(RoundUp(w, a), RoundUp(h, a), levels, 0, deviceFormat, ManagedPool(), size, grown))
        return false;
    if (mpTexture) {
        const uint32_t old = std::min(mNumMipLevelsAllocated, mpTexture->GetLevelCount());
        for (uint32_t i = 0; i < old && i < levels; ++i)
            d3d::CopyLevel(*mpTexture, old - 1 - i, *grown, levels - 1 - i, RenderDevice::GetDevice());
    }
    mpTexture = std::move(grown);
    ForgetEffectTexture(this);
    mNumMipLevelsAllocated = levels;
    SetResourceSize(size);
    return true;
}

d3d::Texture* K3Texture::LevelTexture(int32_t level, uint32_t& deviceLevel) const {
    if (!mpTexture || level < 0 || uint32_t(level) >= mNumMipLevels) return nullptr;
    if (mpSurface) {
        // A render target's one surface is its level 0.
        deviceLevel = 0;
        return mpTexture.get();
    }
    const int32_t missing = int32_t(mNumMipLevels) - int32_t(mNumMipLevelsAllocated);
    const int32_t mapped = missing > 0 ? level - missing : level;
    if (mapped < 0 || uint32_t(mapped) >= mpTexture->GetLevelCount()) return nullptr;
    deviceLevel = uint32_t(mapped);
    return mpTexture.get();
}

bool K3Texture::LockLevel(K3TextureLock& out, int32_t format, int32_t level, bool ensureLoaded, bool write) {
    uint32_t deviceLevel = 0;
    d3d::Texture* texture = LevelTexture(level, deviceLevel);
    d3d::SurfaceDesc desc;
    if (!texture || texture->GetLevelDesc(deviceLevel, desc) != d3d::kOk) {
        out.Clear();
        return false;
    }
    out.Clear();
    const K3FormatBlockInfo block = GetFormatBlockInfo(format);
    out.mBlocksAcross = (desc.Width + block.mBlockWidth - 1) / block.mBlockWidth;
    out.mBlocksDown = (desc.Height + block.mBlockHeight - 1) / block.mBlockHeight;
    out.mBitsPerBlock = block.mBitsPerBlock;
    const uint32_t rowBytes = (block.mBitsPerBlock * out.mBlocksAcross + 7) / 8;
    const uint32_t wanted = RenderDevice::D3DFormatFromSurfaceFormat(format);
    const bool direct = desc.Format == wanted && (desc.Pool != d3d::kPoolDefault ||
                                                  ((desc.Usage & d3d::kUsageDynamic) && ensureLoaded));
    if (direct) {
        d3d::LockedRect locked;
        if (texture->LockRect(deviceLevel, locked, nullptr, write ? 0u : uint32_t(d3d::kLockReadOnly)) != d3d::kOk) {
            out.Clear();
            return false;
        }
        out.mpData = locked.pBits;
        out.mPitch = desc.Format == d3d::kFmtATI1 || desc.Format == d3d::kFmtATI2 ? int32_t(rowBytes) : locked.Pitch;
    } else {
        out.mpTempBuffer = EngineHeap::Alloc(std::max<size_t>(size_t(rowBytes) * out.mBlocksDown, 1), 16);
        if (out.mpTempBuffer) std::memset(out.mpTempBuffer, 0, size_t(rowBytes) * out.mBlocksDown);
        if (out.mpTempBuffer && ensureLoaded)
            out.mbReadBack = ReadBack(*texture, deviceLevel, wanted, static_cast<uint8_t*>(out.mpTempBuffer), rowBytes,
                                      out.mBlocksDown);
        out.mpData = out.mpTempBuffer;
        out.mPitch = int32_t(rowBytes);
    }
    out.mFormat = format;
    out.mLevel = level;
    out.mLevelCount = 1;
    out.mbWrite = write;
    return out.mpData != nullptr;
}

void* K3Texture::Lock(K3TextureLock& out, int32_t format, int32_t level, bool ensureLoaded, bool write) {
    if (ensureLoaded) {
        RequestMips();
        WaitWhilePending();
    }
    if (format == -1) format = mSurfaceFormat;
    if (mbLocked) return nullptr;
    if (!LockLevel(out, format, level, ensureLoaded, write)) return nullptr;
    mbLocked = true;
    return out.mpData;
}

void K3Texture::UnlockLevel(K3TextureLock& lock) {
    uint32_t deviceLevel = 0;
    d3d::Texture* texture = LevelTexture(lock.mLevel, deviceLevel);
    if (texture) {
        if (lock.mpTempBuffer) {
            if (lock.mbWrite)
                Upload(*texture, deviceLevel, RenderDevice::D3DFormatFromSurfaceFormat(lock.mFormat),
                       static_cast<const uint8_t*>(lock.mpTempBuffer), uint32_t(lock.mPitch), lock.mBlocksAcross,
                       lock.mBlocksDown);
        } else {
            texture->UnlockRect(deviceLevel);
        }
    }
    lock.FreeBuffer();
    if (lock.mbWrite && mpTexture && !RenderDevice::HasCap(eRenderCap_Direct3D9Ex))
        mpTexture->SetLOD(std::min(mNumMipLevelsAllocated - mNumMipLevelsLoaded, mNumMipLevelsAllocated - 1));
}

void K3Texture::Unlock(K3TextureLock& lock) { UnlockLevel(lock); }

void K3Texture::UnlockAndClear(K3TextureLock& lock) {
    if (!mbLocked || lock.mLevel < 0) return;
    Unlock(lock);
    lock.Clear();
    mbLocked = false;
}

// ---- streaming ----

uint32_t K3Texture::GetQualityLimitedMipCount() const {
    if (mType == eTxSDFDetailMap || mType == eTxEnvMap || mType == eTxToonLookup || mNumMipLevels == 0)
        return mNumMipLevels;
    const int32_t quality = std::max(RenderDevice::GetTextureQuality(), 0);
    return mNumMipLevels - std::min(uint32_t(quality), mNumMipLevels - 1);
}

void K3Texture::RequestMips() {
    const uint32_t target = GetQualityLimitedMipCount();
    mNumMipLevelsRequired = mNumMipLevelsRequested = target;
    if (mNumMipLevelsLoaded >= target) return;
    if (!mPendingRequest) StartBatch();
    else if (AsyncStreamManager* manager = AsyncStreamManager::GetInstance())
        manager->SetRequestPriority(mPendingRequest, kUrgentClass, 0.0f);
}

// The mesh's level is not used: both ask for the quality-limited chain.
void K3Texture::RequestMipLevels(float) { RequestMips(); }
void K3Texture::RequestHiddenMipLevels(float) { RequestMips(); }

bool K3Texture::RegionFits(const RegionStreamHeader& region, uint64_t offset, uint64_t windowSize) const {
    uint32_t deviceLevel = 0;
    d3d::Texture* texture = LevelTexture(region.mMipIndex, deviceLevel);
    d3d::SurfaceDesc desc;
    if (!texture || region.mMipCount < 1 || region.mDataSize < 0 || region.mPitch < 0 ||
        texture->GetLevelDesc(deviceLevel, desc) != d3d::kOk)
        return false;
    const K3FormatBlockInfo block = GetFormatBlockInfo(mSurfaceFormat);
    const uint32_t across = (desc.Width + block.mBlockWidth - 1) / block.mBlockWidth;
    const uint32_t down = (desc.Height + block.mBlockHeight - 1) / block.mBlockHeight;
    const uint32_t rowBytes = (block.mBitsPerBlock * across + 7) / 8;
    return uint32_t(region.mPitch) >= rowBytes && uint64_t(uint32_t(region.mDataSize)) <= uint64_t(region.mPitch) * down &&
           offset + uint64_t(uint32_t(region.mDataSize)) <= windowSize;
}

void K3Texture::StartBatch() {
    const uint32_t target = GetQualityLimitedMipCount();
    const uint32_t need = std::min(target, mNumMipLevelsRequested + 1);
    if (!mpDataStream || mRegionHeaders.empty()) return;
    if (RenderDevice::GetDevice() && !RenderDevice::GetSurfaceFormat(mSurfaceFormat)) {
        // Said once: without its data stream the texture asks no more.
        Report(mName, ("its format " + std::to_string(mSurfaceFormat) + " is not supported; it is not loaded").c_str());
        DropDataStream();
        return;
    }
    if (!EnsureAllocatedLevels(int32_t(need))) return;
    const uint32_t limit = mNumMipLevelsLoaded >= mNumMipLevelsRequired ? mNumMipLevelsRequested : mNumMipLevelsRequired;

    DataStreamInfo info;
    mpDataStream->GetInfo(info);
    uint64_t taken = 0;
    uint32_t bytes = 0;
    int32_t end = miBatchEndRegion;
    uint64_t offset = mDataOffset;
    while (end < int32_t(mRegionHeaders.size()) && mNumMipLevelsLoaded + taken < limit && bytes < kBatchBytes) {
        const RegionStreamHeader& region = mRegionHeaders[size_t(end)];
        // The region is checked against the level it fills before anything is read.
        if (!RegionFits(region, offset, info.mSize)) {
            Report(mName, ("its stored region " + std::to_string(end) +
                           " does not fit its level or the data; the rest is not loaded")
                              .c_str());
            DropDataStream();
            return;
        }
        taken += uint32_t(region.mMipCount);
        bytes += uint32_t(region.mDataSize);
        offset += uint32_t(region.mDataSize);
        ++end;
    }
    if (end == miBatchEndRegion) return;
    miBatchFirstRegion = miBatchEndRegion;
    miBatchEndRegion = end;

    AsyncStreamParams params;
    params.mpStream = mpDataStream;
    params.mOffset = mDataOffset;
    params.mSize = bytes;
    params.mpCallback = &K3Texture::OnDataRead;
    params.mpCallbackData = this;
    const bool urgent = mNumMipLevelsLoaded < mNumMipLevelsRequired;
    params.mPriorityClass = urgent ? kUrgentClass : kBackgroundClass;
    params.mDeadline = urgent ? 0.0f : float(int32_t(mNumMipLevelsLoaded) - int32_t(mNumMipLevelsRequired) + 1);
    mbReadIntoLock = false;
    if (end - miBatchFirstRegion == 1) {
        const RegionStreamHeader& region = mRegionHeaders[size_t(miBatchFirstRegion)];
        if (Lock(mStreamLock, -1, region.mMipIndex, false, true) && mStreamLock.mPitch == region.mPitch) {
            params.mpBuffer = mStreamLock.mpData;
            params.mBufferSize = bytes;
            mbReadIntoLock = true;
        }
    }
    AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
    if (!manager) {
        // No lanes: the read is made here and completed at once.
        std::vector<uint8_t> data(mbReadIntoLock ? 0 : bytes);
        DataStreamIORequest request;
        request.mpBuffer = mbReadIntoLock ? params.mpBuffer : data.data();
        request.mSize = bytes;
        request.mOffset = params.mOffset;
        const bool ok = mpDataStream->Read(request) && request.mBytesDone == bytes;
        AsyncStreamResult result;
        static_cast<AsyncStreamParams&>(result) = params;
        result.mpBuffer = request.mpBuffer;
        result.mStatus = ok ? kAsyncStreamDone : kAsyncStreamFailed;
        result.mBytesDone = request.mBytesDone;
        mPendingRequest = 0;
        DataRead(result);
        return;
    }
    mPendingRequest = manager->QueueRead(params);
    if (!mPendingRequest) {
        UnlockAndClear(mStreamLock);
        DropDataStream();
    }
}

void K3Texture::OnDataRead(const AsyncStreamResult& result) {
    if (auto* texture = static_cast<K3Texture*>(result.mpCallbackData)) texture->DataRead(result);
}

void K3Texture::DataRead(const AsyncStreamResult& result) {
    mPendingRequest = 0;
    if (result.mStatus != kAsyncStreamDone || result.mBytesDone != result.mSize || !result.mpBuffer) {
        UnlockAndClear(mStreamLock);
        DropDataStream();
        return;
    }
    const auto* data = static_cast<const uint8_t*>(result.mpBuffer);
    for (int32_t i = miBatchFirstRegion; i < miBatchEndRegion; ++i) {
        const RegionStreamHeader& region = mRegionHeaders[size_t(i)];
        if (mStreamLock.mLevel != region.mMipIndex && !Lock(mStreamLock, -1, region.mMipIndex, false, true)) {
            DropDataStream();
            return;
        }
        // A level counts as loaded only when its region holds every row of it: the rest would
        // be bytes nobody stored, shown and written back as if they were.
        const uint32_t levelRowBytes = (mStreamLock.mBitsPerBlock * mStreamLock.mBlocksAcross + 7) / 8;
        const uint64_t covers = mStreamLock.mBlocksDown == 0 ? 0
                                : uint64_t(uint32_t(region.mPitch)) * (mStreamLock.mBlocksDown - 1) + levelRowBytes;
        if (region.mPitch <= 0 || uint64_t(uint32_t(region.mDataSize)) < covers) {
            Report(mName, ("level " + std::to_string(region.mMipIndex) + " is left unloaded: its region holds " +
                           std::to_string(uint32_t(region.mDataSize)) + " bytes of " + std::to_string(covers))
                              .c_str());
            UnlockAndClear(mStreamLock);
            mbReadIntoLock = false;
            DropDataStream();
            return;
        }
        if (mStreamLock.mPitch == region.mPitch) {
            if (!mbReadIntoLock) std::memcpy(mStreamLock.mpData, data, size_t(uint32_t(region.mDataSize)));
        } else {
            const uint32_t rowBytes = (mStreamLock.mBitsPerBlock * mStreamLock.mBlocksAcross + 7) / 8;
            auto* out = static_cast<uint8_t*>(mStreamLock.mpData);
            for (uint32_t row = 0; row < mStreamLock.mBlocksDown &&
                                   uint64_t(row) * uint32_t(region.mPitch) + rowBytes <= uint32_t(region.mDataSize);
                 ++row)
                std::memcpy(out + size_t(row) * uint32_t(mStreamLock.mPitch), data + size_t(row) * uint32_t(region.mPitch),
                            rowBytes);
        }
        // A region's count cannot load levels the texture does not have.
        mNumMipLevelsLoaded =
            uint32_t(std::min<uint64_t>(uint64_t(mNumMipLevelsLoaded) + uint32_t(region.mMipCount), mNumMipLevels));
        mDataOffset += uint32_t(region.mDataSize);
        UnlockAndClear(mStreamLock);
        data += uint32_t(region.mDataSize);
    }
    mbReadIntoLock = false;
    miBatchFirstRegion = miBatchEndRegion;
    if (mNumMipLevelsLoaded < mNumMipLevelsRequested) StartBatch();
    else if (mNumMipLevelsLoaded >= GetQualityLimitedMipCount()) DropDataStream();
}

void K3Texture::DropDataStream() { mpDataStream = nullptr; }

void K3Texture::WaitForPending() {
    const AsyncStreamHandle pending = mPendingRequest;
    if (!pending) return;
    if (AsyncStreamManager* manager = AsyncStreamManager::GetInstance()) manager->WaitForRequest(pending);
    if (mPendingRequest == pending) {
        // The manager has no such read: nothing will complete it.
        mPendingRequest = 0;
        UnlockAndClear(mStreamLock);
        DropDataStream();
    }
}

void K3Texture::WaitWhilePending() {
    while (mPendingRequest) WaitForPending();
}

bool K3Texture::IsFullyLoaded() const {
    if (!mpDataStream || mRegionHeaders.empty()) return true;
    return mNumMipLevelsLoaded == GetQualityLimitedMipCount();
}

void K3Texture::LoadAllMips() {
    if (!mpDataStream || mRegionHeaders.empty()) return;
    RequestMips();
    while (!IsFullyLoaded() && mPendingRequest) WaitForPending();
}

void K3Texture::WaitForRequiredMips() {
    if (miLastWaitFrame == gFrameStamp) return;
    WaitForPending();
    while (mNumMipLevelsLoaded < mNumMipLevelsRequired && mPendingRequest) WaitForPending();
    miLastWaitFrame = gFrameStamp;
}

void K3Texture::EnsureMipsRequested() {
    if (mNumMipLevelsLoaded != mNumMipLevels) RequestMips();
}

void K3Texture::NextFrame() { ++gFrameStamp; }
int32_t K3Texture::GetFrameStamp() { return gFrameStamp; }

// ---- fills ----

bool K3Texture::CreateSolidColor(const Color& color) {
    K3TextureDesc desc;
    desc.mFormat = eSurface_ARGB8;
    desc.mWidth = desc.mHeight = desc.mNumMips = 1;
    if (!CreateFromDescription(desc)) return false;
    K3TextureLock lock;
    auto* bits = static_cast<uint8_t*>(Lock(lock, -1, 0, false, true));
    if (bits) PackARGB8(bits, color);
    UnlockAndClear(lock);
    mAlphaMode = eTxNoAlpha;
    mColorMode = eTxColorFull;
    return bits != nullptr;
}

bool K3Texture::CreateGradient(const Color& from, const Color& to, int32_t steps) {
    K3TextureDesc desc;
    desc.mFormat = eSurface_ARGB8;
    desc.mWidth = 64;
    desc.mHeight = desc.mNumMips = 1;
    if (!CreateFromDescription(desc)) return false;
    const Color span(to.r - from.r, to.g - from.g, to.b - from.b, to.a - from.a);
    const Color step = steps > 1 ? span * (1.0f / float(steps - 1)) : span;
    // Fewer than one step still fills one band (no division by zero).
    const int32_t band = std::clamp(int32_t(std::ceil(64.0 / double(std::max(steps, 1)))), 1, 64);
    K3TextureLock lock;
    auto* bits = static_cast<uint8_t*>(Lock(lock, -1, 0, false, true));
    Color c = from;
    for (int32_t x = 0; bits && x < 64; ++x) {
        PackARGB8(bits + x * 4, c);
        if ((x + 1) % band == 0) c += step;
    }
    UnlockAndClear(lock);
    mAlphaMode = eTxNoAlpha;
    mColorMode = eTxColorFull;
    return bits != nullptr;
}
