#include "scene/Agent.h"

#include <vector>

extern "C" {
#include <lua.h>
}

#include "core/BlockPool.h"
#include "core/WeakPtr.h"
#include "meta/Meta.h"
#include "meta/MethodOptimizedImpl.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ObjCacheMgr.h"
#include "resource/SaveLoadManager.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SkeletonInstance.h"
#include "scene/SceneAgentKeys.h"
#include "scene/SceneOpening.h"
#include "scene/Trigger.h"
#include "script/ScriptInterrupt.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "stream/AsyncStreamManager.h"

using namespace SceneAgentKeys;

namespace {

AgentHooks gHooks;
bool gSetupRunning = false;

// Function-local so that agents built by static initialisers of other files find them.
Agent::AllList& AllAgents() {
    static Agent::AllList sList;
    return sList;
}
Agent::SetupList& WaitingAgents() {
    static Agent::SetupList sList;
    return sList;
}
Agent::NameSet& AgentSet() {
    static Agent::NameSet sSet;
    return sSet;
}

// The node of that name among start and the nodes below it (pre-order).
Node* FindInSubtree(Node* start, Symbol name) {
    if (!start) return nullptr;
    if (start->mName == name) return start;
    for (Node* child = start->GetFirstChild(); child; child = child->GetNextSibling())
        if (Node* found = FindInSubtree(child, name)) return found;
    return nullptr;
}

bool ReadBool(PropertySet* set, Symbol key, bool fallback) {
    bool value = fallback;
    if (set) set->GetKeyValue(key, value, true);
    return value;
}

// Attaches a freshly set-up agent under the agent node its scene properties name.
void AttachFromSceneKeys(Agent* agent) {
    PropertySet* scene = agent->GetSceneProperties().GetObject();
    if (!scene || ReadBool(scene, kTransient, false) || !ReadBool(scene, kAttached, false)) return;
    String targetName;
    Symbol nodeName;
    scene->GetKeyValue(kAttachAgent, targetName, true);
    scene->GetKeyValue(kAttachNode, nodeName, true);
    Agent* target = Agent::FindByName(Symbol(targetName));
    Node* node = target ? target->FindNode(nodeName) : nullptr;
    if (!node || !agent->mpNode) return;
    if (node == agent->mpNode) {
        // Naming its own root would hang the agent under itself: forget the target.
        scene->SetKeyValue(kAttachAgent, String(), true);
        scene->SetKeyValue(kAttachNode, Symbol(), true);
        return;
    }
    agent->mpNode->AttachToParent(*node, false);
}

void RunScriptSetupCallbacks(Agent* agent) {
    lua_State* L = ScriptManager::GetState();
    if (!agent->mpScene || !L) return;
    const std::vector<int>& refs = ScriptManager::GetAgentSetupCallbackRefs();
    for (size_t i = 0; i < refs.size(); ++i) { // a callback may add callbacks
        const int ref = refs[i];
        if (ref == -1) continue;
        const int top = lua_gettop(L);
        lua_rawgeti(L, LUA_GLOBALSINDEX, ref);
        Ptr<ScriptObject> proxy = agent->GetScriptObject();
        if (proxy) proxy->Push(L, true);
        else lua_pushnil(L);
        ScriptCallReported(L, 1, LUA_MULTRET); // a failing callback does not stop the set-up
        lua_settop(L, top);
    }
}

void ReleaseAgentSet(Handle<PropertySet>& handle) {
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    if (PropertySet* set = handle.GetObjectIfPresent()) {
        set->SetForwardingHandle(Handle<PropertySet>());
        set->Clear();
    }
    if (record) {
        record->SetKeepLoaded(false);
        ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
        Ptr<HandleObjectInfo> held(record);
        handle.Clear();
        if (cache && cache->IsUnlockedLoaded(record) && record->GetLockCount() == 0) cache->UnloadHandleObjectInfo(record);
        if (cache && cache->IsDiscardable(record)) cache->ReleaseHandleObjectInfo(record);
    }
}

int AgentScriptLock(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    if (!obj) return eMetaOp_Fail;
    ++static_cast<Agent*>(obj)->mScriptLockCount;
    return eMetaOp_Succeed;
}

int AgentScriptUnlock(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    if (!obj) return eMetaOp_Fail;
    --static_cast<Agent*>(obj)->mScriptLockCount;
    return eMetaOp_Succeed;
}

int AgentObjectName(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    *static_cast<String*>(arg) = "Agent: " + static_cast<Agent*>(obj)->mName;
    return eMetaOp_Succeed;
}

} // namespace

