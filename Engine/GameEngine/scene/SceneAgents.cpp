// A scene's agent records: the start keys, agents made from records with their property
// chain, inheritance from referenced scenes, capture and restore, renames, reordering and
// deferred deletion.
#include <vector>

#include "core/EngineConsole.h"
#include "resource/HandleObjectInfo.h"
#include "resource/HandleRelease.h"
#include "resource/ObjCacheMgr.h"
#include "resource/SaveLoadManager.h"
#include "scene/Agent.h"
#include "scene/AgentNameClashes.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneAgentKeys.h"
#include "scene/SceneOpening.h"

using namespace SceneAgentKeys;

namespace {

using AgentInfo = Scene::AgentInfo;


constexpr uint32_t kTransformFlag = 0x1;
constexpr uint32_t kVisibilityFlag = 0x2;
constexpr uint32_t kOneLayerDown = 0xF0000000u;


String QuotedName(const String& agent, const String& scene, const char* suffix) {
    return "\"" + agent + ":" + scene + "\"" + suffix;
}

// Start transform read through the chain of set.
void ReadStartTransform(PropertySet& set, Vector3& position, Quaternion& rotation) {
    position = Vector3();
    rotation = Quaternion();
    set.GetKeyValue(kStartPosition, position, true);
    set.GetKeyValue(kStartQuaternion, rotation, true);
}

void PlaceRoot(Agent* agent, PropertySet& source) {
    Node* root = agent->mpNode;
    if (!root) return;
    ReadStartTransform(source, root->mLocalXform.mTrans, root->mLocalXform.mRot);
    root->InvalidateWorldTransform();
}

// Visits each scene once along the references, depth first; reference loops end.
bool Visited(std::vector<Scene*>& seen, Scene* scene) {
    for (Scene* s : seen)
        if (s == scene) return true;
    seen.push_back(scene);
    return false;
}

// Each record along the chain of referenced scenes designates the next deeper scene that
// holds the same name.
void LinkInheritedAgentInfo(Symbol name, Scene* scene, AgentInfo* above, std::vector<Scene*>& seen) {
    if (Visited(seen, scene)) return;
    AgentInfo* own = scene->FindAgentEntry(name);
    for (HandleLock<Scene>& entry : scene->mReferencedScenes)
        if (Scene* referenced = entry.GetObject()) LinkInheritedAgentInfo(name, referenced, own, seen);
    if (own && above) scene->GetHandle(above->mhOriginScene);
}

} // namespace

// "Scene: Transient" through the chain of set.
static bool IsTransient(PropertySet& set) {
    bool transient = false;
    return set.GetKeyValue(kTransient, transient, true) && transient;
}

// ---- records

void AgentInfo::SetDefaultKeys() {
    mAgentSceneProps.SetKeyValue(kStartPosition, Vector3(), true);
    mAgentSceneProps.SetKeyValue(kStartQuaternion, Quaternion(), true);
    mAgentSceneProps.SetKeyValue(kStartVisibility, true, true);
    mAgentSceneProps.SetKeyValue(kTransient, false, true);
    mAgentSceneProps.SetKeyValue(kAttached, false, true);
    mAgentSceneProps.SetKeyValue(kAttachAgent, String(), true);
    mAgentSceneProps.SetKeyValue(kAttachNode, Symbol(), true);
}

void AgentInfo::ReleaseRuntimeProperties(Scene* scene) {
    const bool transient = ::IsTransient(mAgentSceneProps);
    PropertySet* runtime = mhRuntimeProps.GetObjectIfPresent();
    if (!runtime) return;
    if (transient) runtime->ClearKeys(true);
    runtime->ClearParents();
    HandleObjectInfo* record = mhRuntimeProps.GetHandleObjectInfo();
    if (record->GetLockCount() != 0) return;
    // A saved scene keeps its runtime sets: a saved game and the scene's next opening
    // find them by name.
    if (scene && !scene->IsTransient() && !transient) return;
    runtime->Clear();
    Ptr<HandleObjectInfo> held(record);
    // Emptied: no longer kept, and the oldest record for the cache's budget.
    ReleaseKeepLoaded(mhRuntimeProps);
    mhRuntimeProps.Clear();
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (cache && cache->IsDiscardable(record)) cache->ReleaseHandleObjectInfo(record);
}

String Scene::GetAgentScenePropsName(const String& agent) const { return QuotedName(agent, mName, " Scene Properties"); }

