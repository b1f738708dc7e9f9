// The texture's description, meta operations, stored form, copy and clear.
#include "renderdevice/K3Texture.h"

#include <new>
#include <string>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "renderdevice/K3GlslEffect.h"
#include "resource/HandleObjectInfo.h"
#include "stream/AsyncStreamManager.h"

namespace {

// Flag bit 0 of the meta stream: its textures were loaded while it was read.
constexpr uint32_t kStreamFlagLoadedAtOnce = MetaStreamInterface::eStreamFlag_Corrected;

K3Texture* AsTexture(void* obj) { return static_cast<K3Texture*>(obj); }

int AttachToHandle(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    K3Texture* texture = AsTexture(obj);
    auto* info = static_cast<HandleObjectInfo*>(arg);
    texture->mpHandleInfo = info;
    info->SetObjectSizeKB(sizeof(K3Texture));
    info->SetSecondarySizeKB(uint64_t(std::max(texture->GetResourceSize(), 0)));
    return eMetaOp_Succeed;
}

int AddToChore(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

int GetLength(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!arg) return eMetaOp_Fail;
    *static_cast<float*>(arg) = -1.0f;
    return eMetaOp_Succeed;
}

int LoadDependantResources(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    if (!obj) return eMetaOp_Fail;
    AsTexture(obj)->LoadAllMips();
    return eMetaOp_Succeed;
}

int SetObjectName(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    AsTexture(obj)->mName = *static_cast<const String*>(arg);
    return eMetaOp_Succeed;
}

int SerializeTexture(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    return AsTexture(obj)->Serialize(*static_cast<MetaStreamInterface*>(arg));
}

int32_t ResourceTypeFor(int32_t textureType) {
    switch (textureType) {
    case eTxLightmap_V0: case eTxStaticShadowMap: case eTxLightmapHDR: case eTxLightmapHDRScaled:
        return eRenderResource_LightmapTexture;
    case eTxBumpmap: case eTxNormalMap: return eRenderResource_NormalmapTexture;
    case eTxDetailMap: case eTxSDFDetailMap: return eRenderResource_DetailTexture;
    case eTxStandard: return eRenderResource_DiffuseTexture;
    default: return eRenderResource_MiscTexture;
    }
}

bool SerializeHeader(MetaStreamInterface& s, K3Texture::RegionStreamHeader& h) {
    return s.Serialize4Bytes(&h.mMipIndex) && s.Serialize4Bytes(&h.mMipCount) && s.Serialize4Bytes(&h.mDataSize) &&
           s.Serialize4Bytes(&h.mPitch);
}

// The texture's stored size and level count against what the device can make; the answer
// is empty when they fit, else why not.
std::string TextureStoredSizeProblem(const K3Texture& t) {
    // An empty record (no levels: a font's page written without data) makes no device texture.
    if ((t.mWidth == 0 || t.mHeight == 0) && t.mNumMipLevels > 0)
        return "its size " + std::to_string(t.mWidth) + " x " + std::to_string(t.mHeight) + " is empty";
    const plat::d3d9::Caps& caps = RenderDevice::GetDeviceCaps();
    const uint32_t maxW = caps.MaxTextureWidth ? caps.MaxTextureWidth : plat::d3d9::kMaxTextureSide;
    const uint32_t maxH = caps.MaxTextureHeight ? caps.MaxTextureHeight : plat::d3d9::kMaxTextureSide;
    if (t.mWidth > maxW || t.mHeight > maxH)
        return "its size " + std::to_string(t.mWidth) + " x " + std::to_string(t.mHeight) + " exceeds the device's " +
               std::to_string(maxW) + " x " + std::to_string(maxH);
    const uint32_t chain = plat::d3d9::FullMipChainLength(t.mWidth, t.mHeight);
    if (t.mNumMipLevels > chain)
        return std::to_string(t.mNumMipLevels) + " mip levels exceed the " + std::to_string(chain) +
               " of its size";
    return std::string();
}

// What the device may be asked to hold beyond the bytes a texture's data brings: small
// hand-made textures store only their smallest levels, but a few stored bytes must not
// ask for the largest levels there are.
constexpr uint64_t kTextureUnbackedBytes = 256 * 1024;

// The level chain against the data that fills it, checked before the device makes any
// level (loading allocates the whole chain it will fill at once). Empty when it fits, else
// why not.
std::string TextureDataProblem(const K3Texture& t, uint64_t dataBytes) {
    const uint64_t chainBytes = K3Texture::EstimateSize(t.mSurfaceFormat, t.mWidth, t.mHeight, t.mNumMipLevels);
    if (chainBytes <= dataBytes + kTextureUnbackedBytes) return std::string();
    return "its " + std::to_string(t.mNumMipLevels) + " levels of " + std::to_string(t.mWidth) + " x " +
           std::to_string(t.mHeight) + " need " + std::to_string(chainBytes) + " bytes, its data holds " +
           std::to_string(dataBytes);
}

} // namespace