void SetAgentHooks(const AgentHooks* hooks) { gHooks = hooks ? *hooks : AgentHooks(); }

const AgentHooks& GetAgentHooks() { return gHooks; }

// ---- life

BlockPool& Agent::GetPool() {
    static BlockPool pool(false, "Agent", sizeof(Agent), 1024, 256, -3);
    return pool;
}

void* Agent::operator new(size_t size) noexcept { return GetPool().Alloc(size, "Agent"); }

void Agent::operator delete(void* block) noexcept { GetPool().Free(block); }

Agent::Agent() {
    AllAgents().PushFront(this);
    WaitingAgents().PushBack(this);
    mTransientProps.mPropertyFlags |= PropertySet::eAgentTransient;
}

Agent::Agent(String name) : Agent() {
    mName = std::move(name);
    mNameSymbol = Symbol(mName);
}

Agent::~Agent() {
    if (mNodeRef) mNodeRef->DeleteAllObjData();
    AllAgents().Remove(this);
    WaitingAgents().Remove(this);
    if (mScriptLockCount > 0) ScriptObject::DeleteProxyOf(this);
    if (HandleObjectInfo* r = mhRuntimeProps.GetHandleObjectInfo()) r->ModifyLockCount(-1);
    mhRuntimeProps.Clear();
    if (HandleObjectInfo* r = mhAgentProps.GetHandleObjectInfo()) r->ModifyLockCount(-1);
    mhAgentProps.Clear();
    NameSet::UnlinkNode(*this);
    if (mNodeRef) mNodeRef->SetAgent(nullptr);
    mNodeRef = nullptr;
    mpNode = nullptr;
}

Agent* Agent::Create(const String& name, Scene* scene) {
    if (FindByName(Symbol(name))) return nullptr;
    Ptr<Node> node = Node::Create();
    if (!node) return nullptr;
    auto* agent = new Agent(name);
    if (!agent) return nullptr;
    agent->mpScene = scene;
    node->mName = agent->mNameSymbol;
    node->SetAgent(agent);
    agent->mNodeRef = node;
    agent->mpNode = node.get();
    AgentSet().InsertUnique(*agent);
    return agent;
}

Handle<PropertySet> Agent::CreateAgentPropertySet(const String& name) {
    const String text = "\"" + name + ":" + name + "\" Agent Properties";
    Handle<PropertySet> handle = SaveLoadManager::FindOrCreateCachedSet(Symbol(text), PropertySet::eAgentMark);
    if (PropertySet* set = handle.GetObject()) {
        set->mPropertyFlags |= 0x28280u;
        set->Clear();
    }
    return handle;
}

void Agent::SetPropertySets(const Handle<PropertySet>& agentProps, const Handle<PropertySet>& runtimeProps) {
    if (HandleObjectInfo* r = agentProps.GetHandleObjectInfo()) r->ModifyLockCount(1);
    if (HandleObjectInfo* r = runtimeProps.GetHandleObjectInfo()) r->ModifyLockCount(1);
    if (HandleObjectInfo* r = mhAgentProps.GetHandleObjectInfo()) r->ModifyLockCount(-1);
    if (HandleObjectInfo* r = mhRuntimeProps.GetHandleObjectInfo()) r->ModifyLockCount(-1);
    mhAgentProps = agentProps;
    mhRuntimeProps = runtimeProps;
    if (PropertySet* set = mhAgentProps.GetObject()) set->SetForwardingHandle(mhRuntimeProps);
}

void Agent::Destroy(Ptr<Agent>& pointer) {
    Agent* agent = pointer.get();
    pointer = nullptr;
    if (!agent) return;
    agent->DetachHierarchy();
    agent->mOnDestroyCallbacks.CallAll(agent, GetMetaClassDescription<Agent>());
    Trigger::ForgetAgent(agent);
    if (agent->mpNode) agent->mpNode->DeleteAllObjData();
    // The proxy goes with the agent; scripts that kept its table see no agent.
    if (agent->mScriptLockCount > 0) ScriptObject::DeleteProxyOf(agent);
    Handle<PropertySet> props = agent->mhAgentProps;
    if (HandleObjectInfo* r = props.GetHandleObjectInfo()) r->ModifyLockCount(-1);
    agent->mhAgentProps.Clear();
    ReleaseAgentSet(props);
    delete agent;
}

// ---- set-up

