#pragma once
// The texture resource ("d3dtx" files): its description, its stored form, and its life on
// the device: creation from a description, locks of one mip level (with the single-channel
// block emulation), streaming of the stored levels smallest first in batches of about
// 64 KB, the texture quality that leaves out the largest levels, and the two fills of
// built-in textures. Main thread only; stored data is read on the asynchronous stream
// manager's lanes and its completions come back on the main thread.
//
// Class tree: K3RenderResource <- K3TextureBase <- K3Texture_D3D <- K3Texture. A texture
// keeps its device objects across a device reset (slots 1 and 2 do nothing).
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Direct3D9.h"
#include "core/CallbackList.h"
#include "core/Color.h"
#include "core/ObjectId.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Vector.h"
#include "meta/DCArray.h"
#include "meta/MetaClass.h"
#include "renderdevice/K3RenderResource.h"
#include "renderdevice/K3SamplerStateBlock.h"
#include "renderdevice/RenderDevice.h"
#include "resource/EnumPlatformType.h"
#include "resource/ToolProps.h"
#include "stream/AsyncStreamParams.h"
#include "stream/DataStream.h"

class HandleObjectInfo;
class MetaStreamInterface;

enum ResourceUsage : int32_t {
    eResourceUsage_Static = 0,
    eResourceUsage_Dynamic = 1,
    eResourceUsage_System = 2,
    eResourceUsage_RenderTarget = 3, // not reflected
};

enum TextureType : int32_t {
    eTxUnknown = 0, eTxLightmap_V0 = 1, eTxBumpmap = 2, eTxNormalMap = 3, eTxSubsurfaceScatteringMap_V0 = 6,
    eTxSubsurfaceScatteringMap = 7, eTxDetailMap = 8, eTxStaticShadowMap = 9, eTxLightmapHDR = 10,
    eTxSDFDetailMap = 11, eTxEnvMap = 12, eTxSpecularColor = 13, eTxToonLookup = 14, eTxStandard = 15,
    eTxOutlineDiscontinuity = 16, eTxLightmapHDRScaled = 17,
};
enum TextureAlphaMode : int32_t { eTxAlphaUnkown = -1, eTxNoAlpha = 0, eTxAlphaTest = 1, eTxAlphaBlend = 2 };
enum TextureColorMode : int32_t {
    eTxColorUnknown = -1, eTxColorFull = 0, eTxColorBlack = 1, eTxColorGrayscale = 2, eTxColorGrayscaleAlpha = 3,
};

// More SurfaceFormat values than the device's table names.
constexpr int32_t eSurface_CTX1 = 69, eSurface_PVRTC2 = 80, eSurface_PVRTC4 = 81, eSurface_PVRTC2a = 82,
                  eSurface_PVRTC4a = 83, eSurface_BackBuffer = 128;

struct K3ToonGradientRegion {
    Color mColor{0.0f, 0.0f, 0.0f, 1.0f};
    float mSize = 0.0f;
    float mGradientSize = 0.0f;

    GE_META_CLASS("K3ToonGradientRegion", 0);
};

struct K3TextureDesc {
    int32_t mFormat = eSurface_Unknown;
    int32_t mUsage = eResourceUsage_Static;
    int32_t mLayout = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mNumMips = 0; // 0: the full chain
};

// One locked mip level. A temporary buffer (16-byte aligned) is the lock's own and goes
// at unlock.
struct K3TextureLock {
    void* mpData = nullptr;
    int32_t mPitch = 0;
    int32_t mFormat = eSurface_Unknown;
    int32_t mLevel = -1;
    int32_t mLevelCount = 0;
    uint32_t mBlocksAcross = 0;
    uint32_t mBlocksDown = 0;
    uint32_t mBitsPerBlock = 0;
    bool mbReadBack = false;
    bool mbWrite = false;
    void* mpTempBuffer = nullptr;

