#pragma once
// RenderObject_Viewport: a rectangle of the screen in which a named camera's view is drawn,
// the viewport module of an agent whose chain holds "module_viewport.prop". It registers
// with its scene while it lives; the scene resets and renders it. Its drawing is the
// renderer's (render/ViewportRender.h): Render and ResetRenderState count their calls and
// run the renderer's hooks, which keep the viewport's own render-instance lists in its
// render side (scene cannot name them).
//
// Engine heap; attached to the agent's root node under the empty Symbol. Description
// "RenderObject_Viewport" (no New; Delete destroys and frees, Destroy destroys), members
// mViewportOrigin, mViewportSize, mbViewportRelative, mCamera. Main thread only.
#include <cstdint>
#include <memory>

#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Vector.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "scene/SceneRenderSeam.h"

class Agent;
class ResourceConcreteLocation;
class Scene;

class RenderObject_Viewport;

// What the renderer keeps per viewport; destroyed with the viewport.
class ViewportRenderSide {
public:
    virtual ~ViewportRenderSide() = default;
};

// The renderer's part of Render and ResetRenderState (null entries: none).
struct ViewportRenderHooks {
    void (*render)(RenderObject_Viewport& viewport, RenderContext* context) = nullptr;
    void (*reset)(RenderObject_Viewport& viewport) = nullptr;
};

class RenderObject_Viewport : public ListNode<RenderObject_Viewport, 0> {
public:
    // Copies the hooks; null removes them.
    static void SetRenderHooks(const ViewportRenderHooks* hooks) { sRenderHooks = hooks ? *hooks : ViewportRenderHooks{}; }

    // Registers with scene (when given).
    explicit RenderObject_Viewport(Scene* scene);
    RenderObject_Viewport(const RenderObject_Viewport&) = delete;
    RenderObject_Viewport& operator=(const RenderObject_Viewport&) = delete;
    // Leaves the agent's callbacks and the scene.
    virtual ~RenderObject_Viewport();

    // The attach step: a viewport for an agent using moduleFile that has none yet.
    static void Attach(Agent* agent, const Handle<PropertySet>& moduleFile);

    // Binds the four viewport keys of the agent's property set and applies them.
    void SetAgent(Agent* agent);
    bool IsAgentHidden() const;

    virtual void Render(RenderContext* context) {
        mLastContext = context, ++mRenderCount;
        if (sRenderHooks.render) sRenderHooks.render(*this, context);
    }
    virtual void ResetRenderState() {
        mRenderData.Reset();
        if (sRenderHooks.reset) sRenderHooks.reset(*this);
    }

    void SetOrigin(Vector2 origin) { mViewportOrigin = origin; }
    void SetSize(Vector2 size) { mViewportSize = size; }
    void SetCamera(String camera) { mCamera = camera; }
    void SetRelative(bool relative) { mbViewportRelative = relative; }

    Scene* mpScene = nullptr;
    Agent* mpAgent = nullptr;
    Vector2 mViewportOrigin;
    Vector2 mViewportSize;
    bool mbViewportRelative = false;
    String mCamera;
    SceneRenderData mRenderData;
    RenderContext* mLastContext = nullptr;
    int32_t mRenderCount = 0;
    std::unique_ptr<ViewportRenderSide> mpRenderSide;

    GE_META_CLASS("RenderObject_Viewport", 0);

private:
    static inline ViewportRenderHooks sRenderHooks;
};

// "module_viewport.prop": origin (0, 0), size (0.2, 0.2), camera "cam_default", relative.
bool RegisterViewportModuleDefaults(const Ptr<ResourceConcreteLocation>& location);
