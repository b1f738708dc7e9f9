// The agent modules that live in scene: after effect and viewport, and the
// install step that fills their attach slots and defaults writers.
#include "scene/SceneModules.h"

#include <new>

#include "core/EngineHeap.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MethodOptimizedImpl.h"
#include "meta/ObjOwner.h"
#include "meta/ValueTypes.h"
#include "resource/PropertyResourceFile.h"
#include "scene/AfterEffect.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/RenderObject_Viewport.h"
#include "scene/Scene.h"
#include "scene/SceneInstData.h"

namespace {

const Symbol kSelectable("Selectable");
const Symbol kViewportOrigin("Viewport Origin");
const Symbol kViewportSize("Viewport Size");
const Symbol kViewportCamera("Viewport Camera");
const Symbol kViewportRelative("Viewport Relative");

AfterEffect::AfterEffectList& AfterEffects() {
    static AfterEffect::AfterEffectList list;
    return list;
}

PropertySet* PropertiesOf(Agent* agent) {
    if (!agent) return nullptr;
    Handle<PropertySet> props;
    return agent->GetProperties(props).GetObject();
}

template <class T, class... A> T* NewOnHeap(A... args) {
    void* block = EngineHeap::Alloc(sizeof(T), alignof(T));
    return block ? new (block) T(args...) : nullptr;
}

} // namespace

// ---- after effect

AfterEffect::AfterEffect() { AfterEffects().PushFront(this); }

AfterEffect::AfterEffect(const AfterEffect& other)
    : ListNode<AfterEffect, 0>(), mpAgent(other.mpAgent), mSelectable(other.mSelectable) {
    AfterEffects().PushFront(this);
}

AfterEffect::~AfterEffect() {
    if (PropertySet* props = PropertiesOf(mpAgent.get())) props->RemoveAllCallbacks(this);
    AfterEffects().Remove(this);
    mpAgent = nullptr;
}

const AfterEffect::AfterEffectList& AfterEffect::GetList() { return AfterEffects(); }

void AfterEffect::Attach(Agent* agent, const Handle<PropertySet>& moduleFile) {
    if (!agent || !agent->mpNode || !AgentUsesModule(agent, moduleFile)) return;
    AfterEffect* effect = NewOnHeap<AfterEffect>();
    if (!effect) return;
    effect->SetAgent(agent);
    agent->mpNode->AddObjData<AfterEffect>(effect, Symbol());
}

void AfterEffect::SetAgent(Agent* agent) {
    mpAgent = agent;
    PropertySet* props = PropertiesOf(agent);
    if (!props) return;
    props->AddKeyCallback(kSelectable, MakeMethodCallback(this, &AfterEffect::SetSelectable));
    props->CallAllKeyCallbacksForTarget(this);
}

void AfterEffect::BuildMetaClass(MetaClassDescription& d) {
    // The default lifecycle: records made through the description link and unlink too.
    GE_META_MEMBER(d, AfterEffect, mSelectable, 0);
}

bool RegisterAfterEffectModuleDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet set;
    set.SetKeyValue(kSelectable, false, true);
    return MergeDefaultsIntoPropertyResource(location, "module_after_effect.prop", set);
}

// ---- viewport

RenderObject_Viewport::RenderObject_Viewport(Scene* scene) : mpScene(scene) {
    if (scene) scene->AddViewport(this);
}

RenderObject_Viewport::~RenderObject_Viewport() {
    if (PropertySet* props = PropertiesOf(mpAgent)) props->RemoveAllCallbacks(this);
    if (mpScene) mpScene->RemoveViewport(this);
}

void RenderObject_Viewport::Attach(Agent* agent, const Handle<PropertySet>& moduleFile) {
    if (!agent || !agent->mpNode || !AgentUsesModule(agent, moduleFile)) return;
    if (agent->mpNode->GetObjData<RenderObject_Viewport>(Symbol(), false)) return;
    RenderObject_Viewport* viewport = NewOnHeap<RenderObject_Viewport>(agent->mpScene);
    if (!viewport) return;
    viewport->SetAgent(agent);
    agent->mpNode->AddObjData<RenderObject_Viewport>(viewport, Symbol());
}

void RenderObject_Viewport::SetAgent(Agent* agent) {
    mpAgent = agent;
    PropertySet* props = PropertiesOf(agent);
    if (!props) return;
    props->AddKeyCallback(kViewportOrigin, MakeMethodCallback(this, &RenderObject_Viewport::SetOrigin));
    props->AddKeyCallback(kViewportSize, MakeMethodCallback(this, &RenderObject_Viewport::SetSize));
    props->AddKeyCallback(kViewportCamera, MakeMethodCallback(this, &RenderObject_Viewport::SetCamera));
    props->AddKeyCallback(kViewportRelative, MakeMethodCallback(this, &RenderObject_Viewport::SetRelative));
    props->CallAllKeyCallbacksForTarget(this);
}

bool RenderObject_Viewport::IsAgentHidden() const { return mpAgent && mpAgent->mbHidden; }

void RenderObject_Viewport::BuildMetaClass(MetaClassDescription& d) {
    // Objects of it are made by their owners only, never in place by description.
    d.mLifecycle.mpNew = nullptr;
    d.mLifecycle.mpConstruct = nullptr;
    d.mLifecycle.mpCopyConstruct = nullptr;
    GE_META_MEMBER(d, RenderObject_Viewport, mViewportOrigin, 0);
    GE_META_MEMBER(d, RenderObject_Viewport, mViewportSize, 0);
    GE_META_MEMBER(d, RenderObject_Viewport, mbViewportRelative, 0);
    GE_META_MEMBER(d, RenderObject_Viewport, mCamera, 0);
}

bool RegisterViewportModuleDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet set;
    set.SetKeyValue(kViewportOrigin, Vector2(0.0f, 0.0f), true);
    set.SetKeyValue(kViewportSize, Vector2(0.2f, 0.2f), true);
    set.SetKeyValue(kViewportCamera, String("cam_default"), true);
    set.SetKeyValue(kViewportRelative, true, true);
    return MergeDefaultsIntoPropertyResource(location, "module_viewport.prop", set);
}

// ---- install

void InstallSceneModules() {
    SetModuleAttachHook(eAttach_SceneInstData, &SceneInstData::Attach);
    SetModuleAttachHook(eAttach_Light, &LightInstance::AttachToAgent);
    SetModuleAttachHook(eAttach_Viewport, &RenderObject_Viewport::Attach);
    SetModuleAttachHook(eAttach_AfterEffect, &AfterEffect::Attach);
    SetModuleDefaultsHook("module_light.prop", &RegisterLightModuleDefaults);
    SetModuleDefaultsHook("module_after_effect.prop", &RegisterAfterEffectModuleDefaults);
    SetModuleDefaultsHook("module_viewport.prop", &RegisterViewportModuleDefaults);
}