String Scene::GetAgentRuntimePropsName(const String& agent) const {
    return QuotedName(agent, mName, " Runtime Properties");
}

String Scene::GetAgentTransientPropsName(const String& agent) const {
    return QuotedName(agent, mName, " transient Properties");
}

Agent* Scene::GetSceneAgent() {
    AgentInfo* own = FindAgentEntry(Symbol(mName));
    return own ? own->mpAgent.get() : nullptr;
}

void Scene::GetAgentNames(Set<String>& out) {
    for (AgentInfo* info = mAgentList.GetHead(); info; info = AgentList::Next(info)) out.insert(info->mAgentName);
}

Handle<PropertySet> Scene::GetAgentSceneProps(const String& name) {
    AgentInfo* info = FindAgentEntry(Symbol(name));
    if (!info) return Handle<PropertySet>();
    // The set's own record: it lets go of the set when the set dies with its agent record,
    // so a handle kept past the record holds no set instead of a dangling one.
    return info->mAgentSceneProps.GetOwnerHandle();
}

Handle<PropertySet> Scene::GetAgentRuntimeProps(const String& name) {
    AgentInfo* info = FindAgentEntry(Symbol(name));
    return info ? info->mhRuntimeProps : Handle<PropertySet>();
}

AgentInfo* Scene::NewAgentInfo(const String& name) {
    auto* info = new AgentInfo;
    if (!info) return nullptr;
    info->mAgentName = name;
    info->mAgentNameSymbol = Symbol(name);
    mAgentList.PushBack(info);
    mAgentIndex.InsertUnique(*info);
    return info;
}

void Scene::SetAgentInfoParent(AgentInfo* info, const Handle<PropertySet>& props) {
    PropertySet& own = info->mAgentSceneProps;
    own.ClearParents();
    PropertySet* given = props.GetObject();
    if (given && (given->mPropertyFlags & PropertySet::eHandOverParents)) {
        Set<Handle<PropertySet>> parents;
        given->GetParents(parents, false);
        for (const Handle<PropertySet>& parent : parents) own.AddParent(parent, false);
        return;
    }
    if (!props.IsEmpty()) own.AddParent(props, false);
}

AgentInfo* Scene::AddAgentInfo(const String& name, const Handle<PropertySet>& props, const Vector3& position,
                               const Quaternion& rotation, bool transient) {
    AgentInfo* info = FindAgentEntry(Symbol(name));
    if (info && !transient) return info;
    if (!info) {
        info = NewAgentInfo(name);
        if (!info) return nullptr;
        info->SetDefaultKeys();
    }
    info->mAgentSceneProps.SetKeyValue(kStartPosition, position, true);
    info->mAgentSceneProps.SetKeyValue(kStartQuaternion, rotation, true);
    info->mAgentSceneProps.SetKeyValue(kTransient, transient, true);
    SetAgentInfoParent(info, props);
    return info;
}

AgentInfo* Scene::AddAgent(const String& name, const Handle<PropertySet>& props) {
    return AddAgentInfo(name, props, Vector3(), Quaternion(), false);
}

Agent* Scene::CreateAgent(const String& name, const Handle<PropertySet>& props, const Vector3& position,
                          const Quaternion& rotation, bool transient) {
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) cache->NotifyLoadActivity(false);
    AgentInfo* info = AddAgentInfo(name, props, position, rotation, transient);
    if (!info) return nullptr;
    if (!info->mpAgent) CreateAgentFromInfo(info);
    Agent::ProcessPendingSetups();
    return info->mpAgent.get();
}

