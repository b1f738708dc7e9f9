// Scene::AgentInfo: one agent record of a scene, and the parents its property set inherits
// through the records of the same name in the origin scenes.
#include <vector>

#include "core/EngineHeap.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "meta/PtrBase.h"
#include "scene/Scene.h"

namespace {

using AgentInfo = Scene::AgentInfo;

// The record of the same name Symbol that info's origin scene indexes (loading the origin
// scene when its record asks for it), or null.
AgentInfo* NextInChain(AgentInfo* info) {
    Scene* origin = info->mhOriginScene.GetObject();
    return origin ? origin->FindAgentInfo(info->mAgentNameSymbol) : nullptr;
}

bool Visited(const std::vector<AgentInfo*>& seen, AgentInfo* info) {
    for (AgentInfo* s : seen)
        if (s == info) return true;
    return false;
}

void RemoveFlaggedParents(PropertySet& set) {
    const std::vector<Handle<PropertySet>> parents = set.GetParentList(); // the list changes below
    for (const Handle<PropertySet>& parent : parents) {
        PropertySet* p = parent.GetObject();
        if (p && (p->mPropertyFlags & PropertySet::eSceneAgentProps)) set.RemoveParent(parent, 0);
    }
}

} // namespace

AgentInfo::AgentInfo(const AgentInfo& o)
    : ListNode<AgentInfo, 0>(o), IntrusiveSetHook<Scene::AgentIndexTag>(), mpAgent(o.mpAgent),
      mAgentName(o.mAgentName), mAgentNameSymbol(o.mAgentNameSymbol), mAgentSceneProps(o.mAgentSceneProps),
      mhRuntimeProps(o.mhRuntimeProps), mhOriginScene(o.mhOriginScene) {}

void* AgentInfo::operator new(size_t size) noexcept { return EngineHeap::Alloc(size, alignof(AgentInfo)); }

void AgentInfo::operator delete(void* block) noexcept { EngineHeap::Free(block); }

void AgentInfo::StripInheritedParents() {
    // The chain of same-named records, this one first; the deepest is stripped first.
    std::vector<AgentInfo*> chain;
    for (AgentInfo* info = this; info && !Visited(chain, info); info = NextInChain(info)) chain.push_back(info);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) RemoveFlaggedParents((*it)->mAgentSceneProps);
}

void AgentInfo::RestoreInheritedParents() {
    std::vector<AgentInfo*> seen;
    for (AgentInfo* info = this; info && !Visited(seen, info);) {
        seen.push_back(info);
        AgentInfo* next = NextInChain(info);
        if (!next) break;
        Handle<PropertySet> parent = next->mAgentSceneProps.GetOwnerHandle();
        if (!info->mAgentSceneProps.IsParentOrSelf(parent, false)) info->mAgentSceneProps.AddParent(parent, false);
        info = next;
    }
}

int AgentInfo::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    auto* info = static_cast<AgentInfo*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!info || !s) return eMetaOp_Fail;
    const bool writing = s->IsWrite();
    // Inherited parents come back from the origin scenes when the scene is read: they are
    // not written.
    if (writing && info->mhOriginScene.GetObject()) info->StripInheritedParents();
    const int result = Meta::MetaOperation_Serialize(obj, desc, m, arg);
    info->mAgentNameSymbol = Symbol(info->mAgentName);
    if (writing) info->RestoreInheritedParents();
    return result;
}

void AgentInfo::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER_AS(d, AgentInfo, mpAgent, Ptr<PtrBase>, 0);
    GE_META_MEMBER(d, AgentInfo, mAgentName, 0);
    GE_META_MEMBER(d, AgentInfo, mAgentSceneProps, 0);
    d.InstallOperation(::MetaOperation_Serialize, &AgentInfo::MetaOperation_Serialize);
    d.mMinStoredSize = 28; // an empty name and an empty property set (16 bytes), each in its block
}