void K3ToonGradientRegion::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, K3ToonGradientRegion, mColor, 0);
    GE_META_MEMBER(d, K3ToonGradientRegion, mSize, 0);
    GE_META_MEMBER(d, K3ToonGradientRegion, mGradientSize, 0);
}

void K3Texture::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, K3Texture, mVersion, 0);
    GE_META_MEMBER(d, K3Texture, mSamplerState, 0);
    GE_META_MEMBER(d, K3Texture, mPlatform, 0);
    GE_META_MEMBER(d, K3Texture, mName, 0);
    GE_META_MEMBER(d, K3Texture, mImportName, 0);
    GE_META_MEMBER(d, K3Texture, mImportScale, 0);
    GE_META_MEMBER(d, K3Texture, mToolProps, 0);
    GE_META_MEMBER(d, K3Texture, mNumMipLevels, 0);
    GE_META_MEMBER(d, K3Texture, mWidth, 0);
    GE_META_MEMBER(d, K3Texture, mHeight, 0);
    GE_META_MEMBER(d, K3Texture, mSurfaceFormat, 0);
    GE_META_MEMBER(d, K3Texture, mResourceUsage, 0);
    GE_META_MEMBER(d, K3Texture, mType, 0);
    GE_META_MEMBER(d, K3Texture, mNormalMapFormat, 0);
    GE_META_MEMBER(d, K3Texture, mHDRLightmapScale, 0);
    GE_META_MEMBER(d, K3Texture, mToonGradientCutoff, 0);
    GE_META_MEMBER(d, K3Texture, mAlphaMode, 0);
    GE_META_MEMBER(d, K3Texture, mColorMode, 0);
    GE_META_MEMBER(d, K3Texture, mUVOffset, 0);
    GE_META_MEMBER(d, K3Texture, mUVScale, 0);
    GE_META_MEMBER(d, K3Texture, mToonRegions, 0);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d) + 12;
    d.InstallOperation(MetaOperation_AttachToHandle, &AttachToHandle);
    d.InstallOperation(MetaOperation_AddToChore, &AddToChore);
    d.InstallOperation(MetaOperation_GetLength, &GetLength);
    d.InstallOperation(MetaOperation_LoadDependantResources, &LoadDependantResources);
    d.InstallOperation(MetaOperation_Serialize, &SerializeTexture);
    d.InstallOperation(MetaOperation_SetObjectName, &SetObjectName);
}

void K3Texture::RegisterDescription() { (void)::GetMetaClassDescription<K3Texture>(); }

K3Texture& K3Texture::operator=(const K3Texture& o) {
    if (this != &o) {
        this->K3Texture::~K3Texture();
        new (this) K3Texture(o);
    }
    return *this;
}

K3Texture::K3Texture() : mpClearCallbacks(std::make_unique<CallbackList>()) {}

K3Texture::K3Texture(const K3Texture& o)
    : K3Texture_D3D(o), mVersion(o.mVersion), mImportName(o.mImportName), mImportScale(o.mImportScale),
      mToolProps(o.mToolProps), mPlatform(o.mPlatform), mType(o.mType), mNormalMapFormat(o.mNormalMapFormat),
      mAlphaMode(o.mAlphaMode), mColorMode(o.mColorMode), mHDRLightmapScale(o.mHDRLightmapScale),
      mToonGradientCutoff(o.mToonGradientCutoff), mUVOffset(o.mUVOffset), mUVScale(o.mUVScale),
      mToonRegions(o.mToonRegions), mRegionHeaders(o.mRegionHeaders) {
    // The source's read completes into the source; once none is left, what it owns on the
    // device moves here, so that exactly one of the two ever releases it.
    auto& from = const_cast<K3Texture&>(o);
    from.WaitWhilePending();
    miBatchFirstRegion = from.miBatchFirstRegion;
    miBatchEndRegion = from.miBatchEndRegion;
    miLastWaitFrame = from.miLastWaitFrame;
    mDataOffset = from.mDataOffset;
    mpDataStream = from.mpDataStream;
    mpHandleInfo = from.mpHandleInfo;
    mNumMipLevelsAllocated = from.mNumMipLevelsAllocated;
    mNumMipLevelsRequested = from.mNumMipLevelsRequested;
    mNumMipLevelsRequired = from.mNumMipLevelsRequired;
    mNumMipLevelsLoaded = from.mNumMipLevelsLoaded;
    mpTexture = std::move(from.mpTexture);
    ForgetEffectTexture(&from);
    mpOwnedSurface = std::move(from.mpOwnedSurface);
    mpSurface = from.mpSurface;
    from.mpSurface = nullptr;
    mStreamLock.TakeFrom(from.mStreamLock);
    mbLocked = from.mbLocked;
    from.mbLocked = false;
    mpClearCallbacks = std::move(from.mpClearCallbacks);
    // The device memory went with the objects (the wait may have grown them): the source
    // no longer counts it, and holds no level.
    SetResourceSize(from.GetResourceSize());
    from.SetResourceSize(0);
    from.mNumMipLevelsAllocated = from.mNumMipLevelsLoaded = 0;
}

