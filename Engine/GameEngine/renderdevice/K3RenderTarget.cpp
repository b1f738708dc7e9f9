#include "renderdevice/K3RenderTarget.h"

#include "renderdevice/ScreenTargets.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceRuntimeHooks.h"

namespace {

using RenderTargetList = IntrusiveList<K3RenderTarget, 0>;

RenderTargetList gRenderTargetPool;

bool RenderTargetKindHasChanges(int32_t kind) { return kind >= 1 && kind <= 10; }

} // namespace

K3RenderTarget::~K3RenderTarget() {
    RenderDevice::ForgetRenderTarget(this);
    ForgetScreenTarget(this);
}

int32_t K3RenderTarget::SurfaceFormatForKind(int32_t kind) {
    const bool depthCap = RenderDevice::HasCap(eRenderCap_ShadowMapDepth);
    switch (kind) {
    case 2: return eSurface_RGB565;
    case 3: return depthCap ? eSurface_DepthPCF16 : eSurface_Depth16;
    case 4: return depthCap ? eSurface_DepthPCF24 : eSurface_Depth24;
    case 5: return eSurface_Depth24;
    case 6: case 7: return eSurface_DepthStencil32;
    case 8: case 10: return eSurface_RGBA16F;
    case 9: return eSurface_R32F;
    default: return eSurface_ARGB8;
    }
}

K3SamplerStateBlock K3RenderTarget::SamplerForKind(int32_t kind) {
    K3SamplerStateBlock s = K3SamplerStateBlock::GetDefault();
    if (RenderTargetKindHasChanges(kind)) {
        switch (kind) {
        case 1: case 2: s.SetField(eSamplerState_RenderTarget, 1); break;
        case 3: case 4: s.SetField(eSamplerState_Filtered, RenderDevice::HasCap(eRenderCap_ShadowMapDepth) ? 1 : 0); break;
        case 5: case 6: case 7: case 9: s.SetField(eSamplerState_Filtered, 0); break;
        default: break;
        }
    }
    s.SetField(eSamplerState_AddressU, 0);
    s.SetField(eSamplerState_AddressV, 0);
    return s;
}

bool K3RenderTarget::Create(int32_t width, int32_t height, int32_t kind) {
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) cache->MakeRoom();
    mTexture.mSamplerState = SamplerForKind(kind);
    K3TextureDesc desc;
    desc.mFormat = SurfaceFormatForKind(kind);
    desc.mUsage = eResourceUsage_RenderTarget;
    desc.mLayout = kind == 7 ? 2 : 1;
    desc.mWidth = width;
    desc.mHeight = height;
    desc.mNumMips = 1;
    mKind = kind;
    // The texture answers true without device objects when the device refuses; a target
    // without a surface is no target.
    if (!mTexture.CreateFromDescription(desc) || !mTexture.GetDeviceSurface()) {
        mTexture.ReleaseTextureDeviceObjects();
        return false;
    }
    return true;
}

void K3RenderTarget::InitWrapper(int32_t kind) {
    mKind = kind;
    K3SamplerStateBlock s = K3SamplerStateBlock::GetDefault();
    s.SetField(eSamplerState_AddressU, 0);
    s.SetField(eSamplerState_AddressV, 0);
    s.SetField(eSamplerState_Filtered, 1);
    s.SetField(eSamplerState_RenderTarget, 1);
    mTexture.mSamplerState = s;
}

namespace K3RenderTargetPool {

K3RenderTarget* Acquire(int32_t width, int32_t height, int32_t kind) {
    K3RenderTarget* found = nullptr;
    for (K3RenderTarget* t = gRenderTargetPool.GetHead(); t; t = RenderTargetList::Next(t)) {
        if (!t->mbInUse && t->GetWidth() == width && t->GetHeight() == height && t->mKind == kind) {
            found = t;
            break;
        }
    }
    if (!found) {
        if (width <= 0 || height <= 0) return nullptr;
        auto* made = new K3RenderTarget;
        if (!made->Create(width, height, kind)) {
            delete made;
            return nullptr;
        }
        gRenderTargetPool.PushBack(made);
        found = made;
    }
    found->mbInUse = true;
    found->mLastUse = ResourceRuntimeHooks::FrameNumber();
    return found;
}

bool Release(K3RenderTarget* target) {
    if (!target || !target->mbInUse) return false;
    target->mbInUse = false;
    return true;
}

void Age(int32_t frames) {
    const int32_t now = ResourceRuntimeHooks::FrameNumber();
    for (K3RenderTarget* t = gRenderTargetPool.GetHead(); t;) {
        K3RenderTarget* next = RenderTargetList::Next(t);
        if (!t->mbInUse && now - t->mLastUse >= frames) {
            gRenderTargetPool.Remove(t);
            delete t;
        }
        t = next;
    }
}

void AgeAll() { Age(1); }

bool EndFrame() {
    bool anyTaken = false;
    for (K3RenderTarget* t = gRenderTargetPool.GetHead(); t; t = RenderTargetList::Next(t)) anyTaken |= t->mbInUse;
    Age(10);
    return !anyTaken;
}

void ReleaseAll() {
    while (K3RenderTarget* t = gRenderTargetPool.GetHead()) {
        gRenderTargetPool.Remove(t);
        delete t;
    }
}

int32_t GetCount() { return gRenderTargetPool.GetCount(); }
K3RenderTarget* GetOldest() { return gRenderTargetPool.GetHead(); }
K3RenderTarget* GetNext(K3RenderTarget* target) { return target ? RenderTargetList::Next(target) : nullptr; }

} // namespace K3RenderTargetPool
