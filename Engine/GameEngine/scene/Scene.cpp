#include "scene/Scene.h"

#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/ContainerMeta.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/SceneAgentKeys.h"

namespace {

int SceneGetLength(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!arg) return eMetaOp_Fail;
    *static_cast<float*>(arg) = 1.0f;
    return eMetaOp_Succeed;
}

int AnswerDone(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

// True when the loaded scenes reached from record through their references come back to
// the scene named self (records that are not loaded are not followed).
bool SceneReferencesLeadTo(HandleObjectInfo* record, Symbol self) {
    std::vector<HandleObjectInfo*> pending{record}, seen;
    MetaClassDescription* sceneClass = GetMetaClassDescription<Scene>();
    while (!pending.empty()) {
        HandleObjectInfo* at = pending.back();
        pending.pop_back();
        bool met = false;
        for (HandleObjectInfo* s : seen) met |= s == at;
        if (met) continue;
        seen.push_back(at);
        auto* scene = at->GetObjectDescription() == sceneClass ? static_cast<Scene*>(at->GetObject()) : nullptr;
        if (!scene) continue;
        for (const HandleLock<Scene>& entry : scene->mReferencedScenes) {
            HandleObjectInfo* next = entry.GetHandleObjectInfo();
            if (!next || entry.IsEmpty()) continue;
            if (next->GetObjectName() == self) return true;
            pending.push_back(next);
        }
    }
    return false;
}

void ReportSceneReference(Symbol self, Symbol referenced, const char* why) {
    if (ConsoleBase* console = GetEngineConsole()) {
        const String text = "Scene " + self.DisplayText() + ": the reference to " + referenced.DisplayText() +
                            " is left out: " + why + "\n";
        console->WriteMessage(0, "Scene", text.c_str());
    }
}

int SceneGetObjectName(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    *static_cast<String*>(arg) = "Scene: " + static_cast<Scene*>(obj)->mName;
    return eMetaOp_Succeed;
}

int SceneAttachToHandle(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj) return eMetaOp_Fail;
    static_cast<Scene*>(obj)->mpResourceRecord = static_cast<HandleObjectInfo*>(arg);
    return eMetaOp_Succeed;
}

int ScenePreload(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* scene = static_cast<Scene*>(obj);
    if (!scene) return eMetaOp_Fail;
    MetaClassDescription* setDesc = GetMetaClassDescription<PropertySet>();
    for (Scene::AgentInfo* info = scene->mAgentList.GetHead(); info; info = Scene::AgentList::Next(info))
        Meta::PerformOperation(&info->mAgentSceneProps, setDesc, nullptr, MetaOperation_PreloadDependantResources, arg);
    return eMetaOp_Succeed;
}

int AgentListCrc(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* list = static_cast<Scene::AgentList*>(obj);
    if (!list || !arg) return eMetaOp_Fail;
    MetaClassDescription* infoDesc = GetMetaClassDescription<Scene::AgentInfo>();
    bool ok = true;
    for (Scene::AgentInfo* info = list->GetHead(); info; info = Scene::AgentList::Next(info))
        ok &= Meta::PerformOperation(info, infoDesc, nullptr, MetaOperation_ObjectCrc, arg) != eMetaOp_Fail;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

void ConstructEmptyList(void* place, const void*) { MetaLifecycle::Construct<Scene::AgentList>(place); }

} // namespace

Scene::~Scene() {
    LeaveSceneList();
    UnlinkRenderTextures();
    // Cameras dying with their agents leave the layers without calling scripts.
    ClearCameraChangeCallbacks();
    DestroyAgents();
    DestroyCameraLayers();
    // After the agents: their lights leave the groups as they die.
    DeleteLightGroups();
    ClearAgentInfos();
}

Handle<Scene>& Scene::GetHandle(Handle<Scene>& out) const {
    out.SetObjectInfo(mpResourceRecord);
    return out;
}

bool Scene::AddAgentInfo(AgentInfo* info) { return mAgentList.PushBack(info); }

void Scene::IndexAgentInfos() {
    for (AgentInfo* info = mAgentList.GetHead(); info; info = AgentList::Next(info)) mAgentIndex.InsertUnique(*info);
}

Scene::AgentInfo* Scene::FindAgentInfo(Symbol name) {
    auto it = mAgentIndex.find(name);
    return it == mAgentIndex.end() ? nullptr : &*it;
}

void Scene::RemoveAgentInfo(AgentInfo* info) {
    if (!info || !mAgentList.Remove(info)) return;
    // Only a record this index holds leaves it: one left out for its name is in no index.
    AgentIndex::UnlinkNode(*info);
    delete info;
}

void Scene::ClearAgentInfos() {
    while (AgentInfo* head = mAgentList.GetHead()) RemoveAgentInfo(head);
}

void Scene::RemoveTransientAgentInfos() {
    for (;;) {
        AgentInfo* transient = nullptr;
        for (AgentInfo* info = mAgentList.GetHead(); info && !transient; info = AgentList::Next(info)) {
            bool value = false;
            if (info->mAgentSceneProps.GetKeyValue(SceneAgentKeys::kTransient, value, true) && value) transient = info;
        }
        if (!transient) return;
        RemoveAgentInfo(transient);
    }
}

