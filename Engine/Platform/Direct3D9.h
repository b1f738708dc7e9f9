#pragma once
// The engine's Direct3D 9 layer: the small set of Direct3D 9 calls the render device
// makes, with Direct3D's numeric codes (formats, render states, results), so stored
// values and tables read the same. Objects are owned through unique_ptr instead of
// reference counts. The backend in use makes the Direct3D object; the default is the
// null backend (a capable device that draws nothing), the program installs the OpenGL
// backend when it has a display, and tests install the fake.
// Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

namespace plat::d3d9 {

using HRESULT = int32_t;
constexpr HRESULT kOk = 0;
constexpr HRESULT kFail = int32_t(0x80004005u);
constexpr HRESULT kOutOfMemory = int32_t(0x8007000Eu);        // E_OUTOFMEMORY
constexpr HRESULT kNotAvailable = int32_t(0x8876086Au);       // D3DERR_NOTAVAILABLE
constexpr HRESULT kDeviceLost = int32_t(0x88760868u);         // D3DERR_DEVICELOST
constexpr HRESULT kDeviceNotReset = int32_t(0x88760869u);     // D3DERR_DEVICENOTRESET
constexpr HRESULT kOutOfVideoMemory = int32_t(0x8876017Cu);   // D3DERR_OUTOFVIDEOMEMORY
constexpr HRESULT kInvalidCall = int32_t(0x8876086Cu);        // D3DERR_INVALIDCALL

constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// D3DFORMAT values.
enum Format : uint32_t {
    kFmtUnknown = 0,
    kFmtR8G8B8 = 20, kFmtA8R8G8B8 = 21, kFmtX8R8G8B8 = 22, kFmtR5G6B5 = 23, kFmtX1R5G5B5 = 24,
    kFmtA1R5G5B5 = 25, kFmtA4R4G4B4 = 26, kFmtR3G3B2 = 27, kFmtA8 = 28, kFmtA8R3G3B2 = 29,
    kFmtX4R4G4B4 = 30, kFmtA2B10G10R10 = 31, kFmtG16R16 = 34, kFmtA2R10G10B10 = 35,
    kFmtA16B16G16R16 = 36, kFmtL8 = 50, kFmtA8L8 = 51, kFmtA4L4 = 52,
    kFmtD16Lockable = 70, kFmtD32 = 71, kFmtD15S1 = 73, kFmtD24S8 = 75, kFmtD24X8 = 77,
    kFmtD24X4S4 = 79, kFmtD16 = 80, kFmtL16 = 81, kFmtD24FS8 = 83,
    kFmtR16F = 111, kFmtG16R16F = 112, kFmtA16B16G16R16F = 113, kFmtR32F = 114, kFmtG32R32F = 115,
    kFmtA32B32G32R32F = 116,
    kFmtDXT1 = FourCC('D', 'X', 'T', '1'), kFmtDXT2 = FourCC('D', 'X', 'T', '2'),
    kFmtDXT3 = FourCC('D', 'X', 'T', '3'), kFmtDXT4 = FourCC('D', 'X', 'T', '4'),
    kFmtDXT5 = FourCC('D', 'X', 'T', '5'),
    // Vendor formats the device asks about.
    kFmtINTZ = FourCC('I', 'N', 'T', 'Z'), kFmtDF16 = FourCC('D', 'F', '1', '6'),
    kFmtDF24 = FourCC('D', 'F', '2', '4'), kFmtNULL = FourCC('N', 'U', 'L', 'L'),
    kFmtNVDB = FourCC('N', 'V', 'D', 'B'), kFmtATI1 = FourCC('A', 'T', 'I', '1'),
    kFmtATI2 = FourCC('A', 'T', 'I', '2'),
    kFmtIndex16 = 101, kFmtIndex32 = 102,
};

// D3DRENDERSTATETYPE values used.
enum RenderState : uint32_t {
    kRsZEnable = 7, kRsFillMode = 8, kRsZWriteEnable = 14, kRsAlphaTestEnable = 15, kRsSrcBlend = 19,
    kRsDestBlend = 20, kRsCullMode = 22, kRsZFunc = 23, kRsAlphaRef = 24, kRsAlphaFunc = 25,
    kRsAlphaBlendEnable = 27, kRsStencilEnable = 52, kRsStencilFail = 53, kRsStencilZFail = 54,
    kRsStencilPass = 55, kRsStencilFunc = 56, kRsStencilRef = 57, kRsStencilMask = 58,
    kRsStencilWriteMask = 59, kRsLighting = 137, kRsColorWriteEnable = 168, kRsBlendOp = 171,
    kRsSlopeScaleDepthBias = 175, kRsAdaptiveTessX = 180, kRsAdaptiveTessY = 181, kRsAdaptiveTessZ = 182,
    kRsAdaptiveTessW = 183, kRsDepthBias = 195, kRsSeparateAlphaBlendEnable = 206, kRsSrcBlendAlpha = 207,
    kRsDestBlendAlpha = 208, kRsBlendOpAlpha = 209,
    kRsScissorTestEnable = 174, kRsColorWriteEnable1 = 190, kRsColorWriteEnable2 = 191,
    kRsColorWriteEnable3 = 192, kRsBlendFactor = 193,
};
enum Blend : uint32_t {
    kBlendZero = 1, kBlendOne = 2, kBlendSrcColor = 3, kBlendInvSrcColor = 4, kBlendSrcAlpha = 5,
    kBlendInvSrcAlpha = 6, kBlendDestAlpha = 7, kBlendInvDestAlpha = 8, kBlendDestColor = 9,
    kBlendInvDestColor = 10, kBlendSrcAlphaSat = 11, kBlendBothSrcAlpha = 12, kBlendBothInvSrcAlpha = 13,
    kBlendBlendFactor = 14, kBlendInvBlendFactor = 15,
};
enum BlendOp : uint32_t { kBlendOpAdd = 1, kBlendOpSubtract = 2, kBlendOpRevSubtract = 3, kBlendOpMin = 4, kBlendOpMax = 5 };
enum Cmp : uint32_t {
    kCmpNever = 1, kCmpLess = 2, kCmpEqual = 3, kCmpLessEqual = 4, kCmpGreater = 5, kCmpNotEqual = 6,
    kCmpGreaterEqual = 7, kCmpAlways = 8,
};
enum StencilOp : uint32_t {
    kStencilKeep = 1, kStencilZero = 2, kStencilReplace = 3, kStencilIncrSat = 4, kStencilDecrSat = 5,
    kStencilInvert = 6, kStencilIncr = 7, kStencilDecr = 8,
};
enum Cull : uint32_t { kCullNone = 1, kCullCW = 2, kCullCCW = 3 };
enum Fill : uint32_t { kFillPoint = 1, kFillWireframe = 2, kFillSolid = 3 };
enum SamplerState : uint32_t {
    kSampAddressU = 1, kSampAddressV = 2, kSampAddressW = 3, kSampBorderColor = 4, kSampMagFilter = 5,
    kSampMinFilter = 6, kSampMipFilter = 7, kSampMipMapLodBias = 8, kSampMaxMipLevel = 9, kSampMaxAnisotropy = 10,
};
enum TextureFilter : uint32_t { kFilterNone = 0, kFilterPoint = 1, kFilterLinear = 2, kFilterAnisotropic = 3 };
enum TextureAddress : uint32_t { kAddressWrap = 1, kAddressMirror = 2, kAddressClamp = 3, kAddressBorder = 4 };
enum Usage : uint32_t {
    kUsageNone = 0, kUsageRenderTarget = 1, kUsageDepthStencil = 2, kUsageWriteOnly = 8, kUsageDynamic = 0x200,
};
enum Pool : uint32_t { kPoolDefault = 0, kPoolManaged = 1, kPoolSystemMem = 2, kPoolScratch = 3 };
enum LockFlags : uint32_t { kLockReadOnly = 0x10, kLockNoDirtyUpdate = 0x8000, kLockNoOverwrite = 0x1000, kLockDiscard = 0x2000 };
enum PrimitiveType : uint32_t {
    kPtPointList = 1, kPtLineList = 2, kPtLineStrip = 3, kPtTriangleList = 4, kPtTriangleStrip = 5, kPtTriangleFan = 6,
};
// D3DDECLTYPE, D3DDECLUSAGE.
enum DeclType : uint8_t {
    kDeclFloat1 = 0, kDeclFloat2 = 1, kDeclFloat3 = 2, kDeclFloat4 = 3, kDeclColor = 4, kDeclUByte4 = 5,
    kDeclShort2 = 6, kDeclShort4 = 7, kDeclUByte4N = 8, kDeclShort2N = 9, kDeclShort4N = 10, kDeclUShort2N = 11,
    kDeclUShort4N = 12, kDeclUDec3 = 13, kDeclDec3N = 14, kDeclFloat16x2 = 15, kDeclFloat16x4 = 16,
    kDeclUnused = 17,
};
enum DeclUsage : uint8_t {
    kUsagePosition = 0, kUsageBlendWeight = 1, kUsageBlendIndices = 2, kUsageNormal = 3, kUsagePSize = 4,
    kUsageTexCoord = 5, kUsageTangent = 6, kUsageBinormal = 7, kUsageColor = 10,
};
enum ResourceType : uint32_t { kRTypeSurface = 1, kRTypeTexture = 3 };
enum DevType : uint32_t { kDevTypeHal = 1 };
enum ClearFlags : uint32_t { kClearTarget = 1, kClearZBuffer = 2, kClearStencil = 4 };
enum CreateFlags : uint32_t {
    kCreateFpuPreserve = 0x2, kCreatePureDevice = 0x10, kCreateSoftwareVertexProcessing = 0x20,
    kCreateHardwareVertexProcessing = 0x40,
};
enum : uint32_t { kSwapEffectDiscard = 1, kPresentFlagLockableBackBuffer = 1 };
enum : uint32_t { kPresentIntervalOne = 1, kPresentIntervalImmediate = 0x80000000u };
enum : uint32_t { kScanlineOrderingProgressive = 1 };

constexpr uint32_t VertexShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFE0000u | major << 8 | minor; }
constexpr uint32_t PixelShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFF0000u | major << 8 | minor; }

