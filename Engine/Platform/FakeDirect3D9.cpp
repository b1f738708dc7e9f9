#include "Platform/FakeDirect3D9.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace plat::d3d9 {

namespace {

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// The number a fake object carries in recorded lines.
class FakeObject {
public:
    explicit FakeObject(FakeState& state) : mFakeId(state.nextObjectId++) {}
    virtual ~FakeObject() = default;
    uint32_t mFakeId;
};

template <class T> uint32_t FakeIdOf(const T* object) {
    const auto* fake = dynamic_cast<const FakeObject*>(object);
    return fake ? fake->mFakeId : 0;
}

// A surface unbinds itself when it ends; one made on its own (not a texture level, back
// buffer or automatic depth surface) counts in surfacesAlive.
class FakeSurface final : public Surface {
public:
    FakeSurface(std::shared_ptr<FakeState> state, uint32_t w, uint32_t h, uint32_t f, bool standalone = false)
        : mpState(std::move(state)), mWidth(w), mHeight(h), mFormat(f), mbStandalone(standalone) {
        if (mbStandalone) ++mpState->surfacesAlive;
    }
    ~FakeSurface() override {
        if (mbStandalone) --mpState->surfacesAlive;
        for (Surface*& bound : mpState->renderTargets)
            if (bound == this) bound = nullptr;
        if (mpState->depthStencil == this) mpState->depthStencil = nullptr;
    }
    uint32_t GetWidth() const override { return mWidth; }
    uint32_t GetHeight() const override { return mHeight; }
    uint32_t GetFormat() const override { return mFormat; }

private:
    std::shared_ptr<FakeState> mpState;
    uint32_t mWidth, mHeight, mFormat;
    bool mbStandalone;
};

std::string SurfaceText(const Surface* s) {
    if (!s) return "null";
    return std::to_string(s->GetWidth()) + "x" + std::to_string(s->GetHeight()) + " " + Hex(s->GetFormat());
}

// Vertex and index buffers in memory, fresh bytes zero; a buffer locks once at a time.
class FakeBufferBytes {
public:
    FakeBufferBytes(std::shared_ptr<FakeState> state, uint32_t length) : mpState(std::move(state)), mBytes(length, 0) {}
    HRESULT LockBytes(const char* name, uint32_t offset, uint32_t size, void** data, uint32_t flags) {
        if (mpState->record) mpState->Log(std::string(name) + "Lock " + std::to_string(offset) + " " + std::to_string(size) + " " + Hex(flags));
        const HRESULT hr = mpState->results.empty() ? kOk : mpState->Next(std::string(name) + "Lock");
        if (hr != kOk) return hr;
        if (mLocked || !data || uint64_t(offset) + size > mBytes.size()) return kInvalidCall;
        mLocked = true;
        *data = mBytes.data() + offset;
        return kOk;
    }
    HRESULT UnlockBytes(const char* name) {
        if (mpState->record) mpState->Log(std::string(name) + "Unlock");
        if (!mLocked) return kInvalidCall;
        mLocked = false;
        return kOk;
    }

protected:
    std::shared_ptr<FakeState> mpState;
    std::vector<uint8_t> mBytes;
    bool mLocked = false;
};

class FakeVertexBuffer final : public VertexBuffer, FakeBufferBytes, public FakeObject {
public:
    FakeVertexBuffer(std::shared_ptr<FakeState> state, uint32_t length)
        : FakeBufferBytes(state, length), FakeObject(*state) {
        ++mpState->vertexBuffersAlive;
    }
    ~FakeVertexBuffer() override { --mpState->vertexBuffersAlive; }
    uint32_t GetSize() const override { return uint32_t(mBytes.size()); }
    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
        return LockBytes("VertexBuffer", offset, size, data, flags);
    }
    HRESULT Unlock() override { return UnlockBytes("VertexBuffer"); }
};

