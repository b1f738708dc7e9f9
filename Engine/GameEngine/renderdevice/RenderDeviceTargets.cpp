// Target binding of the render device: target sets, the viewport cache, the target stack,
// the depth-only colour surfaces and the wrappers of the back buffer and depth buffer.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "renderdevice/K3RenderTarget.h"
#include "renderdevice/RenderDevice.h"
#include "renderdevice/CameraHost.h"

namespace d3d = plat::d3d9;

namespace {

struct TargetStackEntry {
    RenderTargetSet set;
    RenderViewport viewport;
};

struct TargetBinding {
    RenderTargetSet current;
    RenderViewport viewport; // the cache
    std::vector<TargetStackEntry> stack;
    std::vector<std::unique_ptr<d3d::Surface>> depthOnly;
    bool backBufferBound = false;
    std::unique_ptr<K3RenderTarget> backBufferTarget;
    std::unique_ptr<K3RenderTarget> depthTarget;
};

// Never destroyed: a process may end with the wrappers still bound, and freeing them among
// the statics at exit would reach the device and the type registry after they are gone.
TargetBinding& Binding() {
    static auto* binding = new TargetBinding;
    return *binding;
}

bool TargetClearsStencil(const d3d::Surface* surface) {
    const uint32_t f = surface->GetFormat();
    return f == d3d::kFmtD24S8 || f == d3d::kFmtD24FS8 || f == d3d::kFmtINTZ;
}

// Truncated toward zero; what no int32 holds (NaN, huge) counts as 0.
int32_t TargetClearChannel(float channel) {
    const float v = channel * 255.0f;
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
    return int32_t(v);
}

void TargetClearDevice(uint32_t flags, const ClearParams& c) {
    d3d::Device* device = RenderDevice::GetDevice();
    if (!device || !flags) return;
    device->Clear(flags, RenderDevice::PackClearColor(c.mRed, c.mGreen, c.mBlue, c.mAlpha), c.mDepth,
                  uint32_t(c.mStencil));
}

} // namespace

void RenderTargetSet::SetColorTarget(K3RenderTarget* target, int32_t index) {
    if (index < 0 || index > 3) return;
    mpColor[index] = target;
    if (!target) return;
    mWidth = std::max(mWidth, target->GetWidth());
    mHeight = std::max(mHeight, target->GetHeight());
}

void RenderTargetSet::SetDepthTarget(K3RenderTarget* target) {
    mpDepth = target;
    if (!target) return;
    mWidth = std::max(mWidth, target->GetWidth());
    mHeight = std::max(mHeight, target->GetHeight());
}

uint32_t RenderDevice::PackClearColor(float r, float g, float b, float a) {
    return uint32_t(TargetClearChannel(a)) << 24 | (uint32_t(TargetClearChannel(r)) & 0xFF) << 16 |
           (uint32_t(TargetClearChannel(g)) & 0xFF) << 8 | (uint32_t(TargetClearChannel(b)) & 0xFF);
}

void RenderDevice::BindRenderTargets(const RenderTargetSet& set, const ClearParams& clear, bool bindColor,
                                     bool bindDepth, bool doClear) {
    if (set.mWidth == 0 || set.mHeight == 0) return;
    d3d::Device* device = GetDevice();
    uint32_t flags = 0;
    if (bindDepth) {
        d3d::Surface* surface = set.mpDepth ? set.mpDepth->GetSurface() : nullptr;
        if (surface) {
            if (clear.mbClearStencil && TargetClearsStencil(surface)) flags |= d3d::kClearStencil;
            if (clear.mbClearDepth) flags |= d3d::kClearZBuffer;
        }
        if (device) device->SetDepthStencilSurface(surface);
        Binding().current.mpDepth = set.mpDepth;
    }
    if (bindColor) {
        for (int32_t i = 0; i < 4; ++i) {
            d3d::Surface* surface = set.mpColor[i] ? set.mpColor[i]->GetSurface() : nullptr;
            if (i == 0 && !surface) surface = GetDepthOnlyColorSurface(set.mWidth, set.mHeight);
            if (surface && clear.mbClearColor) flags |= d3d::kClearTarget;
            if (device) device->SetRenderTarget(uint32_t(i), surface);
            Binding().current.mpColor[i] = set.mpColor[i];
        }
    }
    Binding().viewport.Set(set.mWidth, set.mHeight, 0, 0, 0.0f, 1.0f);
    Binding().current.mWidth = set.mWidth;
    Binding().current.mHeight = set.mHeight;
    if (doClear) TargetClearDevice(flags, clear);
}