// The caps the device reads (D3DCAPS9 members of the same names and bits).
struct Caps {
    enum DeclType : uint32_t {
        kDeclUByte4 = 0x1, kDeclUByte4N = 0x2, kDeclShort2N = 0x4, kDeclShort4N = 0x8,
        kDeclUShort2N = 0x10, kDeclUShort4N = 0x20,
    };
    enum : uint32_t { kFilterMinAnisotropic = 0x400, kFilterMipLinear = 0x20000 };
    enum : uint32_t {
        kDeclUDec3 = 0x40, kDeclDec3N = 0x80, kDeclFloat16x2 = 0x100, kDeclFloat16x4 = 0x200,
    };
    enum : uint32_t { kAddressCapsBorder = 0x8 };
    enum : uint32_t { kPs20GradientInstructions = 0x2 };
    uint32_t VertexShaderVersion = 0;
    uint32_t PixelShaderVersion = 0;
    uint32_t PS20Caps = 0;
    uint32_t TextureFilterCaps = 0;
    uint32_t TextureAddressCaps = 0;
    uint32_t MaxAnisotropy = 0;
    uint32_t DeclTypes = 0;
    uint32_t MaxTextureWidth = 0;
    uint32_t MaxTextureHeight = 0;
};

// The largest texture side every backend of this layer makes.
constexpr uint32_t kMaxTextureSide = 8192;

