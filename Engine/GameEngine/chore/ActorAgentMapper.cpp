#include "chore/ActorAgentMapper.h"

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