class FakeIndexBuffer final : public IndexBuffer, FakeBufferBytes, public FakeObject {
public:
    FakeIndexBuffer(std::shared_ptr<FakeState> state, uint32_t length, uint32_t format)
        : FakeBufferBytes(state, length), FakeObject(*state), mFormat(format) {
        ++mpState->indexBuffersAlive;
    }
    ~FakeIndexBuffer() override { --mpState->indexBuffersAlive; }
    uint32_t GetSize() const override { return uint32_t(mBytes.size()); }
    uint32_t GetFormat() const override { return mFormat; }
    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
        return LockBytes("IndexBuffer", offset, size, data, flags);
    }
    HRESULT Unlock() override { return UnlockBytes("IndexBuffer"); }

private:
    uint32_t mFormat;
};

// A texture in memory: every level lockable (targets too), pitch the row of blocks rounded
// up to 4 bytes, fresh texels zero.
class FakeTexture final : public Texture, public FakeObject {
public:
    FakeTexture(std::shared_ptr<FakeState> state, uint32_t w, uint32_t h, uint32_t levels, uint32_t usage,
                uint32_t format, uint32_t pool)
        : FakeObject(*state), mpState(std::move(state)), mFormat(format), mUsage(usage), mPool(pool) {
        ++mpState->texturesAlive;
        const uint32_t full = FullMipChainLength(w, h);
        mLevels.resize(levels == 0 ? full : std::min(levels, full));
        for (size_t l = 0; l < mLevels.size(); ++l) {
            Level& level = mLevels[l];
            level.width = std::max(w >> l, 1u);
            level.height = std::max(h >> l, 1u);
            const FormatBlock b = GetFormatBlock(format);
            level.pitch = (FormatRowBytes(format, level.width) + 3) / 4 * 4;
            level.bytes.assign(size_t(level.pitch) * ((level.height + b.height - 1) / b.height), 0);
            level.surface = std::make_unique<FakeSurface>(mpState, level.width, level.height, format);
        }
    }
    ~FakeTexture() override { --mpState->texturesAlive; }
    uint32_t GetLevelCount() const override { return uint32_t(mLevels.size()); }
    uint32_t GetFormat() const override { return mFormat; }
    Surface* GetSurfaceLevel(uint32_t level) override {
        return level < mLevels.size() ? mLevels[level].surface.get() : nullptr;
    }
    HRESULT LockRect(uint32_t level, LockedRect& out, const Rect*, uint32_t flags) override {
        if (mpState->record) mpState->Log("LockRect " + std::to_string(level) + " " + Hex(flags));
        if (level >= mLevels.size() || mLevels[level].locked) return kInvalidCall;
        mLevels[level].locked = true;
        out.Pitch = int32_t(mLevels[level].pitch);
        out.pBits = mLevels[level].bytes.data();
        return kOk;
    }
    HRESULT UnlockRect(uint32_t level) override {
        if (mpState->record) mpState->Log("UnlockRect " + std::to_string(level));
        if (level >= mLevels.size() || !mLevels[level].locked) return kInvalidCall;
        mLevels[level].locked = false;
        return kOk;
    }
    uint32_t SetLOD(uint32_t lod) override {
        if (mpState->record) mpState->Log("SetLOD " + std::to_string(lod));
        if (mPool != kPoolManaged) return 0;
        const uint32_t previous = mLod;
        mLod = std::min(lod, GetLevelCount() - 1);
        return previous;
    }
    uint32_t GetLOD() const override { return mLod; }
    HRESULT GetLevelDesc(uint32_t level, SurfaceDesc& out) override {
        if (level >= mLevels.size()) return kInvalidCall;
        out = {mFormat, mUsage, mPool, mLevels[level].width, mLevels[level].height};
        return kOk;
    }

private:
    struct Level {
        uint32_t width = 0, height = 0, pitch = 0;
        std::vector<uint8_t> bytes;
        bool locked = false;
        std::unique_ptr<FakeSurface> surface;
    };
    std::shared_ptr<FakeState> mpState;
    uint32_t mFormat, mUsage, mPool;
    uint32_t mLod = 0;
    std::vector<Level> mLevels;
};

