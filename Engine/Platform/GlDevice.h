#pragma once
// The OpenGL 3.3 core device behind the Direct3D 9 layer (docs/render-device.md): every
// target is a texture drawn upside down, so that row 0 of memory is the top row as in
// Direct3D, and Present turns the back buffer over into the window. Main thread only;
// one device at a time (the GL entry points are one table).
#include <SDL2/SDL_opengl.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Direct3D9.h"
#include "Platform/GlFormats.h"

struct SDL_Window;

namespace plat::d3d9 {

class GlDevice;

// What a device must forget when one of its objects ends.
class GlResource {
public:
    explicit GlResource(GlDevice* device);
    virtual ~GlResource();
    GlResource(const GlResource&) = delete;
    GlResource& operator=(const GlResource&) = delete;
    // The device ended first: its context, and every GL name in it, is gone.
    void Orphan() {
        mpDevice = nullptr;
        mOrphaned = true;
    }

protected:
    GlDevice* mpDevice; // null for the device's own back buffer and depth surface
    bool mOrphaned = false;
};

class GlSurface : public Surface {
public:
    GlSurface(const gl::FormatInfo& format, uint32_t width, uint32_t height, GLuint texture, uint32_t level)
        : mFormat(format), mWidth(width), mHeight(height), mTexture(texture), mLevel(level) {}
    uint32_t GetWidth() const override { return mWidth; }
    uint32_t GetHeight() const override { return mHeight; }
    uint32_t GetFormat() const override { return mFormat.d3d; }
    const gl::FormatInfo& Format() const { return mFormat; }
    GLuint TextureName() const { return mTexture; }
    uint32_t Level() const { return mLevel; }

private:
    const gl::FormatInfo& mFormat;
    uint32_t mWidth, mHeight;
    GLuint mTexture;
    uint32_t mLevel;
};

class GlTexture final : public Texture, public GlResource {
public:
    GlTexture(GlDevice* device, const gl::FormatInfo& format, uint32_t width, uint32_t height, uint32_t levels,
              uint32_t usage, uint32_t pool);
    ~GlTexture() override;
    uint32_t GetLevelCount() const override { return uint32_t(mLevels.size()); }
    uint32_t GetFormat() const override { return mFormat.d3d; }
    Surface* GetSurfaceLevel(uint32_t level) override;
    HRESULT LockRect(uint32_t level, LockedRect& out, const Rect* rect, uint32_t flags) override;
    HRESULT UnlockRect(uint32_t level) override;
    uint32_t SetLOD(uint32_t lod) override;
    uint32_t GetLOD() const override { return mLod; }
    HRESULT GetLevelDesc(uint32_t level, SurfaceDesc& out) override;
    const gl::FormatInfo& Format() const { return mFormat; }
    GLuint Name() const { return mName; }

private:
    struct Level {
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> shadow; // lockable textures keep their texels here
        bool locked = false;
        bool readOnly = false;
        std::unique_ptr<GlSurface> surface;
    };
    void Upload(uint32_t level);

