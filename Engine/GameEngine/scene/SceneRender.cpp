// The scene's render registration, dirty bits and per-frame preparation.
#include <cstdio>

#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/RenderObject_Viewport.h"
#include "scene/Scene.h"
#include "scene/SceneRenderRecorder.h"

namespace {

// The post-effect values of this frame: the camera's where its switches are on.
void PublishPostEffectValues(const SceneRenderSettings& s, const Camera* camera) {
    RenderPostEffectGlobals& g = RenderPostEffectGlobals::Get();
    if (camera && camera->mFXLevelsActive) {
        const float levels[7] = {camera->mFXLevelsBlack,       camera->mFXLevelsWhite,       camera->mFXLevelsIntensity,
                                 camera->mFXLevelsSaturationR, camera->mFXLevelsSaturationG, camera->mFXLevelsSaturationB,
                                 camera->mFXLevelsSaturationRGB};
        for (int i = 0; i < 7; ++i) g.mLevels[i] = levels[i];
    } else {
        const float levels[7] = {s.mLevelsBlack,       s.mLevelsWhite,       s.mLevelsIntensity,   s.mLevelsSaturationR,
                                 s.mLevelsSaturationG, s.mLevelsSaturationB, s.mLevelsSaturationRGB};
        for (int i = 0; i < 7; ++i) g.mLevels[i] = levels[i];
    }
    if (camera && camera->mFXRadialBlurActive) {
        g.mRadialBlurIntensity = camera->GetFXRadialBlurIntensity();
        g.mRadialBlurInnerRadius = camera->GetFXRadialBlurInnerRadius();
        g.mRadialBlurOuterRadius = camera->GetFXRadialBlurOuterRadius();
        g.mRadialBlurTint = camera->GetFXRadialBlurTint();
        g.mRadialBlurTintIntensity = camera->GetFXRadialBlurTintIntensity();
        g.mRadialBlurScale = camera->GetFXRadialBlurScale();
    } else {
        g.mRadialBlurIntensity = 0.0f;
        g.mRadialBlurInnerRadius = 0.0f;
        g.mRadialBlurOuterRadius = 1.0f;
        g.mRadialBlurTint = Color(0.0f, 0.0f, 0.0f, 1.0f);
        g.mRadialBlurTintIntensity = 0.0f;
        g.mRadialBlurScale = 0.5f;
    }
    g.mMotionBlurIntensity = camera && camera->IsFXMotionBlurEnabled() ? camera->GetFXMotionBlurIntensity() : 0.0f;
    ++g.mPublishCount;
}

std::vector<std::string>* gRecorder = nullptr;

void SendDirty(Scene::RenderObjectList& objects, uint32_t mask) {
    for (RenderObjectInterface* o = objects.GetHead(); o; o = Scene::RenderObjectList::Next(o)) o->SetDirtyFlags(mask);
}

} // namespace

void SetSceneRenderRecorder(std::vector<std::string>* lines) { gRecorder = lines; }

void RecordRenderCall(const char* call, const char* format, float a, float b, float c, float d) {
    if (!gRecorder) return;
    char text[128];
    std::snprintf(text, sizeof text, format, double(a), double(b), double(c), double(d));
    gRecorder->push_back(std::string(call) + " " + text);
}

RenderPostEffectGlobals& RenderPostEffectGlobals::Get() {
    static RenderPostEffectGlobals globals;
    return globals;
}

RenderToTexture::~RenderToTexture() {
    if (mpLinkedScene) mpLinkedScene->RemoveRenderTexture(this);
}

void Scene::AddRenderObject(RenderObjectInterface* object) {
    if (!object) return;
    mRenderObjects.PushBack(object);
    mbRenderObjectsChanged = true;
    mbLightsDirty = true;
}

void Scene::RemoveRenderObject(RenderObjectInterface* object) { mRenderObjects.Remove(object); }

void Scene::AddViewport(RenderObject_Viewport* viewport) {
    if (viewport) mViewports.PushBack(viewport);
}

void Scene::RemoveViewport(RenderObject_Viewport* viewport) { mViewports.Remove(viewport); }

void Scene::AddRenderTexture(RenderToTexture* texture) {
    if (!texture || texture->mpLinkedScene == this) return;
    if (texture->mpLinkedScene) texture->mpLinkedScene->RemoveRenderTexture(texture);
    if (mRenderTextures.PushBack(texture)) texture->mpLinkedScene = this;
}

void Scene::RemoveRenderTexture(RenderToTexture* texture) {
    if (!texture || texture->mpLinkedScene != this) return;
    mRenderTextures.Remove(texture);
    texture->mpLinkedScene = nullptr;
}

void Scene::UnlinkRenderTextures() {
    while (RenderToTexture* texture = mRenderTextures.GetHead()) RemoveRenderTexture(texture);
}

void Scene::SetRenderDirty(uint32_t mask) {
    RecordRenderCall("SetRenderDirty", "%g", float(mask));
    SendRenderDirty(mask);
}

void Scene::SendRenderDirty(uint32_t mask) {
    if ((mRenderDirtyMask & mask) == mask) return;
    SendDirty(mRenderObjects, mask);
    mRenderDirtyMask |= mask;
}

void Scene::SetAllScenesRenderDirty(uint32_t mask) {
    for (Scene* scene = GetSceneList().GetHead(); scene; scene = SceneList::Next(scene)) scene->SendRenderDirty(mask);
}

void Scene::PublishPostEffects() { PublishPostEffectValues(mRenderSettings, GetActiveCamera()); }

void Scene::ClearRenderDirty() { mRenderDirtyMask = 0; }

void Scene::PrepareRenderObjects() {
    Camera* camera = GetActiveCamera();
    for (RenderObjectInterface* o = mRenderObjects.GetHead(); o; o = RenderObjectList::Next(o))
        if (!o->IsAgentHidden()) o->PrepareToRender(camera);
}

void Scene::ResetRenderState() {
    mRenderData.Reset();
    for (RenderObject_Viewport* v = mViewports.GetHead(); v; v = ViewportList::Next(v)) v->ResetRenderState();
    for (RenderToTexture* t = mRenderTextures.GetHead(); t; t = RenderTextureList::Next(t)) t->ResetRenderState();
}