// Declarations and shaders: counted, numbered, nothing else.
template <class Base> class FakeCounted final : public Base, public FakeObject {
public:
    FakeCounted(std::shared_ptr<FakeState> state, int32_t FakeState::*alive)
        : FakeObject(*state), mpState(std::move(state)), mAlive(alive) {
        ++((*mpState).*mAlive);
    }
    ~FakeCounted() override { --((*mpState).*mAlive); }

private:
    std::shared_ptr<FakeState> mpState;
    int32_t FakeState::*mAlive;
};

// Direct3D byte code starts with a version token whose high word is 0xFFFE or 0xFFFF.
bool FakeIsByteCode(const void* program, size_t size) {
    if (size < 4) return false;
    uint32_t token;
    std::memcpy(&token, program, 4);
    return (token >> 16) == 0xFFFEu || (token >> 16) == 0xFFFFu;
}

class FakeDevice final : public Device {
public:
    FakeDevice(std::shared_ptr<FakeState> state, const Caps& caps, const PresentParameters& pp)
        : mpState(std::move(state)), mCaps(caps) {
        ++mpState->devicesAlive;
        MakeSurfaces(pp);
    }
    ~FakeDevice() override {
        --mpState->devicesAlive;
        if (mpState->record) mpState->Log("Release device");
    }
    HRESULT GetDeviceCaps(Caps& caps) override {
        if (mpState->record) mpState->Log("GetDeviceCaps");
        caps = mCaps;
        return kOk;
    }
    HRESULT BeginScene() override {
        if (mpState->record) mpState->Log("BeginScene");
        return mpState->Next("BeginScene");
    }
    HRESULT EndScene() override {
        if (mpState->record) mpState->Log("EndScene");
        return kOk;
    }
    HRESULT Present(WindowHandle) override {
        if (mpState->record) mpState->Log("Present");
        ++mpState->presents;
        return mpState->Next("Present");
    }
    HRESULT PresentEx(WindowHandle, uint32_t flags) override {
        if (mpState->record) mpState->Log("PresentEx " + std::to_string(flags));
        ++mpState->presents;
        return mpState->Next("PresentEx");
    }
    HRESULT TestCooperativeLevel() override {
        if (mpState->record) mpState->Log("TestCooperativeLevel");
        return mpState->Next("TestCooperativeLevel");
    }
    HRESULT Reset(PresentParameters& pp, const DisplayModeEx* modeEx) override {
        if (mpState->record) mpState->Log(modeEx ? "ResetEx" : "Reset");
        mpState->lastParameters = pp;
        MakeSurfaces(pp);
        return mpState->Next("Reset");
    }
    HRESULT SetRenderState(uint32_t state, uint32_t value) override {
        if (mpState->record) mpState->Log("SetRenderState " + std::to_string(state) + " " + Hex(value));
        return kOk;
    }
    HRESULT SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override {
        if (mpState->record) mpState->Log("SetSamplerState " + std::to_string(sampler) + " " + std::to_string(type) + " " +
                     std::to_string(value));
        return kOk;
    }
    HRESULT DrawPrimitive(uint32_t type, uint32_t start, uint32_t count) override {
        if (mpState->record) mpState->Log("DrawPrimitive " + std::to_string(type) + " " + std::to_string(start) + " " + std::to_string(count));
        return kOk;
    }
    HRESULT DrawIndexedPrimitive(uint32_t type, int32_t base, uint32_t minIndex, uint32_t vertexCount,
                                 uint32_t startIndex, uint32_t count) override {
        if (mpState->record) mpState->Log("DrawIndexedPrimitive " + std::to_string(type) + " " + std::to_string(base) + " " +
                     std::to_string(minIndex) + " " + std::to_string(vertexCount) + " " + std::to_string(startIndex) +
                     " " + std::to_string(count));
        return kOk;
    }
    HRESULT EvictManagedResources() override {
        if (mpState->record) mpState->Log("EvictManagedResources");
        return kOk;
    }
    HRESULT Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override {
        char text[96];
        std::snprintf(text, sizeof text, "Clear %u 0x%08X %g %u", flags, argb, double(z), stencil);
        if (mpState->record) mpState->Log(text);
        return kOk;
    }
    HRESULT SetViewport(const Viewport& v) override {
        if (mpState->record) mpState->Log("SetViewport " + std::to_string(v.X) + " " + std::to_string(v.Y) + " " + std::to_string(v.Width) +
                     " " + std::to_string(v.Height));
        return kOk;
    }
    Surface* GetRenderTarget(uint32_t index) override {
        if (mpState->record) mpState->Log("GetRenderTarget " + std::to_string(index));
        return index == 0 ? mpBackBuffer.get() : nullptr;
    }
    Surface* GetDepthStencilSurface() override {
        if (mpState->record) mpState->Log("GetDepthStencilSurface");
        return mpDepth.get();
    }