struct DisplayMode {
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t RefreshRate = 0;
    uint32_t Format = 0;
    friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};
// D3DDISPLAYMODEEX (Size 24).
struct DisplayModeEx {
    uint32_t Size = 24;
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t RefreshRate = 0;
    uint32_t Format = 0;
    uint32_t ScanLineOrdering = 0;
};

struct AdapterIdentifier {
    char Description[512] = {};
    uint32_t VendorId = 0;
    uint32_t DeviceId = 0;
};

// The window a device presents to: the engine's own handle of its platform window.
using WindowHandle = void*;

struct PresentParameters {
    uint32_t BackBufferWidth = 0;
    uint32_t BackBufferHeight = 0;
    uint32_t BackBufferFormat = 0;
    uint32_t BackBufferCount = 0;
    uint32_t MultiSampleType = 0;
    uint32_t MultiSampleQuality = 0;
    uint32_t SwapEffect = 0;
    WindowHandle hDeviceWindow = nullptr;
    bool Windowed = false;
    bool EnableAutoDepthStencil = false;
    uint32_t AutoDepthStencilFormat = 0;
    uint32_t Flags = 0;
    uint32_t FullScreen_RefreshRateInHz = 0;
    uint32_t PresentationInterval = 0;
    friend bool operator==(const PresentParameters&, const PresentParameters&) = default;
};

