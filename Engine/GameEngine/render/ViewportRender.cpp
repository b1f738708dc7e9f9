#include "render/ViewportRender.h"

#include <cmath>

#include "core/Symbol.h"
#include "renderdevice/RenderInstance.h"
#include "renderdevice/RenderInstanceLists.h"
#include "renderdevice/RenderTargetSet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/Node.h"
#include "scene/RenderObjectInterface.h"
#include "scene/RenderObject_Viewport.h"
#include "scene/Scene.h"

namespace {

class ViewportRenderLists final : public ViewportRenderSide {
public:
    RenderInstanceLists mLists;
};

int32_t ViewportRenderTrunc(float v) {
    // Truncated towards zero; what no int holds counts as 0.
    if (!(std::fabs(v) < 2147483520.0f)) return 0;
    return int32_t(v);
}

void ViewportRenderHook(RenderObject_Viewport& viewport, RenderContext*) {
    ViewportRender::CollectInstances(viewport, RenderInstanceLists::kAllPasses);
}

void ViewportResetHook(RenderObject_Viewport& viewport) { ViewportRender::ResetLists(viewport); }

} // namespace

namespace ViewportRender {

RenderInstanceLists& GetLists(RenderObject_Viewport& viewport) {
    if (!viewport.mpRenderSide) viewport.mpRenderSide = std::make_unique<ViewportRenderLists>();
    return static_cast<ViewportRenderLists&>(*viewport.mpRenderSide).mLists;
}

void GetViewportRect(const RenderObject_Viewport& viewport, RenderViewport& out) {
    const Vector2& origin = viewport.mViewportOrigin;
    const Vector2& size = viewport.mViewportSize;
    if (viewport.mbViewportRelative) {
        int32_t ox = 0, oy = 0, w = 0, h = 0;
        CameraHostRenderOffset(ox, oy);
        CameraHostRenderSize(w, h);
        out.Set(ViewportRenderTrunc(size.x * float(w)), ViewportRenderTrunc(size.y * float(h)),
                ViewportRenderTrunc(origin.x * float(w)) + ox, ViewportRenderTrunc(origin.y * float(h)) + oy, 0.0f,
                1.0f);
    } else {
        out.Set(ViewportRenderTrunc(size.x), ViewportRenderTrunc(size.y), ViewportRenderTrunc(origin.x),
                ViewportRenderTrunc(origin.y), 0.0f, 1.0f);
    }
}

Camera* FindAgentCamera(Scene& scene, Symbol name) {
    Scene::AgentInfo* info = scene.FindAgentEntry(name);
    Agent* agent = info ? info->mpAgent.get() : nullptr;
    return agent && agent->mpNode ? agent->mpNode->GetObjData<Camera>(Symbol(), false) : nullptr;
}

void CollectSceneInstances(Scene& scene, RenderPassContext& context) {
    for (RenderObjectInterface* o = scene.GetRenderObjects().GetHead(); o; o = Scene::RenderObjectList::Next(o))
        if (!o->IsAgentHidden()) o->AddToRenderLists(context);
    if (context.mpLists) context.mpLists->SortPasses(context.mPassFlags);
}

bool CollectInstances(RenderObject_Viewport& viewport, uint32_t passFlags) {
    Scene* scene = viewport.mpScene;
    if (!scene) return false;
    Camera* camera = FindAgentCamera(*scene, Symbol(viewport.mCamera.c_str()));
    if (!camera) return false;
    RenderPassContext context;
    context.mpLists = &GetLists(viewport);
    context.mPassFlags = passFlags;
    context.mpCamera = camera;
    context.mbRenderToTexture = true;
    CollectSceneInstances(*scene, context);
    return true;
}

void ResetLists(RenderObject_Viewport& viewport) { GetLists(viewport).Reset(); }

void Install() {
    ViewportRenderHooks hooks;
    hooks.render = &ViewportRenderHook;
    hooks.reset = &ViewportResetHook;
    RenderObject_Viewport::SetRenderHooks(&hooks);
}

void Uninstall() { RenderObject_Viewport::SetRenderHooks(nullptr); }

} // namespace ViewportRender