K3Texture::~K3Texture() {
    Clear();
    mpDataStream = nullptr;
}

CallbackList& K3Texture::GetClearCallbacks() {
    if (!mpClearCallbacks) mpClearCallbacks = std::make_unique<CallbackList>();
    return *mpClearCallbacks;
}

void K3Texture::Clear() {
    while (mPendingRequest) {
        const AsyncStreamHandle pending = mPendingRequest;
        if (AsyncStreamManager* manager = AsyncStreamManager::GetInstance()) manager->CancelRequest(pending);
        // A read the manager no longer knows has no completion to come.
        if (mPendingRequest == pending) {
            mPendingRequest = 0;
            DropDataStream();
        }
    }
    if (mpClearCallbacks) {
        mpClearCallbacks->CallAll(this, GetMetaClassDescription<K3Texture>());
        mpClearCallbacks->DeleteAll();
    }
    UnlockAndClear(mStreamLock);
    ReleaseTextureDeviceObjects();
    mWidth = mHeight = mNumMipLevels = 0;
    // Without device objects no level is allocated or loaded any more.
    mNumMipLevelsAllocated = mNumMipLevelsRequested = mNumMipLevelsRequired = mNumMipLevelsLoaded = 0;
    mType = 0;
    mSurfaceFormat = eSurface_Unknown;
}

int K3Texture::Serialize(MetaStreamInterface& s) {
    if (s.GetMode() == MetaStreamInterface::eMode_Write) return Write(s);
    return Read(s);
}

int K3Texture::Read(MetaStreamInterface& s) {
    // What the stream describes replaces what the texture held: its levels load afresh.
    WaitWhilePending();
    ReleaseTextureDeviceObjects();
    mNumMipLevelsAllocated = mNumMipLevelsRequested = mNumMipLevelsRequired = mNumMipLevelsLoaded = 0;
    MetaClassDescription* desc = GetMetaClassDescription<K3Texture>();
    if (Meta::MetaOperation_Serialize(this, desc, nullptr, &s) == eMetaOp_Fail) return eMetaOp_Fail;
    // Sizes are checked before anything is reserved or made for them.
    const std::string problem = TextureStoredSizeProblem(*this);
    if (!problem.empty()) {
        Report(ReportName(s), ("is refused: " + problem).c_str());
        mWidth = mHeight = mNumMipLevels = 0;
        mRegionHeaders.clear();
        mpDataStream = nullptr;
        return eMetaOp_Fail;
    }
    StreamHeader header;
    if (!s.Serialize4Bytes(&header.mRegionCount) || !s.Serialize4Bytes(&header.mAuxDataCount) ||
        !s.Serialize4Bytes(&header.mTotalDataSize))
        return eMetaOp_Fail;
    SetResourceType(ResourceTypeFor(mType));
    // Every header takes 16 stored bytes: a count the stream cannot hold is refused
    // before anything is reserved for it.
    if (header.mRegionCount < 0 || uint64_t(header.mRegionCount) * 16 > s.GetBytesLeft()) return eMetaOp_Fail;
    // The headers grow as they are read: the bytes left may be a compressed section's promise.
    mRegionHeaders.clear();
    mRegionHeaders.reserve(std::min<size_t>(size_t(header.mRegionCount), 64));
    for (int32_t i = 0; i < header.mRegionCount; ++i) {
        RegionStreamHeader region;
        if (!SerializeHeader(s, region)) return eMetaOp_Fail;
        if (region.mMipCount == 0) region.mMipCount = 1;
        mRegionHeaders.push_back(region);
    }
    if (header.mAuxDataCount > 0) {
        if (!s.BeginBlock()) return eMetaOp_Fail;
        s.SkipToEndOfBlock();
        if (!s.EndBlock()) return eMetaOp_Fail;
    }
    const bool streamed = s.BeginAsyncSection();
    mDataOffset = 0;
    miBatchFirstRegion = miBatchEndRegion = 0;
    mpDataStream = nullptr;
    if (header.mTotalDataSize > 0) mpDataStream = s.ReadSubStream(uint64_t(uint32_t(header.mTotalDataSize)));
    if (mpDataStream) {
        DataStreamInfo info;
        mpDataStream->GetInfo(info);
        const std::string problem = TextureDataProblem(*this, info.mSize);
        if (!problem.empty()) {
            if (streamed) s.EndAsyncSection();
            Report(ReportName(s), ("is refused: " + problem).c_str());
            mWidth = mHeight = mNumMipLevels = 0;
            mRegionHeaders.clear();
            mpDataStream = nullptr;
            return eMetaOp_Fail;
        }
    }
    if (streamed) {
        s.EndAsyncSection();
        if ((s.GetStreamFlags() & kStreamFlagLoadedAtOnce) == 0) {
            RequestMips();
            return eMetaOp_Succeed;
        }
    }
    LoadAllMips();
    s.SetStreamFlags(s.GetStreamFlags() | kStreamFlagLoadedAtOnce);
    return eMetaOp_Succeed;
}