    HRESULT CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                          std::unique_ptr<Texture>& out) override {
        if (mpState->record) mpState->Log("CreateTexture " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(levels) +
                     " " + Hex(usage) + " " + Hex(format) + " " + std::to_string(pool));
        const HRESULT hr = mpState->Next("CreateTexture");
        if (hr != kOk) return hr;
        if (w == 0 || h == 0 || GetFormatBlock(format).bits == 0) return kInvalidCall;
        if ((mCaps.MaxTextureWidth && w > mCaps.MaxTextureWidth) || (mCaps.MaxTextureHeight && h > mCaps.MaxTextureHeight) ||
            levels > FullMipChainLength(w, h))
            return kInvalidCall;
        out = std::make_unique<FakeTexture>(mpState, w, h, levels, usage, format, pool);
        return kOk;
    }
    HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t pool,
                               std::unique_ptr<VertexBuffer>& out) override {
        if (mpState->record) mpState->Log("CreateVertexBuffer " + std::to_string(length) + " " + Hex(usage) + " " + std::to_string(pool));
        const HRESULT hr = mpState->Next("CreateVertexBuffer");
        if (hr != kOk) return hr;
        if (length == 0) return kInvalidCall;
        out = std::make_unique<FakeVertexBuffer>(mpState, length);
        return kOk;
    }
    HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                              std::unique_ptr<IndexBuffer>& out) override {
        if (mpState->record) mpState->Log("CreateIndexBuffer " + std::to_string(length) + " " + Hex(usage) + " " + std::to_string(format) +
                     " " + std::to_string(pool));
        const HRESULT hr = mpState->Next("CreateIndexBuffer");
        if (hr != kOk) return hr;
        if (length == 0 || (format != kFmtIndex16 && format != kFmtIndex32)) return kInvalidCall;
        out = std::make_unique<FakeIndexBuffer>(mpState, length, format);
        return kOk;
    }
    HRESULT CreateDepthStencilSurface(uint32_t w, uint32_t h, uint32_t format,
                                      std::unique_ptr<Surface>& out) override {
        if (mpState->record) mpState->Log("CreateDepthStencilSurface " + std::to_string(w) + " " + std::to_string(h) + " " + Hex(format));
        const HRESULT hr = mpState->Next("CreateDepthStencilSurface");
        if (hr != kOk) return hr;
        if (w == 0 || h == 0) return kInvalidCall;
        out = std::make_unique<FakeSurface>(mpState, w, h, format, true);
        return kOk;
    }
    HRESULT CreateRenderTarget(uint32_t w, uint32_t h, uint32_t format, uint32_t multisample, uint32_t quality,
                               bool lockable, std::unique_ptr<Surface>& out) override {
        if (mpState->record) mpState->Log("CreateRenderTarget " + std::to_string(w) + " " + std::to_string(h) + " " + Hex(format) + " " +
                     std::to_string(multisample) + " " + std::to_string(quality) + " " + (lockable ? "1" : "0"));
        const HRESULT hr = mpState->Next("CreateRenderTarget");
        if (hr != kOk) return hr;
        if (w == 0 || h == 0) return kInvalidCall;
        out = std::make_unique<FakeSurface>(mpState, w, h, format, true);
        return kOk;
    }
    HRESULT SetRenderTarget(uint32_t index, Surface* target) override {
        if (mpState->record) mpState->Log("SetRenderTarget " + std::to_string(index) + " " + SurfaceText(target));
        if (index >= mpState->renderTargets.size() || (index == 0 && !target)) return kInvalidCall;
        mpState->renderTargets[index] = target;
        return kOk;
    }
    HRESULT SetDepthStencilSurface(Surface* surface) override {
        if (mpState->record) mpState->Log("SetDepthStencilSurface " + SurfaceText(surface));
        mpState->depthStencil = surface;
        return kOk;
    }

    HRESULT CreateVertexDeclaration(const VertexElement* elements,
                                    std::unique_ptr<VertexDeclaration>& out) override {
        std::string line = "CreateVertexDeclaration";
        bool valid = elements != nullptr;
        for (const VertexElement* e = elements; e && e->Stream != 0xFF; ++e) {
            line += " " + std::to_string(e->Stream) + ":" + std::to_string(e->Offset) + ":" + std::to_string(e->Type) +
                    ":" + std::to_string(e->Usage) + ":" + std::to_string(e->UsageIndex);
            if (e->Type >= kDeclUnused) valid = false;
        }
        if (mpState->record) mpState->Log(line);
        const HRESULT hr = mpState->Next("CreateVertexDeclaration");
        if (hr != kOk) return hr;
        if (!valid) return kInvalidCall;
        out = std::make_unique<FakeCounted<VertexDeclaration>>(mpState, &FakeState::declarationsAlive);
        return kOk;
    }
    HRESULT CreateVertexShader(const void* program, size_t size, std::unique_ptr<VertexShader>& out) override {
        if (mpState->record) mpState->Log("CreateVertexShader " + std::to_string(size));
        const HRESULT hr = mpState->Next("CreateVertexShader");
        if (hr != kOk) return hr;
        if (!program || size == 0 || FakeIsByteCode(program, size)) return kInvalidCall;
        out = std::make_unique<FakeCounted<VertexShader>>(mpState, &FakeState::shadersAlive);
        return kOk;
    }
    HRESULT CreatePixelShader(const void* program, size_t size, std::unique_ptr<PixelShader>& out) override {
        if (mpState->record) mpState->Log("CreatePixelShader " + std::to_string(size));
        const HRESULT hr = mpState->Next("CreatePixelShader");
        if (hr != kOk) return hr;
        if (!program || size == 0 || FakeIsByteCode(program, size)) return kInvalidCall;
        out = std::make_unique<FakeCounted<PixelShader>>(mpState, &FakeState::shadersAlive);
        return kOk;
    }
    HRESULT SetTexture(uint32_t stage, Texture* texture) override {
        if (mpState->record) mpState->Log("SetTexture " + std::to_string(stage) + " " + FakeObjectTag(texture));
        return kOk;
    }
    HRESULT SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) override {
        if (mpState->record) mpState->Log("SetStreamSource " + std::to_string(stream) + " " + FakeObjectTag(buffer) + " " +
                     std::to_string(offset) + " " + std::to_string(stride));
        return kOk;
    }
    HRESULT SetIndices(IndexBuffer* buffer) override {
        if (mpState->record) mpState->Log("SetIndices " + FakeObjectTag(buffer));
        return kOk;
    }
    HRESULT SetVertexDeclaration(VertexDeclaration* declaration) override {
        if (mpState->record) mpState->Log("SetVertexDeclaration " + FakeObjectTag(declaration));
        return kOk;
    }
    HRESULT SetVertexShader(VertexShader* shader) override {
        if (mpState->record) mpState->Log("SetVertexShader " + FakeObjectTag(shader));
        return kOk;
    }
    HRESULT SetPixelShader(PixelShader* shader) override {
        if (mpState->record) mpState->Log("SetPixelShader " + FakeObjectTag(shader));
        return kOk;
    }
    HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
        return SetConstants("SetVertexShaderConstantF", mpState->vertexConstants, start, data, count);
    }
    HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
        return SetConstants("SetPixelShaderConstantF", mpState->pixelConstants, start, data, count);
    }