void RenderDevice::SetRenderTargets(const RenderTargetSet& set, const ClearParams& clear) {
    BindRenderTargets(set, clear, true, true, true);
    Binding().backBufferBound = false;
}

void RenderDevice::SetColorTargets(const RenderTargetSet& set, const ClearParams& clear) {
    BindRenderTargets(set, clear, true, false, true);
}

void RenderDevice::SetBackBufferTarget(const ClearParams& clear) {
    RenderTargetSet set;
    set.SetColorTarget(Binding().backBufferTarget.get(), 0);
    set.SetDepthTarget(Binding().depthTarget.get());
    BindRenderTargets(set, clear, true, true, true);
    int32_t w = 0, h = 0, x = 0, y = 0;
    GetRenderSize(w, h);
    GetRenderOffset(x, y);
    RenderViewport v;
    v.Set(w, h, x, y, 0.0f, 1.0f);
    SetViewport(v);
    Binding().backBufferBound = true;
}

void RenderDevice::PushRenderTargets(const RenderTargetSet& set, const ClearParams& clear) {
    Binding().stack.push_back({Binding().current, Binding().viewport});
    BindRenderTargets(set, clear, true, true, true);
}

void RenderDevice::PopRenderTargets() {
    if (Binding().stack.empty()) return;
    const TargetStackEntry entry = Binding().stack.back();
    Binding().stack.pop_back();
    BindRenderTargets(entry.set, ClearParams::None(), true, true, false);
    SetViewport(entry.viewport);
}

void RenderDevice::SetViewport(const RenderViewport& v) {
    if (v == Binding().viewport) return;
    Binding().viewport = v;
    Binding().viewport.mReserved = 0;
    if (d3d::Device* device = GetDevice()) {
        d3d::Viewport dv;
        dv.X = uint32_t(v.mX);
        dv.Y = uint32_t(v.mY);
        dv.Width = uint32_t(v.mWidth);
        dv.Height = uint32_t(v.mHeight);
        dv.MinZ = v.mMinZ;
        dv.MaxZ = v.mMaxZ;
        device->SetViewport(dv);
    }
}

void RenderDevice::SetViewport(const d3d::Viewport& viewport) {
    RenderViewport v;
    v.Set(int32_t(viewport.Width), int32_t(viewport.Height), int32_t(viewport.X), int32_t(viewport.Y), viewport.MinZ,
          viewport.MaxZ);
    SetViewport(v);
}

void RenderDevice::Clear(const ClearParams& clear) {
    uint32_t flags = clear.mbClearColor ? uint32_t(d3d::kClearTarget) : 0u;
    const K3RenderTarget* depth = Binding().current.mpDepth;
    if (const d3d::Surface* surface = depth ? depth->GetSurface() : nullptr) {
        if (clear.mbClearDepth) flags |= d3d::kClearZBuffer;
        if (clear.mbClearStencil && TargetClearsStencil(surface)) flags |= d3d::kClearStencil;
    }
    TargetClearDevice(flags, clear);
}

void RenderDevice::Clear(uint32_t flags, const Color& color, float z, uint32_t stencil) {
    ClearParams c;
    c.mRed = color.r;
    c.mGreen = color.g;
    c.mBlue = color.b;
    c.mAlpha = color.a;
    c.mDepth = z;
    c.mStencil = int32_t(stencil);
    TargetClearDevice(flags, c);
}