    const gl::FormatInfo& mFormat;
    GLuint mName = 0;
    bool mLockable;
    bool mManaged;
    uint32_t mUsage;
    uint32_t mPool;
    uint32_t mLod = 0;
    std::vector<Level> mLevels;
};

// A surface made on its own (CreateRenderTarget, CreateDepthStencilSurface): level 0 of a
// one-level target texture that it owns; it unbinds itself when it ends.
class GlOwnedSurface final : public GlSurface, public GlResource {
public:
    GlOwnedSurface(GlDevice* device, std::unique_ptr<GlTexture> texture);
    ~GlOwnedSurface() override;

private:
    std::unique_ptr<GlTexture> mpTexture;
};

// The buffer behind vertex and index buffers: a copy in memory that locks hand out, sent
// to GL at unlock unless the lock was read-only.
class GlBuffer : public GlResource {
public:
    GlBuffer(GlDevice* device, uint32_t length);
    ~GlBuffer() override;
    HRESULT LockBytes(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    HRESULT UnlockBytes(bool* written);
    GLuint Name() const { return mName; }
    uint32_t Length() const { return uint32_t(mBytes.size()); }
    const std::vector<uint8_t>& Bytes() const { return mBytes; }
    bool reported = false; // a refused draw was reported for it

private:
    std::vector<uint8_t> mBytes;
    GLuint mName = 0;
    bool mLocked = false;
    bool mReadOnly = false;
    uint32_t mLockOffset = 0, mLockSize = 0;
};

class GlVertexBuffer final : public VertexBuffer, public GlBuffer {
public:
    GlVertexBuffer(GlDevice* device, uint32_t length) : GlBuffer(device, length) {}
    uint32_t GetSize() const override { return Length(); }
    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
        return LockBytes(offset, size, data, flags);
    }
    HRESULT Unlock() override { return UnlockBytes(nullptr); }
};

class GlIndexBuffer final : public IndexBuffer, public GlBuffer {
public:
    GlIndexBuffer(GlDevice* device, uint32_t length, uint32_t format)
        : GlBuffer(device, length), mFormat(format) {}
    uint32_t GetSize() const override { return Length(); }
    uint32_t GetFormat() const override { return mFormat; }
    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
        return LockBytes(offset, size, data, flags);
    }
    HRESULT Unlock() override;
    uint32_t IndexSize() const { return mFormat == kFmtIndex32 ? 4 : 2; }
    uint32_t IndexCount() const { return Length() / IndexSize(); }
    // The largest index stored, found once per unlock that wrote (0 when empty).
    uint32_t MaxIndex() const { return mMaxIndex; }
    // The largest of count indices from first (which must lie inside the buffer).
    uint32_t LargestIn(uint32_t first, uint32_t count) const;

private:
    uint32_t mFormat;
    uint32_t mMaxIndex = 0;
};

class GlVertexDeclaration final : public VertexDeclaration, public GlResource {
public:
    GlVertexDeclaration(GlDevice* device, std::vector<VertexElement> elements)
        : GlResource(device), mElements(std::move(elements)) {}
    const std::vector<VertexElement>& Elements() const { return mElements; }

private:
    std::vector<VertexElement> mElements;
};

// One stage's program description; compiled with its partner at first use.
class GlShader : public GlResource {
public:
    GlShader(GlDevice* device, GLenum stage, std::string source);
    ~GlShader() override;
    uint64_t Id() const { return mId; }
    GLenum Stage() const { return mStage; }
    const std::string& Source() const { return mSource; }

private:
    uint64_t mId;
    GLenum mStage;
    std::string mSource;
};
class GlVertexShader final : public VertexShader, public GlShader {
public:
    GlVertexShader(GlDevice* device, std::string source) : GlShader(device, GL_VERTEX_SHADER, std::move(source)) {}
};
class GlPixelShader final : public PixelShader, public GlShader {
public:
    GlPixelShader(GlDevice* device, std::string source) : GlShader(device, GL_FRAGMENT_SHADER, std::move(source)) {}
};

class GlDevice final : public Device {
public:
    // Takes the current context made on window; Start fails when the context lacks
    // what the device needs.
    GlDevice(SDL_Window* window, void* context);
    ~GlDevice() override;
    bool Start(const PresentParameters& parameters, std::string* why);