private:
    HRESULT SetConstants(const char* name, std::vector<float>& bank, uint32_t start, const float* data,
                         uint32_t count) {
        if (mpState->record) mpState->Log(std::string(name) + " " + std::to_string(start) + " " + std::to_string(count));
        if (!data || uint64_t(start) + count > bank.size() / 4) return kInvalidCall;
        std::copy(data, data + size_t(count) * 4, bank.begin() + size_t(start) * 4);
        return kOk;
    }
    void MakeSurfaces(const PresentParameters& pp) {
        mpBackBuffer =
            std::make_unique<FakeSurface>(mpState, pp.BackBufferWidth, pp.BackBufferHeight, pp.BackBufferFormat);
        mpDepth =
            std::make_unique<FakeSurface>(mpState, pp.BackBufferWidth, pp.BackBufferHeight, pp.AutoDepthStencilFormat);
        mpState->renderTargets = {mpBackBuffer.get(), nullptr, nullptr, nullptr};
        mpState->depthStencil = mpDepth.get();
    }

    std::shared_ptr<FakeState> mpState;
    Caps mCaps;
    std::unique_ptr<Surface> mpBackBuffer;
    std::unique_ptr<Surface> mpDepth;
};

class FakeDirect3D final : public Direct3D {
public:
    FakeDirect3D(std::shared_ptr<FakeState> state, bool ex) : mpState(std::move(state)), mbEx(ex) {}
    ~FakeDirect3D() override { if (mpState->record) mpState->Log("Release Direct3D"); }
    bool IsEx() const override { return mbEx; }
    uint32_t GetAdapterCount() override { return P().adapterCount; }
    HRESULT GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier& out) override {
        std::snprintf(out.Description, sizeof out.Description, "Fake adapter %u", adapter);
        return adapter < P().adapterCount ? kOk : kFail;
    }
    HRESULT GetDeviceCaps(uint32_t adapter, uint32_t, Caps& out) override {
        if (mpState->record) mpState->Log("GetAdapterCaps " + std::to_string(adapter));
        if (adapter >= P().adapterCount) return kFail;
        if (adapter < P().adapterCapsResults.size() && P().adapterCapsResults[adapter] != kOk)
            return P().adapterCapsResults[adapter];
        out = P().caps;
        return kOk;
    }
    HRESULT GetAdapterDisplayMode(uint32_t adapter, DisplayMode& out) override {
        if (mpState->record) mpState->Log("GetAdapterDisplayMode " + std::to_string(adapter));
        out = P().displayMode;
        return P().displayModeResult;
    }
    uint32_t GetAdapterModeCount(uint32_t, uint32_t format) override {
        uint32_t n = 0;
        for (const DisplayMode& m : P().modes) n += m.Format == format;
        return n;
    }
    HRESULT EnumAdapterModes(uint32_t, uint32_t format, uint32_t index, DisplayMode& out) override {
        for (const DisplayMode& m : P().modes) {
            if (m.Format != format) continue;
            if (index-- == 0) {
                out = m;
                return kOk;
            }
        }
        return kNotAvailable;
    }
    HRESULT CheckDeviceFormat(uint32_t adapter, uint32_t, uint32_t adapterFormat, uint32_t usage, uint32_t rtype,
                              uint32_t format) override {
        if (mpState->record) mpState->Log("CheckDeviceFormat " + std::to_string(adapter) + " " + std::to_string(adapterFormat) + " " +
                     std::to_string(usage) + " " + std::to_string(rtype) + " " + Hex(format));
        return P().unsupportedFormats.count(format) ? kNotAvailable : kOk;
    }
    HRESULT CheckDepthStencilMatch(uint32_t, uint32_t, uint32_t, uint32_t rt, uint32_t ds) override {
        if (mpState->record) mpState->Log("CheckDepthStencilMatch " + Hex(rt) + " " + std::to_string(ds));
        return P().depthStencilMatch ? kOk : kNotAvailable;
    }
    HRESULT CreateDevice(uint32_t adapter, uint32_t, WindowHandle, uint32_t flags, PresentParameters& pp,
                         const DisplayModeEx* modeEx, std::unique_ptr<Device>& out) override {
        if (mpState->record) mpState->Log(std::string(mbEx ? "CreateDeviceEx " : "CreateDevice ") + std::to_string(adapter) + " " +
                     Hex(flags));
        mpState->lastParameters = pp;
        mpState->lastHadModeEx = modeEx != nullptr;
        if (modeEx) mpState->lastModeEx = *modeEx;
        const bool hardware = (flags & kCreateHardwareVertexProcessing) != 0;
        const HRESULT hr = hardware ? P().hardwareCreateResult : P().softwareCreateResult;
        if (hr != kOk) return hr;
        out = std::make_unique<FakeDevice>(mpState, hardware ? P().hardwareCaps : P().caps, pp);
        return kOk;
    }

