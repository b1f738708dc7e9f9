#include "render/SceneRenderDriver.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "core/Quaternion.h"
#include "render/AfterEffectGraph.h"
#include "render/AfterEffectState.h"
#include "renderdevice/DynamicDrawData.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3Texture.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstance.h"
#include "renderdevice/RenderInstanceLists.h"
#include "render/ViewportRender.h"
#include "scene/RenderObject_Viewport.h"
#include "stream/AsyncStreamManager.h"
#include "renderdevice/RenderDevice.h"
#include "renderdevice/RenderTargetSet.h"
#include "render/RenderTexture.h"
#include "renderdevice/ScreenTargets.h"
#include "render/ShadowPasses.h"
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

namespace {

struct SceneRenderFrameScene {
    Scene* scene = nullptr;
    std::unique_ptr<RenderInstanceLists> lists;
};

struct SceneRenderDriverState {
    SceneRenderCameraStability stability;
    SceneRenderHooks hooks;
    std::vector<SceneRenderFrameScene> scenes; // the frame's gathered scenes
    // Lists of earlier frames' scenes, emptied, for the next frames to gather into.
    std::vector<std::unique_ptr<RenderInstanceLists>> spareLists;
    uint32_t lastMainMask = 0;
    bool lastDrewGroups = false;
};

SceneRenderDriverState gSceneRender;

// Scene passes every scene but the main one draws: 1, 3 and 4.
constexpr uint32_t kSceneRenderOtherPasses = 0x1A;

RenderInstanceLists* SceneRenderListsOf(Scene* scene) {
    for (SceneRenderFrameScene& s : gSceneRender.scenes)
        if (s.scene == scene) return s.lists.get();
    return nullptr;
}

// The frame's scenes are let go; their lists, emptied, wait for the next frame.
void SceneRenderForgetScenes() {
    for (SceneRenderFrameScene& s : gSceneRender.scenes) {
        s.lists->Reset();
        gSceneRender.spareLists.push_back(std::move(s.lists));
    }
    gSceneRender.scenes.clear();
}

// The scene's shown objects through its active camera for mask, and its viewport objects'
// own lists.
void SceneRenderGather(Scene& scene, uint32_t mask) {
    SceneRenderFrameScene entry;
    entry.scene = &scene;
    if (gSceneRender.spareLists.empty()) {
        entry.lists = std::make_unique<RenderInstanceLists>();
    } else {
        entry.lists = std::move(gSceneRender.spareLists.back());
        gSceneRender.spareLists.pop_back();
    }
    if (Camera* camera = scene.GetActiveCamera()) {
        RenderPassContext context;
        context.mpLists = entry.lists.get();
        context.mPassFlags = mask;
        context.mpCamera = camera;
        ViewportRender::CollectSceneInstances(scene, context);
    }
    for (RenderObject_Viewport* v = scene.GetViewports().GetHead(); v; v = Scene::ViewportList::Next(v))
        if (!v->IsAgentHidden()) ViewportRender::CollectInstances(*v, RenderInstanceLists::kAllPasses);
    gSceneRender.scenes.push_back(std::move(entry));
}

// The scene's viewport objects: each clears its rectangle (depth and stencil only with
// clearDepth) and draws its lists with mask. Inside a screen target the render offset does
// not apply. The viewport bound before comes back afterwards.
void SceneRenderViewports(Scene& scene, uint32_t mask, bool clearDepth) {
    const RenderViewport before = RenderDevice::GetCurrentViewport();
    bool any = false;
    const Color bg = GetSceneBackgroundColor();
    for (RenderObject_Viewport* v = scene.GetViewports().GetHead(); v; v = Scene::ViewportList::Next(v)) {
        if (v->IsAgentHidden()) continue;
        RenderViewport rect;
        ViewportRender::GetViewportRect(*v, rect);
        if (!RenderDevice::IsBackBufferBound()) {
            int32_t x = 0, y = 0;
            RenderDevice::GetRenderOffset(x, y);
            rect.mX -= x;
            rect.mY -= y;
        }
        RenderDevice::SetViewport(rect);
        ClearParams clear = ClearParams::All(bg.r, bg.g, bg.b, bg.a, 1.0f, 0);
        clear.mbClearDepth = clear.mbClearStencil = clearDepth;
        RenderDevice::Clear(clear);
        ViewportRender::GetLists(*v).DrawPasses(mask);
        any = true;
    }
    if (any) RenderDevice::SetViewport(before);
}

// Primary roots [from, to): the root of index count - 1 ends in the back buffer.
void SceneRenderRunRoots(int32_t from, int32_t to, int32_t count) {
    for (int32_t i = from; i < to; ++i) {
        bool writesScene = false;
        RunAfterEffectChainNode(i, i == count - 1, writesScene);
        ReleaseTransientScreenTargets(writesScene);
    }
}

void SceneRenderOverlays(Camera* camera) {
    RenderInstanceLists a, b;
    if (gSceneRender.hooks.gatherOverlays) gSceneRender.hooks.gatherOverlays(a, b, camera);
    if (gSceneRender.hooks.setRenderAreaViewport) gSceneRender.hooks.setRenderAreaViewport();
    a.SortPasses(0x18);
    a.DrawPasses(0x18);
    if (gSceneRender.hooks.setFullViewport) gSceneRender.hooks.setFullViewport();
    b.SortPasses(0x18);
    b.DrawPasses(0x18);
}

} // namespace