void Agent::ProcessPendingSetups() {
    SetupList& waiting = WaitingAgents();
    if (gSetupRunning || waiting.IsEmpty()) return;
    SceneWalkScope walk;
    gSetupRunning = true;
    for (Agent* a = waiting.GetHead(); a; a = SetupList::Next(a)) a->EnsureRuntimeVisibleKey();

    // The agents waiting now, held weakly: a set-up callback may destroy a later one, and
    // an agent it makes waits for the next pass.
    std::vector<WeakPtr<Agent>> candidates;
    for (Agent* a = waiting.GetHead(); a; a = SetupList::Next(a)) candidates.emplace_back(a);
    std::vector<WeakPtr<Agent>> done;
    for (WeakPtr<Agent>& entry : candidates) {
        Agent* a = entry.Get();
        if (a && a->mpScene && a->mpScene->mbActive) {
            waiting.Remove(a);
            a->Setup();
            done.push_back(entry);
        }
        if (AsyncStreamManager* streams = AsyncStreamManager::GetInstance()) streams->Poll();
    }
    for (WeakPtr<Agent>& entry : done)
        if (Agent* agent = entry.Get()) AttachFromSceneKeys(agent);
    SaveLoadManager::ApplyLoadedAgentInfo();
    PropertySet::ProcessPendingChanges();
    gSetupRunning = false;
}

void Agent::EnsureRuntimeVisibleKey() {
    PropertySet* runtime = mhRuntimeProps.GetObject();
    if (!runtime || runtime->HasKey(kRuntimeVisible, true)) return;
    bool visible = true;
    runtime->GetKeyValue(kStartVisibility, visible, true);
    runtime->SetKeyValue(kRuntimeVisible, visible, true);
}

void Agent::Setup() {
    EnsureRuntimeVisibleKey();
    if (PropertySet* props = mhAgentProps.GetObject()) {
        props->AddKeyCallback(kRuntimeVisible, MakeMethodCallback(this, &Agent::SetVisible));
        props->CallAllKeyCallbacksForTarget(this);
    }
    AttachModules(this);
    RunScriptSetupCallbacks(this);
}

void Agent::ResetModules() {
    if (mpNode) mpNode->DeleteAllObjData();
    Setup();
}

// ---- queries

Agent* Agent::FindByName(Symbol name) {
    NameSet& set = AgentSet();
    auto it = set.lower_bound(name);
    return it != set.end() && it->mNameSymbol == name ? &*it : nullptr;
}

const Agent::AllList& Agent::GetAllAgents() { return AllAgents(); }

const Agent::SetupList& Agent::GetWaitingAgents() { return WaitingAgents(); }

Node* Agent::FindNode(Symbol name) {
    if (!mpNode) return nullptr;
    if (auto* skeleton = mpNode->GetObjData<SkeletonInstance>(Symbol(), false))
        if (gHooks.skeletonFindNode)
            if (Node* node = gHooks.skeletonFindNode(skeleton, name)) return node;
    return FindInSubtree(mpNode, name);
}

Transform Agent::GetWorldTransform() { return mpNode ? mpNode->GetWorldTransform() : Transform(); }

Vector3 Agent::GetWorldPos() { return GetWorldTransform().mTrans; }

Quaternion Agent::GetWorldQuat() { return GetWorldTransform().mRot; }

Camera* Agent::GetActiveCamera() const { return mpScene ? mpScene->GetActiveCamera() : nullptr; }

Handle<PropertySet>& Agent::GetProperties(Handle<PropertySet>& out) const {
    out.SetObjectInfo(mhAgentProps.GetHandleObjectInfo());
    return out;
}

Handle<PropertySet>& Agent::GetTransientProperties(Handle<PropertySet>& out) {
    out = mTransientProps.GetOwnerHandle();
    return out;
}

Handle<PropertySet> Agent::GetSceneProperties() const {
    PropertySet* runtime = mhRuntimeProps.GetObject();
    if (!runtime) return Handle<PropertySet>();
    Set<Handle<PropertySet>> parents;
    runtime->GetParents(parents, false);
    return parents.empty() ? Handle<PropertySet>() : *parents.begin();
}

Set<Handle<PropertySet>> Agent::GetClassProperties() const {
    Set<Handle<PropertySet>> out;
    PropertySet* scene = GetSceneProperties().GetObject();
    if (!scene) return out;
    Set<Handle<PropertySet>> parents;
    scene->GetParents(parents, false);
    for (const Handle<PropertySet>& parent : parents) {
        PropertySet* set = parent.GetObject();
        if (set && !(set->mPropertyFlags & PropertySet::eBuiltInMemory)) out.insert(parent);
    }
    return out;
}