struct Viewport {
    uint32_t X = 0, Y = 0, Width = 0, Height = 0;
    float MinZ = 0.0f, MaxZ = 1.0f;
};

// A device surface (the back buffer, the automatic depth-stencil surface, a level of a
// texture).
class Device;

class Surface {
public:
    virtual ~Surface() = default;
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    virtual uint32_t GetFormat() const = 0;
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct LockedRect {
    int32_t Pitch = 0; // bytes from one row to the next (a row of 4 x 4 blocks in block formats)
    void* pBits = nullptr;
};
// D3DSURFACE_DESC, the members read.
struct SurfaceDesc {
    uint32_t Format = 0;
    uint32_t Usage = 0;
    uint32_t Pool = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
};

// A format's blocks: 1 x 1 for plain formats, 4 x 4 for DXT1-5, ATI1 and ATI2; bits 0
// for a format without storage or one the layer does not know.
struct FormatBlock {
    uint32_t width = 1, height = 1, bits = 0;
};
FormatBlock GetFormatBlock(uint32_t format);
// Bytes of a row of blocks of a level that wide, unpadded.
uint32_t FormatRowBytes(uint32_t format, uint32_t width);
// Levels of a full mip chain from width x height down to 1 x 1.
uint32_t FullMipChainLength(uint32_t width, uint32_t height);

class Texture {
public:
    virtual ~Texture() = default;
    virtual uint32_t GetLevelCount() const = 0;
    virtual uint32_t GetFormat() const = 0;
    // A level as a surface (render targets, depth textures); owned by the texture.
    virtual Surface* GetSurfaceLevel(uint32_t level) = 0;
    // The whole level, or rect of it; flags are LockFlags. kInvalidCall when the level
    // is already locked, out of range, or the texture cannot be locked (a target).
    virtual HRESULT LockRect(uint32_t level, LockedRect& out, const Rect* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect(uint32_t level) = 0;
    // Managed textures: the most detailed level sampled from now on (clamped to the last
    // level); answers the previous one. Other pools: 0, and nothing changes.
    virtual uint32_t SetLOD(uint32_t /*lod*/) { return 0; }
    virtual uint32_t GetLOD() const { return 0; }
    // The level's size, format, usage and pool (GetLevelDesc); kInvalidCall out of range.
    virtual HRESULT GetLevelDesc(uint32_t level, SurfaceDesc& out) = 0;
};

// D3DXLoadSurfaceFromMemory into a texture level: rows of srcFormat at srcPitch, width x
// height texels, no filter and no colour key, through a lock of the level. Equal formats
// are copied as they are; otherwise the texels are converted (Platform/SurfaceConversion.h:
// from any plain format or DXT1-5, into any plain format). kInvalidCall for a conversion
// not served or a level that cannot be locked.
HRESULT LoadLevelFromMemory(Texture& dst, uint32_t level, uint32_t srcFormat, const void* src, uint32_t srcPitch,
                            uint32_t width, uint32_t height);
// D3DXLoadSurfaceFromSurface: the source level (locked for reading) loaded into the
// destination level as above; nothing when both are the same level. A render target cannot
// be locked: its level is read through device's GetRenderTargetData (kInvalidCall without a
// device).
HRESULT CopyLevel(Texture& src, uint32_t srcLevel, Texture& dst, uint32_t dstLevel, Device* device = nullptr);

// Vertex and index buffers: Lock(0, 0, ...) is the whole buffer.
class VertexBuffer {
public:
    virtual ~VertexBuffer() = default;
    virtual uint32_t GetSize() const = 0;
    virtual HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual HRESULT Unlock() = 0;
};
class IndexBuffer {
public:
    virtual ~IndexBuffer() = default;
    virtual uint32_t GetSize() const = 0;
    virtual uint32_t GetFormat() const = 0; // kFmtIndex16 or kFmtIndex32
    virtual HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual HRESULT Unlock() = 0;
};

// D3DVERTEXELEMENT9; a list ends with DeclEnd().
struct VertexElement {
    uint16_t Stream = 0;
    uint16_t Offset = 0;
    uint8_t Type = 0;
    uint8_t Method = 0;
    uint8_t Usage = 0;
    uint8_t UsageIndex = 0;
    static constexpr VertexElement DeclEnd() { return {0xFF, 0, kDeclUnused, 0, 0, 0}; }
};
class VertexDeclaration {
public:
    virtual ~VertexDeclaration() = default;
};
// A shader stage made from one of the engine's program descriptions (docs/render-device.md).
class VertexShader {
public:
    virtual ~VertexShader() = default;
};
class PixelShader {
public:
    virtual ~PixelShader() = default;
};

class Device {
public:
    virtual ~Device() = default;
    virtual HRESULT GetDeviceCaps(Caps& caps) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Present(WindowHandle destination) = 0;
    // 9Ex only; a plain device answers kFail.
    virtual HRESULT PresentEx(WindowHandle destination, uint32_t flags) = 0;
    virtual HRESULT TestCooperativeLevel() = 0;
    // modeEx: 9Ex only, null when windowed.
    virtual HRESULT Reset(PresentParameters& parameters, const DisplayModeEx* modeEx) = 0;
    virtual HRESULT SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual HRESULT SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) = 0;
    virtual HRESULT DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual HRESULT DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                         uint32_t startIndex, uint32_t primitiveCount) = 0;
    virtual HRESULT EvictManagedResources() = 0;
    virtual HRESULT Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) = 0;
    virtual HRESULT SetViewport(const Viewport& viewport) = 0;
    // The back buffer (index 0) and the automatic depth-stencil surface; owned by the
    // device, valid until its next Reset or its end. Null on failure.
    virtual Surface* GetRenderTarget(uint32_t index) = 0;
    virtual Surface* GetDepthStencilSurface() = 0;

    // Resources and drawing. A backend that draws nothing answers kFail (the base).
    // Objects given to Set* calls are not owned and must outlive their binding; a
    // destroyed object unbinds itself.
    virtual HRESULT CreateTexture(uint32_t /*width*/, uint32_t /*height*/, uint32_t /*levels*/, uint32_t /*usage*/,
                                  uint32_t /*format*/, uint32_t /*pool*/, std::unique_ptr<Texture>& /*out*/) {
        return kFail;
    }
    // A depth-stencil surface without multisampling that is not discarded.
    virtual HRESULT CreateDepthStencilSurface(uint32_t /*width*/, uint32_t /*height*/, uint32_t /*format*/,
                                              std::unique_ptr<Surface>& /*out*/) {
        return kFail;
    }
    // A colour surface to draw into that is no texture (CreateRenderTarget); multisample
    // type and quality as in the presentation parameters.
    virtual HRESULT CreateRenderTarget(uint32_t /*width*/, uint32_t /*height*/, uint32_t /*format*/,
                                       uint32_t /*multisample*/, uint32_t /*quality*/, bool /*lockable*/,
                                       std::unique_ptr<Surface>& /*out*/) {
        return kFail;
    }
    virtual HRESULT CreateVertexBuffer(uint32_t /*length*/, uint32_t /*usage*/, uint32_t /*pool*/,
                                       std::unique_ptr<VertexBuffer>& /*out*/) {
        return kFail;
    }
    virtual HRESULT CreateIndexBuffer(uint32_t /*length*/, uint32_t /*usage*/, uint32_t /*format*/,
                                      uint32_t /*pool*/, std::unique_ptr<IndexBuffer>& /*out*/) {
        return kFail;
    }
    // elements ends with VertexElement::DeclEnd().
    virtual HRESULT CreateVertexDeclaration(const VertexElement* /*elements*/,
                                            std::unique_ptr<VertexDeclaration>& /*out*/) {
        return kFail;
    }
    // A program description; Direct3D shader byte code is refused with kInvalidCall.
    virtual HRESULT CreateVertexShader(const void* /*program*/, size_t /*size*/,
                                       std::unique_ptr<VertexShader>& /*out*/) {
        return kFail;
    }
    virtual HRESULT CreatePixelShader(const void* /*program*/, size_t /*size*/,
                                      std::unique_ptr<PixelShader>& /*out*/) {
        return kFail;
    }
    virtual HRESULT SetTexture(uint32_t /*stage*/, Texture* /*texture*/) { return kFail; }
    virtual HRESULT SetStreamSource(uint32_t /*stream*/, VertexBuffer* /*buffer*/, uint32_t /*offset*/,
                                    uint32_t /*stride*/) {
        return kFail;
    }
    virtual HRESULT SetIndices(IndexBuffer* /*buffer*/) { return kFail; }
    virtual HRESULT SetVertexDeclaration(VertexDeclaration* /*declaration*/) { return kFail; }
    virtual HRESULT SetVertexShader(VertexShader* /*shader*/) { return kFail; }
    virtual HRESULT SetPixelShader(PixelShader* /*shader*/) { return kFail; }
    // Two banks of 512 four-float registers that keep their values across shader changes.
    virtual HRESULT SetVertexShaderConstantF(uint32_t /*start*/, const float* /*data*/, uint32_t /*count*/) {
        return kFail;
    }
    virtual HRESULT SetPixelShaderConstantF(uint32_t /*start*/, const float* /*data*/, uint32_t /*count*/) {
        return kFail;
    }
    // Target 0 also sets the viewport to the whole target, as Direct3D does.
    virtual HRESULT SetRenderTarget(uint32_t /*index*/, Surface* /*target*/) { return kFail; }
    virtual HRESULT SetDepthStencilSurface(Surface* /*surface*/) { return kFail; }
    virtual HRESULT SetScissorRect(const Rect& /*rect*/) { return kFail; }
    // The pixels of a colour target in its format's memory order, top row first, rows of
    // pitch bytes (GetRenderTargetData and a lock of the copy).
    virtual HRESULT GetRenderTargetData(Surface* /*target*/, std::vector<uint8_t>& /*pixels*/, uint32_t& /*pitch*/) {
        return kFail;
    }
};

