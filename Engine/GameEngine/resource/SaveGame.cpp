#include "resource/SaveGame.h"

#include "meta/MetaOperation.h"

namespace {

// A record keeps no name of its own: naming it always succeeds.
int SaveGameSetObjectName(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

} // namespace

void SaveGame::AgentInfo::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, AgentInfo, mAgentName, 0);
    GE_META_MEMBER(d, AgentInfo, mPosition, 0);
    GE_META_MEMBER(d, AgentInfo, mQuaternion, 0);
    GE_META_MEMBER(d, AgentInfo, mbAttached, 0);
    GE_META_MEMBER(d, AgentInfo, mAttachedToAgent, 0);
    GE_META_MEMBER(d, AgentInfo, mAttachedToNode, 0);
}

void SaveGame::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, SaveGame, mLuaDoFile, 0);
    GE_META_MEMBER(d, SaveGame, mAgentInfo, 0);
    GE_META_MEMBER(d, SaveGame, mRuntimePropNames, 0);
    GE_META_MEMBER(d, SaveGame, mEnabledDynamicSets, 0);
    d.InstallOperation(MetaOperation_SetObjectName, &SaveGameSetObjectName);
}