void SetSceneRenderHooks(const SceneRenderHooks* hooks) { gSceneRender.hooks = hooks ? *hooks : SceneRenderHooks(); }

RenderInstanceLists* GetSceneRenderLists(Scene* scene) { return SceneRenderListsOf(scene); }
uint32_t GetLastSceneRenderMainMask() { return gSceneRender.lastMainMask; }
bool DidLastSceneRenderDrawGroups() { return gSceneRender.lastDrewGroups; }

void ResetSceneRenderDriver() {
    gSceneRender.stability.Reset();
    gSceneRender.scenes.clear();
    gSceneRender.spareLists.clear();
    gSceneRender.lastMainMask = 0;
    gSceneRender.lastDrewGroups = false;
    SetAfterEffectMotionBlurHeldBack(false);
}

bool RenderAllScenes(float gameTimeStep) {
    SceneRenderDriverState& d = gSceneRender;
    SceneRenderForgetScenes();
    const bool stable = d.stability.Test(gameTimeStep);
    d.stability.NoteFrame(stable);
    K3RenderTargetPool::EndFrame();
    const bool high = GetEffectQuality() == eEffectQuality_High;
    const bool intz = RenderDevice::HasCap(eRenderCap_INTZ);
    const Scene::SceneList& list = Scene::GetSceneList();

    // The main scene queues its after effects; motion blur stays out while the back-off runs.
    // Shadows need the device's capability; at low effect quality they need INTZ too.
    bool shadows = RenderDevice::HasCap(eRenderCap_Shadows);
    if (shadows && GetEffectQuality() == eEffectQuality_Low) shadows = intz;
    ShadowPassList shadowPasses;

    d.stability.HoldBackMotionBlur();
    SetAfterEffectMotionBlurHeldBack(d.stability.GetMotionBlurBackOff() != 0);
    Scene* main = nullptr;
    int32_t antiAliased = 0;
    for (Scene* s = list.GetHead(); s; s = Scene::SceneList::Next(s)) {
        if (s->IsHidden()) continue;
        if (s->mRenderSettings.mbAfterEffectsEnabled) {
            if (!main) {
                main = s;
                // The caster jobs run on the pool while the frame gathers.
                if (shadows && s->HasShadowLayers()) BuildShadowPasses(s, shadowPasses);
                // Its camera's levels and blurs are what its after effects read this frame.
                s->PublishPostEffects();
                QueueSceneAfterEffects(s);
            }
        } else if (s->mRenderSettings.mbAntiAliasing) {
            ++antiAliased;
        }
    }
    d.stability.HoldBackMotionBlur();
    QueueAntiAliasingAfterEffect();
    BuildAfterEffectChains();
    const int32_t n = GetAfterEffectRootCount(false);
    const int32_t m = TestAfterEffectFlag(eAfterEffect_AntiAliasing) && antiAliased > 0 && n > 0 ? n - 1 : n;
    if (n > 0) ClearScreenTargetsWritten();

    const uint32_t mainMask = SceneRenderMainPassMask(high, m > 0, GetAfterEffectFlags());
    d.lastMainMask = main ? mainMask : 0;
    for (Scene* s = list.GetHead(); s; s = Scene::SceneList::Next(s)) {
        if (s->IsHidden()) continue;
        SceneRenderGather(*s, s == main ? mainMask : kSceneRenderOtherPasses);
        s->ClearRenderDirty();
    }
    for (Scene* s = list.GetHead(); s; s = Scene::SceneList::Next(s))
        for (RenderToTexture* t = s->GetRenderTextures().GetHead(); t; t = Scene::RenderTextureList::Next(t))
            t->CollectInstances(s);

    if (AsyncStreamManager* streams = AsyncStreamManager::GetInstance()) streams->Poll();
    RenderDevice::BeginScene();
    for (Scene* s = list.GetHead(); s; s = Scene::SceneList::Next(s))
        for (RenderToTexture* t = s->GetRenderTextures().GetHead(); t; t = Scene::RenderTextureList::Next(t))
            if (auto* texture = dynamic_cast<RenderTexture*>(t)) RenderToTextureTarget(*texture);
    PrepareShadowPasses(shadowPasses, false);
    // Whose passes the low-quality colour pass projects between passes 3 and 4.
    Scene* lowQualityShadows = !high ? shadowPasses.mpScene : nullptr;

    const Color background = GetSceneBackgroundColor();
    bool groupsDrew = false;
    if (main && m > 0) {
        RenderInstanceLists& lists = *SceneRenderListsOf(main);
        const Color& glowClear = main->mRenderSettings.mGlowClearColor;
        K3RenderTarget* sceneDepth = GetScreenTargetForRead(1);
        for (int32_t g = 0; g < kScenePassGroupCount; ++g) {
            const uint32_t mask = GetScenePassGroup(g, intz, high).passMask;
            if (lists.CountInstances(mask) == 0) continue;
            if (!BindScenePassGroupTargets(g, !groupsDrew, intz, high, glowClear, background)) continue;
            groupsDrew = true;
            if (g == 4 && lowQualityShadows == main) {
                lists.DrawPass(3, GetRenderEffectDriver());
                RenderShadowProjection(sceneDepth, shadowPasses);
                lists.DrawPasses(mask & ~0x8u);
            } else {
                lists.DrawPasses(mask);
            }
            SceneRenderViewports(*main, mask, g == 0);
            if (g != 0) continue;
            if (intz) RunPostAfterEffect(AfterEffectTypeByName("FX_CreateLinearDepth"));
            const bool occlusion = high && main->mRenderSettings.mbAmbientOcclusionEnabled;
            const bool shadowed = shadowPasses.mpScene == main;
            if (occlusion) {
                RunPostAfterEffect(AfterEffectTypeByName("FX_OcclusionUpSample"));
            } else if (K3RenderTarget* mask16 = GetScreenTargetForWrite(16)) {
                // The meshes that receive shadows multiply their lights by this mask: white
                // leaves them lit (also in a frame without shadow passes), and the projection
                // darkens it toward the shadow colour.
                RenderDevice::SetColorTargets(RenderTargetSet(mask16), ClearParams::All(1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0));
            }
            if (shadowed) RenderShadowProjection(sceneDepth, shadowPasses);
            SetScreenTargetWritten(16, true);
            if (occlusion || shadowed) RunPostAfterEffect(AfterEffectTypeByName("FX_OcclusionFilter"));
            ReleaseScreenTarget(8);
        }
    }
    ReleaseScreenTarget(16);
    d.lastDrewGroups = groupsDrew;

    bool drawn = groupsDrew;
    int32_t deferredFrom = m; // first root not run yet
    if (!groupsDrew) {
        BindSceneTargetsWithoutGroups(m < n, background);
    } else {
        BeginScreenTargetPingPong(0, 2);
        SceneRenderRunRoots(0, m, n);
    }
    for (Scene* s = list.GetHead(); s; s = Scene::SceneList::Next(s)) {
        if (s->IsHidden() || (m > 0 && s->mRenderSettings.mbAfterEffectsEnabled)) continue;
        if (!s->mRenderSettings.mbAntiAliasing && drawn && deferredFrom < n) {
            SceneRenderRunRoots(deferredFrom, n, n);
            deferredFrom = n;
        }
        RenderInstanceLists* lists = SceneRenderListsOf(s);
        if (lists && lists->CountInstances(kSceneRenderOtherPasses) > 0) {
            // Scenes are layered: later ones keep the colour and start a fresh depth.
            if (drawn) {
                ClearParams clear = ClearParams::All(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
                clear.mbClearColor = false;
                RenderDevice::Clear(clear);
            }
            if (s == lowQualityShadows) {
                lists->DrawPass(3, GetRenderEffectDriver());
                RenderShadowProjection(RenderDevice::GetCurrentDepthTarget(), shadowPasses);
                lists->DrawPasses(kSceneRenderOtherPasses & ~0x8u);
            } else {
                lists->DrawPasses(kSceneRenderOtherPasses);
            }
        }
        SceneRenderViewports(*s, kSceneRenderOtherPasses, true);
        drawn = true;
    }
    if (deferredFrom < n) SceneRenderRunRoots(deferredFrom, n, n);
    EndScreenTargetPingPong(0);
    ReleaseScreenTargets();
    ClearAfterEffectChains();

    Scene* first = Scene::GetFirstVisible();
    SceneRenderOverlays(first ? first->GetActiveCamera() : nullptr);

    RenderDevice::EndScene();
    K3Texture::NextFrame();
    if (AsyncStreamManager* streams = AsyncStreamManager::GetInstance()) streams->Poll();
    // Nothing may still read the frame heap's shadow records when it is rewound below.
    shadowPasses.mJobsDone.Wait();
    DynamicDrawData::EndFrame();
    SceneRenderForgetScenes();
    for (Scene* s = list.GetHead(); s; s = Scene::SceneList::Next(s)) {
        s->ResetRenderState();
        // The viewport objects' lists point into the frame heap too.
        for (RenderObject_Viewport* v = s->GetViewports().GetHead(); v; v = Scene::ViewportList::Next(v))
            ViewportRender::ResetLists(*v);
    }
    RewindRenderFrameHeap();
    return true;
}
