#include "chore/ChoreMetaClasses.h"

#include "chore/ActorAgentMapper.h"
#include "chore/AgentMap.h"
#include "chore/Chore.h"
#include "meta/Meta.h"

void RegisterChoreMetaClasses() {
    GetMetaClassDescription<AgentMap>();
    GetMetaClassDescription<ActorAgentMapper>();
    GetMetaClassDescription<Chore>();
    GetMetaClassDescription<ChoreResource>();
    GetMetaClassDescription<ChoreAgent>();
    Meta::SetSetupChoreResourceDefault(&ChoreResource::SetupChoreResourceDefault);
}
