#include "scene/Rollover.h"

#include "core/Color.h"
#include "meta/MethodOptimizedImpl.h"
#include "meta/ObjOwner.h"
#include "resource/PropertyResourceFile.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "renderdevice/D3DMesh.h"
#include "scene/Node.h"

namespace {

const Symbol kCursorProps("Rollover Cursor Props");

} // namespace

void Rollover::BuildMetaClass(MetaClassDescription&) {}

Rollover::~Rollover() {
    if (PropertySet* props = ModuleAgentProperties(mpAgent.get())) props->RemoveAllCallbacks(this);
    mhCursorProps.Clear();
    mpAgent = nullptr;
}

Rollover* Rollover::Get(Agent* agent, bool create) {
    if (!agent || !agent->mpNode) return nullptr;
    return agent->mpNode->GetObjData<Rollover>(Symbol(), create);
}

void Rollover::Attach(Agent* agent, const Handle<PropertySet>& moduleFile) {
    if (!agent || !agent->mpNode || !AgentUsesModule(agent, moduleFile)) return;
    auto* rollover = static_cast<Rollover*>(MetaLifecycle::New<Rollover>());
    if (!rollover) return;
    rollover->SetAgent(agent);
    agent->mpNode->AddObjData<Rollover>(rollover, Symbol());
}

void Rollover::SetAgent(Agent* agent) {
    mpAgent = agent;
    PropertySet* props = ModuleAgentProperties(agent);
    if (!props) return;
    props->AddKeyCallback(kCursorProps, MakeMethodCallback(this, &Rollover::SetCursorProps));
    props->CallAllKeyCallbacksForTarget(this);
    // The cursor switches to the set the moment it rolls on: have it loaded by then.
    if (!mhCursorProps.IsEmpty()) mhCursorProps.GetObject();
}

bool RegisterRolloverModuleDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet set;
    set.SetKeyValue(kCursorProps, Handle<PropertySet>(), true);
    set.SetKeyValue(Symbol("Rollover Mesh"), Handle<D3DMesh>(), true);
    set.SetKeyValue(Symbol("Rollover Text"), String(), true);
    set.SetKeyValue(Symbol("Rollover Text Color"), Color(0.0f, 0.0f, 0.0f, 1.0f), true);
    set.SetKeyValue(Symbol("Rollover Text Background Color"), Color(0.0f, 0.0f, 0.0f, 1.0f), true);
    return MergeDefaultsIntoPropertyResource(location, "module_rollover.prop", set);
}