Handle<PropertySet> Agent::FindFlaggedPropertySet() const {
    Handle<PropertySet> found;
    std::vector<Handle<PropertySet>> queue{mhRuntimeProps};
    // Each set is visited once, so parent lists that loop still end.
    std::vector<PropertySet*> seen;
    for (size_t i = 0; i < queue.size(); ++i) {
        PropertySet* set = queue[i].IsLoaded() ? queue[i].GetObject() : nullptr;
        if (!set) continue;
        bool met = false;
        for (PropertySet* s : seen) met |= s == set;
        if (met) continue;
        seen.push_back(set);
        if (set->mPropertyFlags & PropertySet::eSceneAgentProps) found = queue[i];
        for (const Handle<PropertySet>& parent : set->GetParentList()) queue.push_back(parent);
    }
    return found;
}

Ptr<ScriptObject> Agent::GetScriptObject() { return ScriptObject::FindOrCreate(this, GetMetaClassDescription<Agent>()); }

// ---- changes

void Agent::SetVisible(bool visible) {
    if (mbHidden == !visible) return;
    mbHidden = !visible;
    if (gHooks.walkAnimatorSetHidden) gHooks.walkAnimatorSetHidden(this, mbHidden);
    if (mpScene && mpScene->GetSceneAgent() == this) mpScene->mbHidden = mbHidden;
}

void Agent::SetHiddenWithAttached(bool hidden, Node* start) {
    Node* from = start ? start : mpNode;
    if (!from) return;
    for (Node* child = from->GetFirstChild(); child; child = child->GetNextSibling()) {
        Agent* other = child->mpAgent;
        if (!other) continue;
        if (other == this) {
            SetHiddenWithAttached(hidden, child);
            continue;
        }
        if (other->mbHidden != hidden) {
            other->SetVisible(!hidden);
            if (PropertySet* runtime = other->mhRuntimeProps.GetObject())
                runtime->SetKeyValue(kRuntimeVisible, !hidden, true);
        }
        other->SetHiddenWithAttached(hidden, nullptr);
    }
}

bool Agent::SetName(const String& name) {
    Agent* holder = FindByName(Symbol(name));
    if (holder && holder != this) return false;
    if (mpScene && mpScene->GetSceneAgent() == this) mpScene->SetName(name);
    else if (mpScene) mpScene->RenameAgentInfo(mNameSymbol, name);
    else Rename(name);
    return true;
}

void Agent::Rename(const String& name) {
    const bool indexed = static_cast<IntrusiveSetHook<TagAgentSet>&>(*this).is_linked();
    NameSet::UnlinkNode(*this);
    mName = name;
    mNameSymbol = Symbol(name);
    if (mpNode) mpNode->mName = mNameSymbol;
    if (indexed) AgentSet().InsertUnique(*this);
    if (!mpNode) return;
    for (Node* child = mpNode->GetFirstChild(); child; child = child->GetNextSibling()) {
        Agent* other = child->mpAgent;
        if (!other || other == this) continue;
        if (PropertySet* scene = other->GetSceneProperties().GetObject()) {
            scene->SetKeyValue(kAttachAgent, name, true);
            scene->SetKeyValue(kAttachNode, Symbol(name), true);
        }
    }
}

void Agent::DetachHierarchy() {
    if (!mpNode) return;
    Node* parent = mpNode->GetParent();
    while (Node* child = mpNode->GetFirstChild()) {
        if (parent && child->mpAgent && child->mpAgent != this) child->AttachToParent(*parent, true);
        else child->Detach(true);
    }
    if (parent) mpNode->Detach(true);
}

void Agent::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Agent, mName, 0);
    GE_META_MEMBER(d, Agent, mNameSymbol, 0);
    GE_META_MEMBER(d, Agent, mhAgentProps, 0);
    GE_META_MEMBER(d, Agent, mTransientProps, 0);
    GE_META_MEMBER(d, Agent, mhRuntimeProps, 0);
    GE_META_MEMBER(d, Agent, mbHidden, 0);
    GE_META_MEMBER(d, Agent, mbReferenced, 0);
    GE_META_MEMBER(d, Agent, mScriptLockCount, 0);
    d.InstallOperation(MetaOperation_ScriptLock, &AgentScriptLock);
    d.InstallOperation(MetaOperation_ScriptUnlock, &AgentScriptUnlock);
    d.InstallOperation(MetaOperation_GetObjectName, &AgentObjectName);
    // Agents are made by Agent::Create only, never by their description.
    d.mLifecycle.mpNew = nullptr;
    d.mLifecycle.mpDelete = &MetaLifecycle::DoNothing;
    d.mLifecycle.mpConstruct = &MetaLifecycle::DoNothing;
    d.mLifecycle.mpCopyConstruct = &MetaLifecycle::DoNothingCopy;
    d.mLifecycle.mpDestroy = &MetaLifecycle::DoNothing;
}