bool Scene::CreateAgentFromInfo(AgentInfo* info) {
    Agent* agent = Agent::Create(info->mAgentName, this);
    if (!agent) {
        // Names are unique: another scene's live agent holds this one.
        AgentNameClashes::Note(info->mAgentName, mName);
        return false;
    }
    info->mpAgent = Ptr<Agent>(agent);
    info->mAgentSceneProps.mPropertyFlags |= PropertySet::eSceneAgentProps;

    Handle<PropertySet> props = Agent::CreateAgentPropertySet(info->mAgentName);
    Handle<PropertySet> transient;
    agent->GetTransientProperties(transient);
    if (PropertySet* set = props.GetObject()) set->AddParent(transient, false);
    if (HandleObjectInfo* record = transient.GetHandleObjectInfo())
        record->SetObjectName(Symbol(GetAgentTransientPropsName(info->mAgentName)));

    if (!info->mhRuntimeProps.GetObject())
        info->mhRuntimeProps = SaveLoadManager::CreateRuntimePropertySet(Symbol(GetAgentRuntimePropsName(info->mAgentName)));
    PropertySet* runtime = info->mhRuntimeProps.GetObject();
    Handle<PropertySet> sceneProps = info->mAgentSceneProps.GetOwnerHandle();
    if (runtime) {
        runtime->ClearParents();
        agent->mTransientProps.AddParent(info->mhRuntimeProps, false);
        runtime->AddParent(sceneProps, false);
    }
    if (info->mhOriginScene.GetObject()) {
        AttachInheritedAgentProps(info);
        agent->mbReferenced = true;
    }
    if (runtime && (IsTransient() || ::IsTransient(info->mAgentSceneProps)))
        runtime->mPropertyFlags |= PropertySet::eNotInSavedGames;
    agent->SetPropertySets(props, info->mhRuntimeProps);
    if (runtime) PlaceRoot(agent, *runtime);
    else PlaceRoot(agent, info->mAgentSceneProps);
    return true;
}

// ---- capture and restore

void Scene::CaptureAgentInfo(Agent* agent, uint32_t flags) {
    AgentInfo* info = agent ? FindAgentEntry(agent->mNameSymbol) : nullptr;
    if (!info) return;
    PropertySet* target = &info->mAgentSceneProps;
    if (flags & kOneLayerDown) {
        const auto& parents = info->mAgentSceneProps.GetParentList();
        target = parents.empty() ? nullptr : parents.front().GetObject();
        if (!target) return;
    }
    if (flags & kTransformFlag) {
        for (Symbol key : {kStartPosition, kStartQuaternion, kAttached, kAttachAgent, kAttachNode})
            target->MakeKeyLocal(key);
        Node* root = agent->mpNode;
        if (root) {
            target->SetKeyValue(kStartPosition, root->mLocalXform.mTrans, true);
            target->SetKeyValue(kStartQuaternion, root->mLocalXform.mRot, true);
            Node* parent = root->GetParent();
            target->SetKeyValue(kAttached, parent != nullptr, true);
            if (parent) {
                target->SetKeyValue(kAttachAgent, parent->mpAgent ? parent->mpAgent->mName : String(), true);
                target->SetKeyValue(kAttachNode, parent->mName, true);
            }
        }
    }
    if (flags & kVisibilityFlag) {
        target->MakeKeyLocal(kStartVisibility);
        target->SetKeyValue(kStartVisibility, !agent->mbHidden, true);
    }
}

void Scene::RestoreAgent(Agent* agent, uint32_t flags) {
    AgentInfo* info = agent ? FindAgentEntry(agent->mNameSymbol) : nullptr;
    if (!info) return;
    PropertySet* source = info->mhRuntimeProps.GetObject();
    if (flags & kOneLayerDown) {
        if (Scene* origin = info->mhOriginScene.GetObject()) {
            AgentInfo* deeper = origin->FindAgentEntry(info->mAgentNameSymbol);
            if (!deeper) return;
            source = &deeper->mAgentSceneProps;
        }
    }
    if (!source) return;
    Node* root = agent->mpNode;
    if ((flags & kTransformFlag) && root) {
        PlaceRoot(agent, *source);
        bool attached = false;
        source->GetKeyValue(kAttached, attached, true);
        if (!attached) {
            root->Detach(false);
        } else {
            String targetName;
            Symbol nodeName;
            source->GetKeyValue(kAttachAgent, targetName, true);
            source->GetKeyValue(kAttachNode, nodeName, true);
            Agent* target = Agent::FindByName(Symbol(targetName));
            Node* node = target ? target->FindNode(nodeName) : nullptr;
            if (node) root->AttachToParent(*node, false);
        }
    }
    if (flags & kVisibilityFlag) {
        bool visible = true;
        source->GetKeyValue(kStartVisibility, visible, true);
        // Back to the record both ways: a recorded shown agent that is hidden now is shown.
        agent->SetHidden(!visible);
    }
}

void Scene::RestoreAllAgents(uint32_t flags) {
    for (AgentInfo* info = mAgentList.GetHead(); info; info = AgentList::Next(info))
        if (info->mpAgent) RestoreAgent(info->mpAgent.get(), flags);
}

