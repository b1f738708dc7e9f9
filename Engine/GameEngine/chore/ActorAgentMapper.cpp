#include "chore/ActorAgentMapper.h"

#include "chore/AgentMap.h"
#include "resource/ResourcePreferences.h"

namespace {
int DoneDoingNothing(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }
} // namespace

ActorAgentMapper::ActorAgentMapper() { mActorAgentMap.mPropertyFlags |= PropertySet::eActorAgentMapper; }

void ActorAgentMapper::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, ActorAgentMapper, mActorAgentMap, 0);
    GE_META_MEMBER(d, ActorAgentMapper, mActionActors, 0);
    d.InstallOperation(MetaOperation_Op4, &DoneDoingNothing);
    d.InstallOperation(MetaOperation_Op16, &DoneDoingNothing);
    d.InstallOperation(MetaOperation_SetObjectName, &DoneDoingNothing);
}

namespace {
// The project's agent map when it loads and holds an agent.
const AgentMap* ActorLookupAgentMap(const Handle<AgentMap>& handle) {
    const AgentMap* map = handle.GetObject();
    return map && map->HasAgents() ? map : nullptr;
}
} // namespace

Handle<ActorAgentMapper> ActorAgentMapper::GetActorAgentMapperHandle() {
    PropertySet* prefs = ResourcePreferences::Get();
    String name;
    if (!prefs || !prefs->GetKeyValue(Symbol("Actor to Agent Map"), name, true)) return Handle<ActorAgentMapper>();
    return Handle<ActorAgentMapper>(ResourceAddress(name));
}

String ActorAgentMapper::ActorToAgent(const String& actor) {
    const Handle<AgentMap> agents = AgentMap::GetAgentMapHandle();
    if (const AgentMap* map = ActorLookupAgentMap(agents)) return map->ActorToAgent(actor);
    const Handle<ActorAgentMapper> handle = GetActorAgentMapperHandle();
    ActorAgentMapper* mapper = handle.GetObject();
    if (!mapper) return String();
    const Symbol key(actor);
    if (!mapper->mActorAgentMap.GetKeyInfo(key, PropertySet::eKeyMode_Own)) return String();
    String agent;
    mapper->mActorAgentMap.GetKeyValue(key, agent, true);
    return agent;
}

bool ActorAgentMapper::IsActor(const String& name) {
    const Handle<AgentMap> agents = AgentMap::GetAgentMapHandle();
    if (const AgentMap* map = ActorLookupAgentMap(agents)) return !map->ActorToAgent(name).empty();
    const Handle<ActorAgentMapper> handle = GetActorAgentMapperHandle();
    ActorAgentMapper* mapper = handle.GetObject();
    return mapper && mapper->mActorAgentMap.GetKeyInfo(Symbol(name), PropertySet::eKeyMode_Own);
}

bool ActorAgentMapper::IsActionActor(const String& actor) {
    const Handle<AgentMap> agents = AgentMap::GetAgentMapHandle();
    if (ActorLookupAgentMap(agents)) return false;
    const Handle<ActorAgentMapper> handle = GetActorAgentMapperHandle();
    ActorAgentMapper* mapper = handle.GetObject();
    if (!mapper) return false;
    for (const String& held : mapper->mActionActors)
        if (held.IsEqualNoCase(actor)) return true;
    return false;
}
