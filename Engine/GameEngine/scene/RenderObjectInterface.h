#pragma once
// RenderObjectInterface: what every render object of a scene is to the renderer: its scene,
// agent, layer and dirty bits, and a way back to its complete object and description
// (the renderer and reflection hold render objects through this base).
//
// Description "RenderObjectInterface", flags 0, members mpScene and mpAgent (both described
// as Ptr<PtrBase>, never stored), mRenderLayer (int), mRenderDirty (Flags); no New, and
// Construct and CopyConstruct do nothing. Its CastToConcrete gives the complete object and
// its description.
#include <cstdint>
#include <utility>

#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/Flags.h"
#include "meta/MetaClass.h"

class Agent;
class Camera;
class Scene;
struct RenderFrameParams;
// What the renderer asks render objects to fill (renderdevice/RenderInstance.h).
struct RenderPassContext;

class RenderObjectInterface : public ListNode<RenderObjectInterface, 0> {
public:
    // All six dirty bits of a new object.
    static constexpr uint32_t kAllDirty = 0x3f;

    // Registers with scene (when given) as one of its render objects: appended at the tail
    // of the scene's list, and the scene learns that its render objects changed.
    explicit RenderObjectInterface(Scene* scene = nullptr);
    RenderObjectInterface(const RenderObjectInterface&) = delete;
    RenderObjectInterface& operator=(const RenderObjectInterface&) = delete;
    // Leaves its scene's render objects.
    virtual ~RenderObjectInterface();

    // The mesh object behind this render object (base: none; a mesh object answers itself),
    // so shadow passes can find casters and receivers among all render objects.
    virtual RenderObjectInterface* GetMeshObject() { return nullptr; }
    // Prepares for drawing with camera (base: nothing; the renderer's objects keep
    // per-camera state).
    virtual void PrepareToRender(Camera* camera) { (void)camera; }
    // Pushes the object's render instances for the passes the context asks for (base:
    // nothing).
    virtual void AddToRenderLists(RenderPassContext& context) { (void)context; }
    // The description of the complete object (call the global template with ::).
    virtual MetaClassDescription* GetMetaClassDescription() = 0;
    // The complete object.
    virtual void* GetConcreteObject() = 0;
    // The per-frame prepare (base: nothing).
    virtual void PrepareForFrame(const RenderFrameParams& params) { (void)params; }

    void SetAgent(Ptr<Agent> agent) { mpAgent = std::move(agent); }
    // The agent's name; empty without an agent.
    String GetAgentName() const;

    // The dirty bits tell the object what to rebuild; their meaning belongs to each kind.
    void SetDirtyFlags(uint32_t mask) { mRenderDirty.mFlags |= mask; }
    void ClearDirtyFlags(uint32_t mask) { mRenderDirty.mFlags &= ~mask; }
    void ClearAllDirtyFlags() { mRenderDirty.mFlags = 0; }
    uint32_t GetDirtyFlags() const { return mRenderDirty.mFlags; }
    // Whether the object's agent is hidden (an object without an agent is shown).
    bool IsAgentHidden() const;

    Ptr<Scene> mpScene;
    Ptr<Agent> mpAgent;
    int32_t mRenderLayer = 0;
    Flags mRenderDirty{kAllDirty};

    GE_META_CLASS("RenderObjectInterface", 0);
};
