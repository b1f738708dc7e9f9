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

#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "meta/Flags.h"
#include "meta/MetaClass.h"

class Agent;
class Scene;

class RenderObjectInterface : public ListNode<RenderObjectInterface, 0> {
public:
    // All six dirty bits of a new object.
    static constexpr uint32_t kAllDirty = 0x3f;

    explicit RenderObjectInterface(Scene* scene = nullptr) : mpScene(scene) {}
    RenderObjectInterface(const RenderObjectInterface&) = delete;
    RenderObjectInterface& operator=(const RenderObjectInterface&) = delete;
    virtual ~RenderObjectInterface() = default;

    // The description of the complete object (call the global template with ::).
    virtual MetaClassDescription* GetMetaClassDescription() = 0;
    // The complete object.
    virtual void* GetConcreteObject() = 0;

    Ptr<Scene> mpScene;
    Ptr<Agent> mpAgent;
    int32_t mRenderLayer = 0;
    Flags mRenderDirty{kAllDirty};

    GE_META_CLASS("RenderObjectInterface", 0);
};
