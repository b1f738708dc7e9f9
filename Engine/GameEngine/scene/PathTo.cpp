#include "scene/PathTo.h"

#include "meta/MethodOptimizedImpl.h"
#include "meta/ObjOwner.h"
#include "resource/PropertyResourceFile.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"

namespace {

const Symbol kEnablePathing("Enable Pathing");
const Symbol kDistanceTraveled("Distance Traveled");
const Symbol kMaxPathLength("Max Path Length");
const Symbol kWalkRadius("Walk Radius");
const Symbol kUseDirection("Use Direction");

} // namespace

PathTo::~PathTo() {
    if (PropertySet* props = ModuleAgentProperties(mpAgent.get())) props->RemoveAllCallbacks(this);
    mpAgent = nullptr;
}

PathTo* PathTo::Get(Agent* agent) {
    if (!agent || !agent->mpNode) return nullptr;
    return agent->mpNode->GetObjData<PathTo>(Symbol(), false);
}

void PathTo::Attach(Agent* agent, const Handle<PropertySet>& moduleFile) {
    if (!agent || !agent->mpNode || !AgentUsesModule(agent, moduleFile)) return;
    auto* record = static_cast<PathTo*>(MetaLifecycle::New<PathTo>());
    if (!record) return;
    record->SetAgent(agent);
    agent->mpNode->AddObjData<PathTo>(record, Symbol());
}

void PathTo::SetAgent(Agent* agent) {
    mpAgent = agent;
    PropertySet* props = ModuleAgentProperties(agent);
    if (!props) return;
    props->AddKeyCallback(kEnablePathing, MakeMethodCallback(this, &PathTo::SetEnablePathing));
    props->AddKeyCallback(kDistanceTraveled, MakeMethodCallback(this, &PathTo::SetDistanceTraveled));
    props->AddKeyCallback(kMaxPathLength, MakeMethodCallback(this, &PathTo::SetMaxPathLength));
    props->AddKeyCallback(kWalkRadius, MakeMethodCallback(this, &PathTo::SetRadius));
    props->AddKeyCallback(kUseDirection, MakeMethodCallback(this, &PathTo::SetUseDir));
    props->CallAllKeyCallbacksForTarget(this);
}

void PathTo::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, PathTo, mEnablePathing, 0);
    GE_META_MEMBER(d, PathTo, mDistanceTraveled, 0);
    GE_META_MEMBER(d, PathTo, mMaxPathLength, 0);
    GE_META_MEMBER(d, PathTo, mRadius, 0);
    GE_META_MEMBER(d, PathTo, mUseDir, 0);
}

bool RegisterPathToModuleDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet set;
    set.SetKeyValue(Symbol("Enable Path To (script-enforced)"), true, true);
    set.SetKeyValue(kEnablePathing, true, true);
    set.SetKeyValue(kDistanceTraveled, 0.0f, true);
    set.SetKeyValue(kMaxPathLength, 1000.0f, true);
    set.SetKeyValue(kWalkRadius, 0.5f, true);
    set.SetKeyValue(kUseDirection, Vector3(0.0f, 0.0f, 1.0f), true);
    return MergeDefaultsIntoPropertyResource(location, "module_path_to.prop", set);
}