private:
    FakeProfile& P() { return mpState->profile; }
    std::shared_ptr<FakeState> mpState;
    bool mbEx;
};

} // namespace

FakeProfile FakeProfile::Capable() {
    FakeProfile p;
    Caps c;
    c.VertexShaderVersion = VertexShaderVersion(3, 0);
    c.PixelShaderVersion = PixelShaderVersion(3, 0);
    c.PS20Caps = Caps::kPs20GradientInstructions;
    c.TextureFilterCaps = Caps::kFilterMinAnisotropic | Caps::kFilterMipLinear;
    c.TextureAddressCaps = Caps::kAddressCapsBorder;
    c.MaxAnisotropy = 16;
    c.DeclTypes = 0x3F;
    c.MaxTextureWidth = c.MaxTextureHeight = kMaxTextureSide;
    p.caps = c;
    p.hardwareCaps = c;
    p.displayMode = {1280, 720, 60, kFmtX8R8G8B8};
    for (auto [w, h] : {std::pair{800u, 450u}, {800u, 600u}, {1024u, 768u}, {1280u, 720u}, {1920u, 1080u}})
        p.modes.push_back({w, h, 60, kFmtX8R8G8B8});
    return p;
}

void FakeState::Log(const std::string& line) {
    if (record) calls.push_back(line);
}