String K3Texture::ReportName(MetaStreamInterface& s) const {
    const Symbol address = s.GetAddressSymbol();
    if (!address.IsEmpty()) return address.DisplayText();
    return mName;
}

void K3Texture::Report(const String& name, const char* what) {
    if (ConsoleBase* console = GetEngineConsole()) {
        const String text = "Texture " + (name.empty() ? String("(unnamed)") : name) + ": " + what + "\n";
        console->WriteMessage(0, "Render", text.c_str());
    }
}

bool K3Texture::LoadForWrite() {
    LoadAllMips();
    return mNumMipLevelsAllocated >= mNumMipLevels && mNumMipLevelsLoaded >= mNumMipLevels;
}

int K3Texture::Write(MetaStreamInterface& s) {
    const bool whole = LoadForWrite();
    mVersion = kCurrentVersion;
    // Only levels that hold their data are written: a missing one is not made up.
    if (!whole) return eMetaOp_NotApplicable;
    // A level count beyond the chain of its size has no levels to write.
    if (mNumMipLevels > plat::d3d9::FullMipChainLength(mWidth, mHeight)) return eMetaOp_Fail;
    MetaClassDescription* desc = GetMetaClassDescription<K3Texture>();
    if (Meta::MetaOperation_Serialize(this, desc, nullptr, &s) == eMetaOp_Fail) return eMetaOp_Fail;

    const uint64_t headerPos = s.GetPos();
    StreamHeader header;
    std::vector<RegionStreamHeader> regions(mNumMipLevels);
    for (RegionStreamHeader& region : regions) region = RegionStreamHeader{};
    bool ok = s.Serialize4Bytes(&header.mRegionCount) && s.Serialize4Bytes(&header.mAuxDataCount) &&
              s.Serialize4Bytes(&header.mTotalDataSize);
    for (RegionStreamHeader& region : regions) ok = ok && SerializeHeader(s, region);
    if (!ok) return eMetaOp_Fail;

    const bool streamed = s.BeginAsyncSection();
    static const uint8_t kZeros[4] = {};
    for (int32_t n = int32_t(mNumMipLevels) - 1; n >= 0 && ok; --n) {
        K3TextureLock lock;
        const uint8_t* bits = static_cast<const uint8_t*>(Lock(lock, -1, n, true, false));
        const uint32_t rowBytes = (lock.mBitsPerBlock * lock.mBlocksAcross + 7) / 8;
        const uint32_t pitch = (rowBytes + 3) / 4 * 4;
        RegionStreamHeader& region = regions[size_t(header.mRegionCount)];
        region = {n, 1, int32_t(pitch * lock.mBlocksDown), int32_t(pitch)};
        header.mRegionCount += 1;
        header.mTotalDataSize += region.mDataSize;
        if (!bits) {
            ok = false;
        } else if (uint32_t(lock.mPitch) == pitch) {
            ok = s.WriteData(bits, uint64_t(region.mDataSize));
        } else {
            for (uint32_t row = 0; row < lock.mBlocksDown && ok; ++row)
                ok = s.WriteData(bits + size_t(row) * uint32_t(lock.mPitch), rowBytes) &&
                     s.WriteData(kZeros, pitch - rowBytes);
        }
        UnlockAndClear(lock);
    }
    if (streamed) s.EndAsyncSection();
    if (!ok) return eMetaOp_Fail;

    const uint64_t endPos = s.GetPos();
    s.SetPos(headerPos);
    ok = s.Serialize4Bytes(&header.mRegionCount) && s.Serialize4Bytes(&header.mAuxDataCount) &&
         s.Serialize4Bytes(&header.mTotalDataSize);
    for (RegionStreamHeader& region : regions) ok = ok && SerializeHeader(s, region);
    s.SetPos(endPos);
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}