// IDirect3D9 / IDirect3D9Ex.
class Direct3D {
public:
    virtual ~Direct3D() = default;
    virtual bool IsEx() const = 0;
    virtual uint32_t GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier& out) = 0;
    virtual HRESULT GetDeviceCaps(uint32_t adapter, uint32_t devType, Caps& out) = 0;
    virtual HRESULT GetAdapterDisplayMode(uint32_t adapter, DisplayMode& out) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) = 0;
    virtual HRESULT EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, DisplayMode& out) = 0;
    virtual HRESULT CheckDeviceFormat(uint32_t adapter, uint32_t devType, uint32_t adapterFormat, uint32_t usage,
                                      uint32_t resourceType, uint32_t checkFormat) = 0;
    virtual HRESULT CheckDepthStencilMatch(uint32_t adapter, uint32_t devType, uint32_t adapterFormat,
                                           uint32_t renderTargetFormat, uint32_t depthStencilFormat) = 0;
    // CreateDevice, or CreateDeviceEx (with modeEx, null when windowed) on a 9Ex object.
    virtual HRESULT CreateDevice(uint32_t adapter, uint32_t devType, WindowHandle focus, uint32_t flags,
                                 PresentParameters& parameters, const DisplayModeEx* modeEx,
                                 std::unique_ptr<Device>& out) = 0;
};

// What makes Direct3D objects: Direct3DCreate9, the 9Ex entry point and the profiler
// query. Null answers mean the call failed.
class Backend {
public:
    virtual ~Backend() = default;
    virtual std::unique_ptr<Direct3D> Create9(uint32_t sdkVersion) = 0;
    // There is no 9Ex on this platform: the default answers null.
    virtual std::unique_ptr<Direct3D> Create9Ex(uint32_t /*sdkVersion*/) { return nullptr; }
    // D3DPERF_GetStatus: no profiler attaches here, so 0 unless scripted.
    virtual int32_t GetPerfStatus() { return 0; }
};

constexpr uint32_t kSdkVersion = 32;

// The backend in use: the one given to SetBackend (not owned), else the null backend.
Backend& GetBackend();
void SetBackend(Backend* backend);
// The null backend: a capable shader-model-3 device with every format, one adapter in
// X8R8G8B8 with a few common modes; it draws nothing and counts presents.
Backend& NullBackend();
int64_t NullPresentCount();
// The OpenGL 3.3 core backend on the game window (Platform/GlDirect3D9.cpp).
Backend& GlBackend();

} // namespace plat::d3d9
