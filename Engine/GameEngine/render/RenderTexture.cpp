#include "render/RenderTexture.h"

#include <algorithm>
#include <cmath>

#include "renderdevice/RenderInstance.h"
#include "render/ViewportRender.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

RenderTexture::~RenderTexture() {
    ReleaseTarget();
    mScene = nullptr;
    mCamera = nullptr;
}

Scene* RenderTexture::GetScene() const { return mScene.Get(); }
Camera* RenderTexture::GetCamera() const { return mCamera.Get(); }

void RenderTexture::SetSceneName(Symbol name) {
    if (name == mSceneName) return;
    if (Scene* linked = GetLinkedScene()) linked->RemoveRenderTexture(this);
    mScene = nullptr;
    mCamera = nullptr;
    mSceneName = name;
}

void RenderTexture::SetCameraName(Symbol name) {
    if (name == mCameraName) return;
    mCamera = nullptr;
    mCameraName = name;
}

void RenderTexture::GetTargetSize(int32_t size, float aspect, int32_t& width, int32_t& height) {
    width = size <= kMinSize ? kMinSize : std::min(size, kMaxSize);
    const float h = float(width) / aspect;
    // A broken or negative ratio still gives a usable target, a very tall one no more than
    // the widest.
    height = std::isfinite(h) ? int32_t(std::clamp(h, float(kMinSize), float(kMaxSize))) : kMinSize;
}

void RenderTexture::Prepare(Scene* ownerScene) {
    Scene* scene = mScene.Get();
    if (!scene) {
        scene = Scene::FindByName(mSceneName);
        if (!scene) scene = ownerScene;
        if (!scene) return;
        mScene = scene;
        mCamera = nullptr;
    }
    if (GetLinkedScene() != scene) scene->AddRenderTexture(this);
    Camera* camera = mCamera.Get();
    if (!camera) {
        camera = ViewportRender::FindAgentCamera(*scene, mCameraName);
        if (!camera) return;
        mCamera = camera;
    }
    int32_t width = 0, height = 0;
    GetTargetSize(mSize, camera->GetAspectRatio(), width, height);
    // Prepared twice in a frame: the target taken keeps serving when its size still fits.
    if (K3RenderTarget* held = mTarget.Get()) {
        if (held->GetWidth() == width && held->GetHeight() == height) return;
        K3RenderTargetPool::Release(held);
    }
    mTarget = K3RenderTargetPool::Acquire(width, height, eRenderTarget_Color565);
}

void RenderTexture::CollectInstances(Scene* scene) {
    Camera* camera = mCamera.Get();
    if (!scene || !camera || !mTarget.Get()) return;
    RenderPassContext context;
    context.mpLists = &mLists;
    context.mPassFlags = kPassFlags;
    context.mpCamera = camera;
    context.mbRenderToTexture = true;
    ViewportRender::CollectSceneInstances(*scene, context);
}

void RenderTexture::ReleaseTarget() {
    mLists.Reset();
    if (K3RenderTarget* target = mTarget.Get()) K3RenderTargetPool::Release(target);
    mTarget = nullptr;
}
