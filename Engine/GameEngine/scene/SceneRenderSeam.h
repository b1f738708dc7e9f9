#pragma once
// What a scene hands the renderer and the renderer's records a scene embeds, as far as the
// scene needs them before the render items land: the per-frame record a render object is
// prepared with, the scene's render-parameter block, the post-effect globals a scene
// publishes each frame, and render-to-texture objects. The stand-ins here record what they
// are given; the render items replace their bodies. Listed in docs/stand-ins.md.
// Main thread only.
#include <cstdint>

#include "core/Color.h"
#include "core/IntrusiveList.h"

class Camera;
class Scene;

// The renderer's frame context (opaque to scenes).
class RenderContext;

// The render-parameter block of a scene or viewport: reset by the renderer, given the
// frame's context after the scene's objects were prepared.
struct SceneRenderData {
    void Reset() { ++mResetCount, mpContext = nullptr; }
    void TakeContext(RenderContext* context) { mpContext = context, ++mTakeCount; }

    RenderContext* mpContext = nullptr;
    int32_t mResetCount = 0;
    int32_t mTakeCount = 0;
};

// What a render object's per-frame prepare is given.
struct RenderFrameParams {
    SceneRenderData* mpRenderData = nullptr;
    RenderContext* mpContext = nullptr;
    Camera* mpCamera = nullptr;
    bool mbFlag = false;
};

// The post-effect values a visible scene publishes each frame (the last scene's stay).
struct RenderPostEffectGlobals {
    float mLevels[7] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}; // black, white, intensity, sat R, G, B, all
    float mRadialBlurIntensity = 0.0f;
    float mRadialBlurInnerRadius = 0.0f;
    float mRadialBlurOuterRadius = 1.0f;
    Color mRadialBlurTint{0.0f, 0.0f, 0.0f, 1.0f};
    float mRadialBlurTintIntensity = 0.0f;
    float mRadialBlurScale = 0.5f;
    float mMotionBlurIntensity = 0.0f;
    int32_t mPublishCount = 0;

    static RenderPostEffectGlobals& Get();
};

// A render-to-texture object: registers with its scene while it lives.
class RenderToTexture : public ListNode<RenderToTexture, 0> {
public:
    explicit RenderToTexture(Scene* scene);
    RenderToTexture(const RenderToTexture&) = delete;
    RenderToTexture& operator=(const RenderToTexture&) = delete;
    virtual ~RenderToTexture();

    // The renderer's reset (stand-in: counted).
    virtual void ResetRenderState() { ++mResetCount; }

    Scene* mpScene = nullptr;
    int32_t mResetCount = 0;
};