bool Scene::SerializeAgentList(MetaStreamInterface* s) {
    MetaClassDescription* infoDesc = GetMetaClassDescription<AgentInfo>();
    const bool writing = s->IsWrite();
    s->BeginObject("mAgentList");
    bool ok = s->BeginBlock();
    // Unsigned like every container's count: one with its top bit set fails the read
    // instead of reading as an empty list.
    int32_t count = writing ? mAgentList.GetCount() : 0;
    ok &= ContainerMeta::SerializeCount(s, count);
    s->BeginObject("LinkedList");
    s->SetObjectAsArrayType();
    if (writing) {
        for (AgentInfo* info = mAgentList.GetHead(); info; info = AgentList::Next(info)) {
            void* cookie = s->BeginAnonObject(info);
            ok &= Meta::PerformOperation(info, infoDesc, nullptr, ::MetaOperation_Serialize, s) != eMetaOp_Fail;
            s->EndAnonObject(cookie);
        }
    } else if (!ContainerMeta::CountFits(s, count, ContainerMeta::ElementUnits(s, infoDesc), sizeof(AgentInfo))) {
        ok = false;
    } else {
        // Stops at the first record that fails: the records after it are not to be trusted,
        // and a damaged count would make one whole record per byte left.
        for (int32_t i = 0; i < count && ok; ++i) {
            void* cookie = s->BeginAnonObject(nullptr);
            auto* info = new AgentInfo;
            if (info) {
                ok = Meta::PerformOperation(info, infoDesc, nullptr, ::MetaOperation_Serialize, s) != eMetaOp_Fail;
                AddAgentInfo(info);
            } else {
                ok = false;
            }
            s->EndAnonObject(cookie);
        }
    }
    s->EndObject("LinkedList");
    ok &= s->EndBlock();
    s->EndObject("mAgentList");
    return ok;
}

int Scene::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    auto* scene = static_cast<Scene*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!scene || !s) return eMetaOp_Fail;
    bool ok = Meta::MetaOperation_Serialize(obj, desc, m, arg) != eMetaOp_Fail;
    if (s->IsRead()) scene->DropLoopingReferences(s->GetAddressSymbol());
    {
        // Changes raised while the records are read are delivered once they all are.
        PropertySet::ChangeBatch batch;
        ok &= scene->SerializeAgentList(s);
    }
    if (s->IsRead()) {
        scene->IndexAgentInfos();
        scene->RemoveTransientAgentInfos();
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

void Scene::DropLoopingReferences(Symbol self) {
    if (self.IsEmpty()) return;
    for (int32_t i = mReferencedScenes.GetSize(); i-- > 0;) {
        HandleObjectInfo* record = mReferencedScenes[i].GetHandleObjectInfo();
        if (!record || mReferencedScenes[i].IsEmpty()) continue;
        const Symbol name = record->GetObjectName();
        const char* why = name == self                        ? "it is the scene itself"
                          : SceneReferencesLeadTo(record, self) ? "that scene references this one"
                                                               : nullptr;
        if (!why) continue;
        ReportSceneReference(self, name, why);
        mReferencedScenes.RemoveElement(i);
    }
}

DCArray<Scene::AddSceneInfo>& Scene::GetPendingAdds() {
    static DCArray<AddSceneInfo> sPending;
    return sPending;
}

bool Scene::RequestAdd(const ResourceAddress& address, const String& script) {
    DCArray<AddSceneInfo>& pending = GetPendingAdds();
    for (const AddSceneInfo& info : pending)
        if (info.mAddress == address) return false;
    AddSceneInfo* added = pending.EmplaceBack();
    if (!added) return false;
    added->mAddress = address;
    added->mScript = script;
    return true;
}

void Scene::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Scene, mTimeScale, MetaFlag_NotSerialized);
    GE_META_MEMBER(d, Scene, mbActive, MetaFlag_NotSerialized);
    GE_META_MEMBER(d, Scene, mbHidden, 0);
    GE_META_MEMBER(d, Scene, mName, 0);
    GE_META_MEMBER(d, Scene, mAgentList, MetaFlag_NotSerialized);
    GE_META_MEMBER(d, Scene, mReferencedScenes, 0);
    d.InstallOperation(::MetaOperation_Serialize, &Scene::MetaOperation_Serialize);
    d.InstallOperation(MetaOperation_GetLength, &SceneGetLength);
    d.InstallOperation(MetaOperation_SetObjectName, &AnswerDone);
    d.InstallOperation(MetaOperation_GetObjectName, &SceneGetObjectName);
    d.InstallOperation(MetaOperation_AttachToHandle, &SceneAttachToHandle);
    d.InstallOperation(MetaOperation_SetupChoreResource, &AnswerDone);
    d.InstallOperation(MetaOperation_PreloadDependantResources, &ScenePreload);
    d.mMinStoredSize = 25; // the hidden switch, then three blocks holding an empty name and two zero counts
}

void MetaClassTraits<Scene::AgentList>::Build(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_ObjectCrc, &AgentListCrc);
    d.mLifecycle.mpCopyConstruct = &ConstructEmptyList;
}
