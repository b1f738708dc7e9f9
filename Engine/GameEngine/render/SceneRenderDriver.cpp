#include "render/SceneRenderDriver.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Quaternion.h"
#include "render/AfterEffectState.h"
#include "render/RenderDevice.h"
#include "render/RenderTargetSet.h"
#include "render/RenderTexture.h"
#include "render/ScreenTargets.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

Color GetSceneBackgroundColor() {
    Color c = RenderDevice::GetClearColor();
    c.a = 1.0f;
    return c;
}

bool SceneRenderCameraStability::Test(float gameTimeStep) {
    Scene* scene = Scene::GetFirstVisible();
    Camera* camera = scene ? scene->GetActiveCamera() : nullptr;
    if (!camera) {
        mReference = nullptr;
        return false;
    }
    const Transform& placed = camera->GetTransform();
    Vector3 forward = QuaternionRotateVector(Vector3::Forward, placed.mRot);
    forward.Normalize();

    bool stable = true;
    if (mReference.Get() != camera) {
        stable = false;
    } else if (camera->IsFXMotionBlurDelayed()) {
        camera->ConsumeMotionBlurDelay();
        stable = false;
    } else {
        if (camera->IsFXMotionBlurMovementThresholdEnabled() &&
            std::sqrt(DistanceSquared(placed.mTrans, mPosition)) > camera->GetFXMotionBlurMovementThreshold())
            stable = false;
        if (camera->IsFXMotionBlurRotationThresholdEnabled()) {
            const float t = Dot(forward, mForward);
            const float degrees = std::clamp(std::fabs(camera->GetFXMotionBlurRotationThreshold()), 0.0f, 180.0f);
            const float limit = 1.0f - std::cos(degrees * std::numbers::pi_v<float> / 180.0f);
            const float turn = std::fabs(1.0f - t);
            // The turn per 1/30 s; a paused clock has no rate, its turn counts as one such step.
            const bool tooFast = gameTimeStep > 0.0f ? turn / gameTimeStep / 30.0f > limit : turn > limit;
            if (t < 0.0f || tooFast) stable = false;
        }
    }
    // A new camera or a cut also becomes the reference, so the next frame measures from where
    // this one is and is not held back a second time.
    mReference = camera;
    mPosition = placed.mTrans;
    mForward = forward;
    return stable;
}

void SceneRenderCameraStability::NoteFrame(bool stable) {
    if (!stable) mBackOff = kMotionBlurBackOffFrames;
    else if (mBackOff > 0) --mBackOff;
}

void SceneRenderCameraStability::HoldBackMotionBlur() const {
    if (mBackOff != 0) SetAfterEffectFlag(eAfterEffect_MotionBlur, false);
}

void SceneRenderCameraStability::Reset() {
    mReference = nullptr;
    mPosition = Vector3(0.0f, 0.0f, 0.0f);
    mForward = Vector3::Forward;
    mBackOff = 0;
}

uint32_t SceneRenderMainPassMask(bool highQuality, bool chainsRun, uint32_t flags) {
    uint32_t mask = highQuality && chainsRun ? 0x19u : kOtherScenesPassMask;
    if (!highQuality) return mask;
    mask |= 0x4;
    if (flags & eAfterEffect_MotionBlur) mask |= 0x20;
    if (flags & eAfterEffect_SelectionDim) mask |= 0x200;
    else if (flags & eAfterEffect_Glow) mask |= 0x140;
    return mask;
}

ScenePassGroup GetScenePassGroup(int32_t group, bool intzDepth, bool highQuality) {
    switch (group) {
    case 0:
        if (!highQuality) return {0x1, {-1, -1}};
        return {0x1, {8, intzDepth ? -1 : 9}};
    case 1: return {0x20, {18, -1}};
    case 2: return {0x4, {14, -1}};
    case 3: return {0x140, {7, -1}};
    case 4: return {0x18, {0, -1}};
    default: return {0, {-1, -1}};
    }
}

Color ScenePassGroupClearColor(int32_t group, const Color& glowClear, const Color& background) {
    if (group == 3) return Color(glowClear.r, glowClear.g, glowClear.b, 0.0f);
    if (group == 4) return background;
    return Color(0.0f, 0.0f, 0.0f, 0.0f);
}

bool BindScenePassGroupTargets(int32_t group, bool bindDepth, bool intzDepth, bool highQuality,
                               const Color& glowClear, const Color& background) {
    const ScenePassGroup g = GetScenePassGroup(group, intzDepth, highQuality);
    if (g.colourSlots[0] < 0) return false;
    RenderTargetSet set;
    for (int32_t i = 0; i < 2; ++i) {
        if (g.colourSlots[i] < 0) continue;
        K3RenderTarget* target = GetScreenTargetForWrite(g.colourSlots[i]);
        if (!target) return false;
        set.SetColorTarget(target, i);
    }
    K3RenderTarget* depth = nullptr;
    if (bindDepth) {
        depth = GetScreenTargetForWrite(1);
        if (!depth) return false;
        set.SetDepthTarget(depth);
    }
    for (int32_t i = 0; i < 2; ++i)
        if (g.colourSlots[i] >= 0) SetScreenTargetWritten(g.colourSlots[i], true);
    const Color c = ScenePassGroupClearColor(group, glowClear, background);
    const ClearParams clear = ClearParams::All(c.r, c.g, c.b, c.a, 1.0f, 0);
    if (bindDepth) {
        SetScreenTargetWritten(1, true);
        RenderDevice::SetRenderTargets(set, clear);
    } else {
        RenderDevice::SetColorTargets(set, clear);
    }
    return true;
}

void RenderToTextureTarget(RenderTexture& record) {
    K3RenderTarget* colour = record.GetTarget();
    if (!colour) return;
    K3RenderTarget* depth =
        K3RenderTargetPool::Acquire(colour->GetWidth(), colour->GetHeight(), eRenderTarget_DepthStencilLayout2);
    if (!depth) return;
    RenderTargetSet set(colour);
    set.SetDepthTarget(depth);
    const Color& c = record.GetClearColor();
    RenderDevice::SetRenderTargets(set, ClearParams::All(c.r, c.g, c.b, 1.0f, 1.0f, 0));
    record.GetLists().DrawPasses(RenderTexture::kPassFlags);
    K3RenderTargetPool::Release(depth);
}

bool BindSceneTargetsWithoutGroups(bool deferredRoots, const Color& background) {
    const ClearParams clear = ClearParams::All(background.r, background.g, background.b, background.a, 1.0f, 0);
    if (!deferredRoots) {
        RenderDevice::SetBackBufferTarget(clear);
        return true;
    }
    K3RenderTarget* colour = GetScreenTargetForWrite(0);
    K3RenderTarget* depth = GetScreenTargetForWrite(1);
    if (!colour || !depth) return false;
    RenderTargetSet set(colour);
    set.SetDepthTarget(depth);
    RenderDevice::SetRenderTargets(set, clear);
    SetScreenTargetWritten(0, true);
    SetScreenTargetWritten(1, true);
    return BeginScreenTargetPingPong(0, 2);
}