    K3TextureLock() = default;
    K3TextureLock(const K3TextureLock&) = delete;
    K3TextureLock& operator=(const K3TextureLock&) = delete;
    ~K3TextureLock() { FreeBuffer(); }
    // Back to format -1, level -1, everything else 0 (the buffer freed).
    void Clear();
    void FreeBuffer();
    // Takes other's record over (other is cleared without freeing).
    void TakeFrom(K3TextureLock& other);
};

struct K3FormatBlockInfo {
    uint32_t mBlockWidth = 1;
    uint32_t mBlockHeight = 1;
    uint32_t mBitsPerBlock = 0;
    uint32_t mBitsPerPixel = 0;
};

class K3TextureBase : public K3RenderResource {
public:
    String mName;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mNumMipLevels = 0;
    int32_t mSurfaceFormat = eSurface_Unknown;
    int32_t mSurfaceLayout = 0;
    int32_t mResourceUsage = eResourceUsage_Static;
    uint32_t mNumMipLevelsAllocated = 0;
    uint32_t mNumMipLevelsRequested = 0;
    uint32_t mNumMipLevelsRequired = 0;
    uint32_t mNumMipLevelsLoaded = 0;
    K3SamplerStateBlock mSamplerState = K3SamplerStateBlock::GetDefault();
    // What sort keys and parameter hashes take for this texture (never its address).
    ObjectId mObjectId;
};

class K3Texture_D3D : public K3TextureBase {
public:
    K3Texture_D3D() = default;
    // The description only: device objects are never shared (K3Texture's copy moves them).
    K3Texture_D3D(const K3Texture_D3D& other) : K3TextureBase(other) {}
    K3Texture_D3D& operator=(const K3Texture_D3D&) = delete;
    // Leaves the effects' texture caches.
    ~K3Texture_D3D() override;

    void ReleaseDeviceObjects() override {}
    void RestoreDeviceObjects() override {}

    // The back buffer or depth buffer as a one-level texture (the surface is the
    // device's: not owned). Layout 2, usage 3, size 0.
    void WrapSurface(plat::d3d9::Surface* surface);

    plat::d3d9::Surface* GetDeviceSurface() const { return mpSurface; }
    plat::d3d9::Texture* GetDeviceTexture() const { return mpTexture.get(); }

protected:
    // Lets go of both device objects (the resource size is the caller's).
    void DropDeviceObjects();

    plat::d3d9::Surface* mpSurface = nullptr;               // what the texture draws into or wraps
    std::unique_ptr<plat::d3d9::Surface> mpOwnedSurface;    // a depth-stencil surface made for it
    std::unique_ptr<plat::d3d9::Texture> mpTexture;         // the mNumMipLevelsAllocated smallest levels
};

class K3Texture : public K3Texture_D3D {
public:
    struct RegionStreamHeader {
        int32_t mMipIndex = 0;
        int32_t mMipCount = 1;
        int32_t mDataSize = 0;
        int32_t mPitch = 0;
    };
    struct StreamHeader {
        int32_t mRegionCount = 0;
        int32_t mAuxDataCount = 0;
        int32_t mTotalDataSize = 0;
    };
    static constexpr int32_t kCurrentVersion = 4;
    static constexpr uint32_t kBatchBytes = 65536;

    K3Texture();
    // Takes over the source's device objects, lock record and clear callbacks once its
    // pending reads are done; the source keeps none of them (docs/textures.md).
    K3Texture(const K3Texture& other);
    // As the copy: what this texture held is released first (arrays of textures move
    // their elements with it).
    K3Texture& operator=(const K3Texture& other);
    ~K3Texture() override;

    void ReleaseDeviceObjects() override {}
    void RestoreDeviceObjects() override {}

    // Cancels the pending read, calls and deletes the clear callbacks, releases the device
    // objects (size 0), and forgets size, levels, type and format.
    void Clear();
    CallbackList& GetClearCallbacks();

    int Serialize(MetaStreamInterface& s);

    // Device objects.
    bool CreateFromDescription(const K3TextureDesc& desc);
    bool EnsureAllocatedLevels(int32_t levels);
    void ReleaseTextureDeviceObjects();
    void* Lock(K3TextureLock& out, int32_t format, int32_t level, bool ensureLoaded, bool write);
    void Unlock(K3TextureLock& lock);
    void UnlockAndClear(K3TextureLock& lock);
    int32_t GetAlphaMode() const { return mAlphaMode; }

