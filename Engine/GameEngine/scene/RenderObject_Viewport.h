#pragma once
// RenderObject_Viewport: a rectangle of the screen in which a named camera's view is drawn,
// the viewport module of an agent whose chain holds "module_viewport.prop". It registers
// with its scene while it lives; the scene resets and renders it. Its drawing is the
// renderer's: until the render items land, Render and ResetRenderState only count their
// calls (docs/stand-ins.md).
//
// Engine heap; attached to the agent's root node under the empty Symbol. Description
// "RenderObject_Viewport" (no New; Delete destroys and frees, Destroy destroys), members
// mViewportOrigin, mViewportSize, mbViewportRelative, mCamera. Main thread only.
#include <cstdint>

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

class RenderObject_Viewport : public ListNode<RenderObject_Viewport, 0> {
public:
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

    virtual void Render(RenderContext* context) { mLastContext = context, ++mRenderCount; }
    virtual void ResetRenderState() { mRenderData.Reset(); }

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

    GE_META_CLASS("RenderObject_Viewport", 0);
};

// "module_viewport.prop": origin (0, 0), size (0.2, 0.2), camera "cam_default", relative.
bool RegisterViewportModuleDefaults(const Ptr<ResourceConcreteLocation>& location);
