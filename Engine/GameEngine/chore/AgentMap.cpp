#include "chore/AgentMap.h"

void AgentMap::AgentMapEntry::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, AgentMapEntry, mzName, 0);
    GE_META_MEMBER(d, AgentMapEntry, mzActor, 0);
    GE_META_MEMBER(d, AgentMapEntry, mazModels, 0);
}

void AgentMap::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER(d, AgentMap, maAgents, 0); }