d3d::Surface* RenderDevice::GetDepthOnlyColorSurface(int32_t width, int32_t height) {
    for (const auto& s : Binding().depthOnly)
        if (int64_t(s->GetWidth()) == width && int64_t(s->GetHeight()) == height) return s.get();
    d3d::Device* device = GetDevice();
    if (!device || width <= 0 || height <= 0) return nullptr;
    std::unique_ptr<d3d::Surface> made;
    if (device->CreateRenderTarget(uint32_t(width), uint32_t(height), GetDepthOnlyColorFormat(), 0, 0, false, made) !=
            d3d::kOk ||
        !made)
        return nullptr;
    Binding().depthOnly.push_back(std::move(made));
    return Binding().depthOnly.back().get();
}

void RenderDevice::ReleaseDepthOnlyColorSurfaces() { Binding().depthOnly.clear(); }
int32_t RenderDevice::GetDepthOnlyColorSurfaceCount() { return int32_t(Binding().depthOnly.size()); }

const RenderViewport& RenderDevice::GetCurrentViewport() { return Binding().viewport; }
K3RenderTarget* RenderDevice::GetCurrentColorTarget(int32_t index) {
    return index >= 0 && index < 4 ? Binding().current.mpColor[index] : nullptr;
}
K3RenderTarget* RenderDevice::GetCurrentDepthTarget() { return Binding().current.mpDepth; }
int32_t RenderDevice::GetCurrentWidth() { return Binding().current.mWidth; }
int32_t RenderDevice::GetCurrentHeight() { return Binding().current.mHeight; }
int32_t RenderDevice::GetTargetStackDepth() { return int32_t(Binding().stack.size()); }
bool RenderDevice::IsBackBufferBound() { return Binding().backBufferBound; }
K3RenderTarget* RenderDevice::GetBackBufferTarget() { return Binding().backBufferTarget.get(); }
K3RenderTarget* RenderDevice::GetDepthTarget() { return Binding().depthTarget.get(); }

d3d::Surface* RenderDevice::GetCurrentTarget() {
    K3RenderTarget* t = Binding().current.mpColor[0];
    return t ? t->GetSurface() : nullptr;
}

void RenderDevice::GetRenderSize(int32_t& width, int32_t& height) {
    CameraHostRenderSize(width, height);
    if (width > 0 && height > 0) return;
    const d3d::Surface* back = GetBackBuffer();
    width = back ? int32_t(back->GetWidth()) : 0;
    height = back ? int32_t(back->GetHeight()) : 0;
}

void RenderDevice::GetRenderOffset(int32_t& x, int32_t& y) {
    int32_t w = 0, h = 0;
    CameraHostRenderSize(w, h);
    if (w > 0 && h > 0) {
        CameraHostRenderOffset(x, y);
    } else {
        x = 0;
        y = 0;
    }
}

void RenderDevice::MakeTargetWrappers() {
    Binding().backBufferTarget.reset();
    Binding().depthTarget.reset();
    if (!GetDevice()) return;
    Binding().backBufferTarget = std::make_unique<K3RenderTarget>();
    Binding().backBufferTarget->InitWrapper(eRenderTarget_BackBuffer);
    Binding().backBufferTarget->mTexture.WrapSurface(GetBackBuffer());
    Binding().depthTarget = std::make_unique<K3RenderTarget>();
    Binding().depthTarget->InitWrapper(eRenderTarget_DepthStencil);
    Binding().depthTarget->mTexture.WrapSurface(GetDepthSurface());
}

void RenderDevice::ForgetCurrentTargets() { Binding().current = RenderTargetSet(); }

void RenderDevice::DropTargetBinding() {
    ForgetCurrentTargets();
    Binding().stack.clear();
    Binding().backBufferBound = false;
    Binding().backBufferTarget.reset();
    Binding().depthTarget.reset();
    ReleaseDepthOnlyColorSurfaces();
}

void RenderDevice::ResetViewportCache() { Binding().viewport.Clear(); }

void RenderDevice::ForgetRenderTarget(const K3RenderTarget* target) {
    if (!target) return;
    auto forget = [target](RenderTargetSet& set) {
        for (K3RenderTarget*& c : set.mpColor)
            if (c == target) c = nullptr;
        if (set.mpDepth == target) set.mpDepth = nullptr;
    };
    forget(Binding().current);
    for (TargetStackEntry& e : Binding().stack) forget(e.set);
}
