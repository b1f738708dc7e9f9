#include "render/AfterEffectState.h"

#include "core/WeakPtr.h"
#include "renderdevice/K3RenderTarget.h"
#include "renderdevice/ScreenTargets.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

namespace {

struct AfterEffectGlobals {
    uint32_t flags = 0;
    float dimAmount = 0.0f;
    Vector2 texel{0.0f, 0.0f};
    int32_t outputSlot = -1;
    int32_t rootType = -1;
    WeakPtr<Camera> camera;
    float occlusionRadius = 0.0f;
    bool sharpShadows = false;
    bool enabled = true;
};

AfterEffectGlobals gAfterEffects;

} // namespace

void SetAfterEffectFlag(uint32_t mask, bool on) {
    if (on) gAfterEffects.flags |= mask;
    else gAfterEffects.flags &= ~(gAfterEffects.flags & mask);
}
bool TestAfterEffectFlag(uint32_t mask) { return (gAfterEffects.flags & mask) != 0; }
uint32_t GetAfterEffectFlags() { return gAfterEffects.flags; }
void ClearAfterEffectFlags() { gAfterEffects.flags = 0; }

void SetSelectionDimAmount(float amount) { gAfterEffects.dimAmount = amount; }
float GetSelectionDimAmount() { return gAfterEffects.dimAmount; }

void SetScreenTexelPair(float x, float y) { gAfterEffects.texel = Vector2(x, y); }

void SetScreenTexelSize(int32_t slot) {
    const K3RenderTarget* t = GetScreenTargetForWrite(slot);
    if (!t || t->GetWidth() <= 0 || t->GetHeight() <= 0) return;
    const float x = 1.0f / float(t->GetWidth());
    const float y = slot >= 2 && slot <= 5 ? x : 1.0f / float(t->GetHeight());
    SetScreenTexelPair(x, y);
}
Vector2 GetScreenTexelSize() { return gAfterEffects.texel; }

void SetAfterEffectOutputSlot(int32_t slot) { gAfterEffects.outputSlot = slot; }
int32_t GetAfterEffectOutputSlot() { return gAfterEffects.outputSlot; }

void SetAfterEffectRootType(int32_t effectType) { gAfterEffects.rootType = effectType; }
int32_t GetAfterEffectRootType() { return gAfterEffects.rootType; }

void SetupAfterEffectScene(Scene* scene) {
    gAfterEffects.camera = scene ? scene->GetActiveCamera() : nullptr;
    gAfterEffects.occlusionRadius = scene ? scene->mRenderSettings.mAmbientOcclusionRadius : 0.0f;
    gAfterEffects.sharpShadows = scene && scene->mRenderSettings.mbSharpShadows;
}

void ClearAfterEffectCamera() { gAfterEffects.camera = nullptr; }
Camera* GetAfterEffectCamera() { return gAfterEffects.camera.Get(); }

void GetAfterEffectDepthOfField(float& far, float& near, float& farRamp, float& nearRamp) {
    far = near = farRamp = nearRamp = 0.0f;
    if (const Camera* c = GetAfterEffectCamera()) c->GetDepthOfField(far, near, farRamp, nearRamp);
}

void GetAfterEffectFrustumFactors(float& horizontal, float& vertical) {
    horizontal = vertical = 0.0f;
    if (const Camera* c = GetAfterEffectCamera()) c->GetFieldOfView(horizontal, vertical);
}

void GetAfterEffectClipPlanes(float& near, float& far) {
    near = far = 0.0f;
    if (const Camera* c = GetAfterEffectCamera()) {
        near = c->mNearClip;
        far = c->mFarClip;
    }
}

float GetAfterEffectOcclusionRadius() { return GetAfterEffectCamera() ? gAfterEffects.occlusionRadius : 0.0f; }
bool GetAfterEffectSharpShadows() { return gAfterEffects.sharpShadows; }

void SetAfterEffectsEnabled(bool on) { gAfterEffects.enabled = on; }
bool AreAfterEffectsEnabled() { return gAfterEffects.enabled; }

void ResetAfterEffectStateForTest() { gAfterEffects = AfterEffectGlobals(); }
