#pragma once
// What a scene hands the renderer and the renderer's records a scene embeds, as far as the
// scene needs them before the render items land: the per-frame record a render object is
// prepared with, the scene's render-parameter block, the post-effect globals a scene
// publishes each frame, and the scene's view of a render-to-texture object (the renderer's
// RenderTexture, render/RenderTexture.h, derives from it). The block and the globals are
// stand-ins that record what they are given (docs/stand-ins.md). Main thread only.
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

// A render-to-texture object as a scene sees it: in at most one scene's list at a time. The
// scene links and unlinks it (Scene::AddRenderTexture, RemoveRenderTexture) and unlinks every
// one it holds when it dies, so the link never outlives the scene.
class RenderToTexture : public ListNode<RenderToTexture, 0> {
public:
    RenderToTexture() = default;
    RenderToTexture(const RenderToTexture&) = delete;
    RenderToTexture& operator=(const RenderToTexture&) = delete;
    // Leaves its scene's list.
    virtual ~RenderToTexture();

    // The scene's reset of its render lists, once per frame.
    virtual void ResetRenderState() {}
    // The frame driver's collection of scene's instances, for every object scene holds.
    virtual void CollectInstances(Scene* scene) { (void)scene; }

    // The scene whose list holds it, null when none.
    Scene* GetLinkedScene() const { return mpLinkedScene; }

private:
    friend class Scene;
    Scene* mpLinkedScene = nullptr;
};
