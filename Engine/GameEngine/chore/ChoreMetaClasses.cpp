#include "chore/ChoreMetaClasses.h"

#include "chore/ActorAgentMapper.h"
#include "chore/AgentMap.h"

void RegisterChoreMetaClasses() {
    GetMetaClassDescription<AgentMap>();
    GetMetaClassDescription<ActorAgentMapper>();
}