    // Streaming.
    void RequestMips();
    void RequestMipLevels(float level);
    void RequestHiddenMipLevels(float level);
    void LoadAllMips();
    bool IsFullyLoaded() const;
    // Loads every level and answers whether each holds its data, as a write needs: a
    // texture without them writes nothing of its own.
    bool LoadForWrite();
    void WaitForRequiredMips();
    void EnsureMipsRequested();
    static void NextFrame();
    static int32_t GetFrameStamp();
    uint32_t GetQualityLimitedMipCount() const;
    bool HasDataStream() const { return mpDataStream != nullptr; }
    AsyncStreamHandle GetPendingRequest() const { return mPendingRequest; }

    // Fills of built-in textures.
    bool CreateSolidColor(const Color& color);
    bool CreateGradient(const Color& from, const Color& to, int32_t steps);

    // Format arithmetic.
    static K3FormatBlockInfo GetFormatBlockInfo(int32_t format);
    static uint32_t ComputeMipCount(int32_t format, uint32_t width, uint32_t height);
    static uint32_t EstimateSize(int32_t format, uint32_t width, uint32_t height, uint32_t levels);

    // Builds the description (type registration and the device's creation ask for it).
    static void RegisterDescription();

    // Stored members.
    int32_t mVersion = 0;
    String mImportName;
    float mImportScale = 1.0f;
    ToolProps mToolProps;
    EnumPlatformType mPlatform{ePlatform_PC};
    int32_t mType = eTxStandard;
    int32_t mNormalMapFormat = 0;
    int32_t mAlphaMode = eTxAlphaUnkown;
    int32_t mColorMode = eTxColorUnknown;
    float mHDRLightmapScale = 6.0f;
    float mToonGradientCutoff = -1.0f;
    Vector2 mUVOffset{0.0f, 0.0f};
    Vector2 mUVScale{1.0f, 1.0f};
    DCArray<K3ToonGradientRegion> mToonRegions;
    std::vector<RegionStreamHeader> mRegionHeaders;

    // Loading state.
    int32_t miBatchFirstRegion = 0;
    int32_t miBatchEndRegion = 0;
    K3TextureLock mStreamLock;
    int32_t miLastWaitFrame = -1;
    uint64_t mDataOffset = 0;
    Ptr<DataStream> mpDataStream;
    AsyncStreamHandle mPendingRequest = 0;
    HandleObjectInfo* mpHandleInfo = nullptr;
    bool mbLocked = false;
    bool mbReadIntoLock = false; // the batch in flight reads straight into mStreamLock

    GE_META_CLASS("K3Texture", 0);
    static constexpr const char* kMetaExtension = "d3dtx";

private:
    int Read(MetaStreamInterface& s);
    int Write(MetaStreamInterface& s);
    // The stream's resource name, else the stored name.
    String ReportName(MetaStreamInterface& s) const;
    // One line on the "Render" channel naming the texture.
    static void Report(const String& name, const char* what);
    void StartBatch();
    static void OnDataRead(const AsyncStreamResult& result);
    void DataRead(const AsyncStreamResult& result);
    bool RegionFits(const RegionStreamHeader& region, uint64_t offset, uint64_t windowSize) const;
    void DropDataStream();
    void WaitForPending();   // the read in flight, once
    void WaitWhilePending(); // until none is in flight
    plat::d3d9::Texture* LevelTexture(int32_t level, uint32_t& deviceLevel) const;
    bool LockLevel(K3TextureLock& out, int32_t format, int32_t level, bool ensureLoaded, bool write);
    void UnlockLevel(K3TextureLock& lock);
    bool CreateDeviceTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                             uint32_t pool, int32_t sizeHint, std::unique_ptr<plat::d3d9::Texture>& out);

    std::unique_ptr<CallbackList> mpClearCallbacks;
};