HRESULT FakeState::Next(std::string_view call) {
    auto it = results.find(call);
    if (it == results.end() || it->second.empty()) return kOk;
    const HRESULT hr = it->second.front();
    it->second.pop_front();
    return hr;
}

std::vector<std::string> FakeState::CallsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

FakeBackend::FakeBackend(FakeProfile profile) : mpState(std::make_shared<FakeState>()) {
    mpState->profile = std::move(profile);
}

std::unique_ptr<Direct3D> FakeBackend::Create9(uint32_t sdkVersion) {
    if (mpState->record) mpState->Log("Direct3DCreate9 " + std::to_string(sdkVersion));
    if (mpState->profile.create9Fails) return nullptr;
    return std::make_unique<FakeDirect3D>(mpState, false);
}

std::unique_ptr<Direct3D> FakeBackend::Create9Ex(uint32_t sdkVersion) {
    if (mpState->record) mpState->Log("Direct3DCreate9Ex " + std::to_string(sdkVersion));
    if (!mpState->profile.has9Ex) return nullptr;
    return std::make_unique<FakeDirect3D>(mpState, true);
}

uint32_t FakeObjectId(const Texture* object) { return FakeIdOf(object); }
uint32_t FakeObjectId(const VertexBuffer* object) { return FakeIdOf(object); }
uint32_t FakeObjectId(const IndexBuffer* object) { return FakeIdOf(object); }
uint32_t FakeObjectId(const VertexDeclaration* object) { return FakeIdOf(object); }
uint32_t FakeObjectId(const VertexShader* object) { return FakeIdOf(object); }
uint32_t FakeObjectId(const PixelShader* object) { return FakeIdOf(object); }

int32_t FakeBackend::GetPerfStatus() { return mpState->profile.perfStatus; }

} // namespace plat::d3d9