    HRESULT GetDeviceCaps(Caps& caps) override;
    HRESULT BeginScene() override { return kOk; }
    HRESULT EndScene() override { return kOk; }
    HRESULT Present(WindowHandle destination) override;
    HRESULT PresentEx(WindowHandle, uint32_t) override { return kFail; }
    HRESULT TestCooperativeLevel() override { return kOk; }
    HRESULT Reset(PresentParameters& parameters, const DisplayModeEx* modeEx) override;
    HRESULT SetRenderState(uint32_t state, uint32_t value) override;
    HRESULT SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override;
    HRESULT DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override;
    HRESULT DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                 uint32_t startIndex, uint32_t primitiveCount) override;
    HRESULT EvictManagedResources() override { return kOk; }
    HRESULT Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override;
    HRESULT SetViewport(const Viewport& viewport) override;
    Surface* GetRenderTarget(uint32_t index) override;
    Surface* GetDepthStencilSurface() override { return mDepth; }

    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                          uint32_t pool, std::unique_ptr<Texture>& out) override;
    HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                      std::unique_ptr<Surface>& out) override;
    HRESULT CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multisample,
                               uint32_t quality, bool lockable, std::unique_ptr<Surface>& out) override;
    HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t pool,
                               std::unique_ptr<VertexBuffer>& out) override;
    HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                              std::unique_ptr<IndexBuffer>& out) override;
    HRESULT CreateVertexDeclaration(const VertexElement* elements, std::unique_ptr<VertexDeclaration>& out) override;
    HRESULT CreateVertexShader(const void* program, size_t size, std::unique_ptr<VertexShader>& out) override;
    HRESULT CreatePixelShader(const void* program, size_t size, std::unique_ptr<PixelShader>& out) override;
    HRESULT SetTexture(uint32_t stage, Texture* texture) override;
    HRESULT SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) override;
    HRESULT SetIndices(IndexBuffer* buffer) override;
    HRESULT SetVertexDeclaration(VertexDeclaration* declaration) override;
    HRESULT SetVertexShader(VertexShader* shader) override;
    HRESULT SetPixelShader(PixelShader* shader) override;
    HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    HRESULT SetRenderTarget(uint32_t index, Surface* target) override;
    HRESULT SetDepthStencilSurface(Surface* surface) override;
    HRESULT SetScissorRect(const Rect& rect) override;
    HRESULT GetRenderTargetData(Surface* target, std::vector<uint8_t>& pixels, uint32_t& pitch) override;

    // Called by the objects of this device.
    void Adopt(GlResource* resource) { mResources.insert(resource); }
    void Forget(GlResource* resource);
    void ForgetShader(uint64_t id);
    void DropSurface(Surface* surface);

    static constexpr uint32_t kStages = 20; // 16 pixel samplers, then 4 vertex samplers
    static constexpr uint32_t kRegisters = 512;
    static constexpr uint32_t kStreams = 16;

private:
    struct Stream {
        GlVertexBuffer* buffer = nullptr;
        uint32_t offset = 0, stride = 0;
    };
    struct Program {
        GLuint name = 0;
        bool failed = false;
        GLint pixelOffset = -1, alphaFunc = -1, alphaRef = -1;
    };
    struct ConstantBank {
        std::vector<float> values = std::vector<float>(kRegisters * 4, 0.0f);
        GLuint buffer = 0;
        uint32_t dirtyBegin = kRegisters, dirtyEnd = 0;
    };

    bool MakeBackBuffer(const PresentParameters& parameters);
    void ResetState();
    void BindTargets();
    void ApplyStates();
    void ApplyViewport();
    bool CanDraw();
    bool Prepare(GlBuffer* blame);
    bool CheckStreams(uint64_t lastVertex, GlBuffer* blame, bool report = true);
    Program* UseProgram();
    void UploadConstants(ConstantBank& bank);
    HRESULT SetConstants(ConstantBank& bank, uint32_t start, const float* data, uint32_t count);
    void Refuse(GlBuffer* blame, const std::string& why);
    int32_t StageUnit(uint32_t sampler) const;
    void ApplySampler(uint32_t unit);

    SDL_Window* mpWindow;
    void* mpContext;
    Caps mCaps;
    bool mAnisotropy = false;
    std::set<GlResource*> mResources;
    std::unique_ptr<GlTexture> mpBackBuffer;
    std::unique_ptr<GlTexture> mpAutoDepth;
    std::array<Surface*, 4> mTargets{};
    Surface* mDepth = nullptr;
    bool mTargetsDirty = true;
    Viewport mViewport;
    Rect mScissor;
    std::array<uint32_t, 256> mRenderStates{};
    bool mStatesDirty = true;
    std::array<std::array<uint32_t, 14>, kStages> mSamplerStates{};
    std::array<GlTexture*, kStages> mTextures{};
    std::array<GLuint, kStages> mSamplers{};
    std::array<Stream, kStreams> mStreams{};
    GlIndexBuffer* mpIndices = nullptr;
    GlVertexDeclaration* mpDeclaration = nullptr;
    GlShader* mpVertexShader = nullptr;
    GlShader* mpPixelShader = nullptr;
    std::map<std::pair<uint64_t, uint64_t>, Program> mPrograms;
    ConstantBank mVertexConstants, mPixelConstants;
    GLuint mDrawFramebuffer = 0, mReadFramebuffer = 0, mVertexArray = 0;
    std::set<std::string> mReported; // refusals said once when no buffer carries the flag
};

} // namespace plat::d3d9