// ---- renames and order

bool Scene::RenameAgentInfo(Symbol oldName, const String& newName) {
    AgentInfo* info = FindAgentEntry(oldName);
    if (!info) return false;
    Agent* holder = Agent::FindByName(Symbol(newName));
    if (holder && holder != info->mpAgent.get()) {
        ConsolePrintf("Agent \"%s\" not renamed: \"%s\" is in use\n", info->mAgentName.c_str(), newName.c_str());
        return false;
    }
    AgentIndex::UnlinkNode(*info);
    info->mAgentName = newName;
    info->mAgentNameSymbol = Symbol(newName);
    mAgentIndex.InsertUnique(*info);
    if (HandleObjectInfo* record = info->mAgentSceneProps.GetOwnerHandle().GetHandleObjectInfo())
        record->SetObjectName(Symbol(GetAgentScenePropsName(newName)));
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (HandleObjectInfo* runtime = info->mhRuntimeProps.GetHandleObjectInfo(); runtime && cache)
        cache->RenameHandleObjectInfo(runtime->GetAddress(false), Symbol(GetAgentRuntimePropsName(newName)));
    if (Agent* agent = info->mpAgent.get()) agent->Rename(newName);
    return true;
}

void Scene::MoveAgentInfoBefore(const String& name, const String& beforeName) {
    AgentInfo* info = FindAgentEntry(Symbol(name));
    AgentInfo* before = mAgentList.GetHead();
    while (before && before->mAgentName != beforeName) before = AgentList::Next(before);
    if (!info || !before || info == before) return;
    mAgentList.Remove(info);
    mAgentList.InsertBefore(before, info);
}

// ---- deletion

void Scene::QueueAgentDelete(Agent* agent) {
    if (!agent || mbClosing) return;
    for (const WeakPtr<Agent>& queued : mAgentsToDelete)
        if (queued.Get() == agent) return;
    mAgentsToDelete.emplace_back(agent);
}

void Scene::ProcessPendingAgentDeletes() {
    SceneWalkScope walk;
    std::vector<WeakPtr<Agent>> queued;
    queued.swap(mAgentsToDelete);
    for (WeakPtr<Agent>& entry : queued) {
        Agent* agent = entry.Get();
        AgentInfo* info = agent ? FindAgentEntry(agent->mNameSymbol) : nullptr;
        if (!info) continue;
        mAgentList.Remove(info);
        if (info->mpAgent) {
            Ptr<Agent> live = info->mpAgent;
            live->DetachHierarchy();
            info->mpAgent = nullptr;
            Agent::Destroy(live);
            info->ReleaseRuntimeProperties(this);
        }
        AgentIndex::UnlinkNode(*info);
        delete info;
    }
}

// ---- inheritance

void Scene::AddReferencedSceneAgents() {
    for (HandleLock<Scene>& entry : mReferencedScenes) {
        Scene* referenced = entry.GetObject();
        if (!referenced || referenced == this) continue;
        for (AgentInfo* r = referenced->mAgentList.GetHead(); r; r = AgentList::Next(r)) {
            std::vector<Scene*> seen;
            LinkInheritedAgentInfo(r->mAgentNameSymbol, this, nullptr, seen);
            AgentInfo* own = FindAgentEntry(r->mAgentNameSymbol);
            if (!own) {
                own = NewAgentInfo(r->mAgentName);
                if (!own) continue;
                own->mhOriginScene = entry;
            }
            if (own->mpAgent) continue;
            if (!own->mhOriginScene.GetObject()) own->mhOriginScene = entry;
            // Agents live only while their scene is active; opening makes the others.
            if (mbActive || mbActivating) CreateAgentFromInfo(own);
        }
    }
}

void Scene::DetachAllInheritedAgentProps() {
    for (AgentInfo* info = mAgentList.GetHead(); info; info = AgentList::Next(info))
        if (info->mhOriginScene.GetObject()) DetachInheritedAgentProps(info);
}

void Scene::DestroyAgents() {
    SceneWalkScope walk;
    for (AgentInfo* info = mAgentList.GetHead(); info; info = AgentList::Next(info)) {
        if (!info->mpAgent) continue;
        Ptr<Agent> agent = info->mpAgent;
        info->mpAgent = nullptr;
        Agent::Destroy(agent);
        info->ReleaseRuntimeProperties(this);
    }
}
