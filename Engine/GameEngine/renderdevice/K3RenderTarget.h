#pragma once
// Textures the device draws into: colour targets for screen-space passes, depth targets for
// shadow maps, and the wrappers of the device's own back buffer and depth buffer. Passes
// that need a target for a while take one from the temporary pool and give it back; the
// pool reuses free targets of the same size and kind and deletes those not taken for ten
// frames. Main thread only.
#include <cstdint>

#include "core/IntrusiveList.h"
#include "core/WeakPointerID.h"
#include "renderdevice/K3Texture.h"

// What a target was made for: its surface format and sampling.
enum RenderTargetKind : int32_t {
    eRenderTarget_BackBuffer = 0,  // ARGB8; also any value outside 1..10
    eRenderTarget_Color = 1,       // ARGB8
    eRenderTarget_Color565 = 2,    // RGB565
    eRenderTarget_Shadow16 = 3,    // PCF16 with the shadow-map depth capability, else Depth16
    eRenderTarget_Shadow24 = 4,    // PCF24 with the capability, else Depth24
    eRenderTarget_Depth24 = 5,
    eRenderTarget_DepthStencil = 6, // also the depth-buffer wrapper
    eRenderTarget_DepthStencilLayout2 = 7,
    eRenderTarget_HalfFloat = 8,   // RGBA16F
    eRenderTarget_Float = 9,       // R32F
    eRenderTarget_HalfFloatB = 10, // RGBA16F
};

class K3RenderTarget : public WeakPointerID, public ListNode<K3RenderTarget, 0> {
public:
    K3RenderTarget() = default;
    K3RenderTarget(const K3RenderTarget&) = delete;
    K3RenderTarget& operator=(const K3RenderTarget&) = delete;
    // Forgotten by the device's binding and the screen targets.
    ~K3RenderTarget() override;

    // Makes the device objects for width x height of the kind; false (and no device
    // objects) for an empty size or when the device refuses. Asks the object cache to make
    // room first.
    bool Create(int32_t width, int32_t height, int32_t kind);
    // For the device's wrappers: the kind and a clamped, filtered, render-target sampler;
    // the device then gives the texture its surface (K3Texture_D3D::WrapSurface).
    void InitWrapper(int32_t kind);

    // The surface passes bind (a texture's level 0, a depth-stencil surface or a wrapped one).
    plat::d3d9::Surface* GetSurface() const { return mTexture.GetDeviceSurface(); }
    int32_t GetWidth() const { return int32_t(mTexture.mWidth); }
    int32_t GetHeight() const { return int32_t(mTexture.mHeight); }

    // The kind's surface format on this device and its sampler word (clamp addressing
    // included).
    static int32_t SurfaceFormatForKind(int32_t kind);
    static K3SamplerStateBlock SamplerForKind(int32_t kind);

    K3Texture mTexture;
    int32_t mKind = -1;
    bool mbInUse = false;
    int32_t mLastUse = 0; // frame number when last taken
};

// The process-wide temporary pool, oldest first. Frames are ResourceRuntimeHooks::FrameNumber.
namespace K3RenderTargetPool {

// A free target of this size and kind, else a new one; null when none can be made (the
// pool is then unchanged).
K3RenderTarget* Acquire(int32_t width, int32_t height, int32_t kind);
// False for null or a target that is not taken.
bool Release(K3RenderTarget* target);
// Deletes every free target last taken at least frames ago.
void Age(int32_t frames);
// Age(1): the object cache's spare-buffer release.
void AgeAll();
// Once per frame: Age(10); true when no target was taken.
bool EndFrame();
// Deletes every target, taken or not (device reset and shutdown, screen-target shutdown).
void ReleaseAll();

int32_t GetCount();
K3RenderTarget* GetOldest();
K3RenderTarget* GetNext(K3RenderTarget* target);

} // namespace K3RenderTargetPool
