// Opening, adding and removing scenes: the three request queues, the frame's pending-scene
// step, activation, deactivation, the removal of every scene and the preloading of a
// scene's agents.
#include "scene/SceneOpening.h"

#include <utility>
#include <vector>

#include "core/EventFrame.h"
#include "core/EventLog.h"
#include "core/WeakPtr.h"
#include "meta/Meta.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentNameClashes.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneAgentKeys.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"

namespace {

SceneOpenHooks gHooks;

struct PendingOpen {
    ResourceAddress mAddress;
    String mScript;
};

PendingOpen& Open() {
    static PendingOpen sOpen;
    return sOpen;
}

DCArray<Symbol>& Removals() {
    static DCArray<Symbol> sRemovals;
    return sRemovals;
}

// What a script asked for while an engine walk was running.
struct DeferredRequest {
    bool mbRemoveAll = false;
    WeakPtr<Scene> mpScene;
    Symbol mAgentName;
};

int gWalkDepth = 0;

std::vector<DeferredRequest>& Deferred() {
    static std::vector<DeferredRequest> sDeferred;
    return sDeferred;
}

bool IsSet(const ResourceAddress& address) {
    return address.GetKind() != 0 && (!address.GetName().IsEmpty() || address.GetParent());
}

// The key changes a scene script makes are delivered as it returns: the threads it starts
// run again in this frame's script update, before the frame's next delivery, and must find
// the modules following those keys up to date.
void RunScriptText(const String& text) {
    if (text.empty()) return;
    ScriptExecuteString(text);
    PropertySet::ProcessPendingChanges();
}

// The global a start script calls ("Begin" of Begin("night")); empty when the text is not
// a plain call of one name.
String StartFunctionName(const String& text) {
    const size_t open = text.find('(');
    if (open == String::npos || open == 0) return String();
    for (size_t i = 0; i < open; ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return String();
    }
    return text.substr(0, open);
}

// A scene's start script; one that calls a global which is no function is reported by
// the request that named it instead of failing as a thread.
void RunStartScript(const char* request, const String& text, const Scene& scene) {
    const String function = StartFunctionName(text);
    if (!function.empty() && !ScriptFunctionExists(function)) {
        ReportScriptError(String(request) + ": the start function " + ScriptQuotedName(function) + " of " +
                          scene.GetName() + " is not defined");
        return;
    }
    RunScriptText(text);
}

// A requested scene that does not load (the cache has reported why).
void ReportNoScene(const char* request, const ResourceAddress& address) {
    ReportScriptError(String(request) + ": no scene " + ScriptQuotedName(address.GetResourceName().DisplayText()));
}

// Calls the global function with the scene's proxy when it exists.
void CallWithScene(const char* function, Scene* scene) {
    if (!ScriptFunctionExists(function)) return;
    Handle<Scene> handle;
    scene->GetHandle(handle);
    ScriptCallWithObjects(function, ScriptObjectFromHandle(handle), Ptr<ScriptObject>());
    PropertySet::ProcessPendingChanges();
}

void LogSceneOpen(Symbol name) {
    const int64_t seconds = gHooks.runningSeconds ? gHooks.runningSeconds() : 0;
    if (gHooks.logSceneOpen) {
        gHooks.logSceneOpen("Engine/GameEngine/Scene", 543, seconds, name);
        return;
    }
    EventFrame::Begin("Engine/GameEngine/Scene", 543);
    EventLog::AddInt64Item(Symbol("Time"), seconds, 10, 2);
    EventLog::AddSymbolItem(Symbol("Scene Open"), name, 10, 0);
    EventFrame::End();
}

bool IsTransientRecord(Scene::AgentInfo* info) {
    bool transient = false;
    return info->mAgentSceneProps.GetKeyValue(SceneAgentKeys::kTransient, transient, true) && transient;
}

void DestroyRecordAgent(Scene* scene, Scene::AgentInfo* info) {
    if (!info->mpAgent) return;
    Ptr<Agent> agent = info->mpAgent;
    agent->DetachHierarchy();
    info->mpAgent = nullptr;
    Agent::Destroy(agent);
    info->ReleaseRuntimeProperties(scene);
}

void RemoveAllNow();

void DeleteAgentInfoNow(Scene* scene, Symbol name) {
    Scene::AgentInfo* info = scene->FindAgentEntry(name);
    if (!info) return;
    // A walk of its own: the destroy callbacks cannot free the record under us.
    SceneWalkScope walk;
    DestroyRecordAgent(scene, info);
    scene->RemoveAgentInfo(info);
}

void RunDeferred() {
    while (!Deferred().empty()) {
        DeferredRequest request = std::move(Deferred().front());
        Deferred().erase(Deferred().begin());
        if (request.mbRemoveAll) RemoveAllNow();
        else if (Scene* scene = request.mpScene.Get()) DeleteAgentInfoNow(scene, request.mAgentName);
    }
}

void RemoveAllNow() {
    SceneWalkScope walk;
    if (gHooks.clearActingPalettes) gHooks.clearActingPalettes();
    if (gHooks.resetDialogs) gHooks.resetDialogs();
    if (gHooks.clearTriggersInside) gHooks.clearTriggersInside();
    if (gHooks.clearPhysicsStates) gHooks.clearPhysicsStates();
    while (Scene* head = Scene::GetSceneList().GetHead()) head->Deactivate();
}

// The step's open: every scene goes, then the requested one comes with its script.
void ProcessOpen(const PendingOpen& open) {
    if (gHooks.resetFrameStatistics) gHooks.resetFrameStatistics();
    Scene::RemoveAll();
    Handle<Scene> handle(open.mAddress);
    Scene* scene = handle.GetObject();
    if (!scene) {
        ReportNoScene("SceneOpen", open.mAddress);
        return;
    }
    LogSceneOpen(open.mAddress.GetResourceName());
    HandleObjectInfo::AdvanceCacheFrame();
    if (gHooks.advanceProgramCacheFrame) gHooks.advanceProgramCacheFrame();
    scene->Activate();
    RunStartScript("SceneOpen", open.mScript, *scene);
    CallWithScene("EngineOnSceneOpenFinished", scene);
    if (gHooks.clearSubtitles) gHooks.clearSubtitles();
    scene->PreloadAgents();
}

void ProcessAdd(const Scene::AddSceneInfo& add) {
    Handle<Scene> handle(add.mAddress);
    Scene* scene = handle.GetObject();
    if (!scene) {
        ReportNoScene("SceneAdd", add.mAddress);
        return;
    }
    if (!scene->mbActive) {
        scene->Activate();
        scene->PreloadAgents();
    }
    RunStartScript("SceneAdd", add.mScript, *scene);
    CallWithScene("EngineOnSceneAddFinished", scene);
}

} // namespace

void SetSceneOpenHooks(const SceneOpenHooks* hooks) { gHooks = hooks ? *hooks : SceneOpenHooks(); }

const SceneOpenHooks& GetSceneOpenHooks() { return gHooks; }

SceneWalkScope::SceneWalkScope() { ++gWalkDepth; }

SceneWalkScope::~SceneWalkScope() {
    if (--gWalkDepth != 0 || Deferred().empty()) return;
    // The deferred requests run as a walk of their own: what their callbacks ask for is
    // queued behind them and run by the same loop.
    ++gWalkDepth;
    RunDeferred();
    --gWalkDepth;
}

bool SceneWalkScope::IsWalking() { return gWalkDepth > 0; }

// ---- requests

void Scene::RequestOpen(const ResourceAddress& address, const String& script) {
    Open().mAddress = address;
    Open().mScript = script;
}

const ResourceAddress& Scene::GetPendingOpen() { return Open().mAddress; }

const String& Scene::GetPendingOpenScript() { return Open().mScript; }

void Scene::RequestRemove(Symbol name) { Removals().PushBack(name); }

const DCArray<Symbol>& Scene::GetPendingRemovals() { return Removals(); }

void Scene::CallPreOpenCallback(const String& name) {
    if (ScriptFunctionExists("EngineOnScenePreOpen")) {
        const int ref = ScriptGetFunctionRef("EngineOnScenePreOpen");
        if (ref > 0) {
            ScriptCallFunctionRefWithString(ref, name);
            ScriptUnref(ref);
        }
    }
    PropertySet::ProcessPendingChanges();
}

// ---- the frame's step

void Scene::ProcessPendingScenes() {
    for (Scene* s = GetSceneList().GetHead(); s;) {
        Scene* next = SceneList::Next(s);
        s->ProcessPendingAgentDeletes();
        s = next;
    }
    const bool opening = IsSet(Open().mAddress);
    if (opening) {
        if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) cache->NotifyLoadActivity(true);
        ScriptManager::CollectGarbage(1);
    } else if (Removals().GetSize() > 0) {
        ScriptManager::CollectGarbage(1);
    }
    if (ScriptManager::GetState()) {
        // Taken before they run: what their scripts request waits for the next step.
        if (opening) {
            PendingOpen open = std::move(Open());
            Open() = PendingOpen();
            ProcessOpen(open);
        }
        DCArray<AddSceneInfo> adds;
        std::swap(adds, GetPendingAdds());
        for (const AddSceneInfo& add : adds) ProcessAdd(add);
    }
    DCArray<Symbol> removals;
    std::swap(removals, Removals());
    for (const Symbol& name : removals)
        if (Scene* scene = FindByName(name)) scene->Deactivate();
}

// ---- activation

void Scene::Activate() {
    if (mbActive) return;
    SceneWalkScope walk;
    mbClosing = false;
    if (mpResourceRecord) {
        mpResourceRecord->ModifyRefCount(1);
        mpResourceRecord->ModifyLockCount(1);
    }
    PushCameraLayer(mName, 0);
    if (AgentInfo* own = FindAgentEntry(Symbol(mName))) {
        // Only a record still without an agent is made here (a referenced scene's may not be).
        if (!own->mpAgent) CreateAgentFromInfo(own);
    }
    mbActivating = true;
    LockReferencedScenes();
    AddReferencedSceneAgents();
    mbActivating = false;
    {
        AgentNameClashes clashes(mName);
        for (AgentInfo* info = mAgentList.GetHead(); info; info = AgentList::Next(info)) {
            if (IsTransientRecord(info) || info->mhOriginScene.GetObject() || info->mpAgent) continue;
            CreateAgentFromInfo(info);
        }
    }
    EnterSceneList();
    SetRenderPriority(mRenderPriority);
    Agent::ProcessPendingSetups();
    GetLightGroup(Symbol("default"), true);
}

void Scene::Deactivate() {
    SceneWalkScope walk;
    const bool wasActive = mbActive;
    mbClosing = true;
    ClearCameraChangeCallbacks();
    if (gHooks.collectReleasedControllers) gHooks.collectReleasedControllers();
    DeleteLightGroups();
    SetLightsDirty();
    if (wasActive) UnlockReferencedScenes();
    DetachAllInheritedAgentProps();
    ProcessPendingAgentDeletes();
    for (AgentInfo* info = mAgentList.GetHead(); info;) {
        DestroyRecordAgent(this, info);
        AgentInfo* next = AgentList::Next(info);
        if (IsTransientRecord(info)) RemoveAgentInfo(info);
        info = next;
    }
    PropertySet::ProcessPendingChanges();
    LeaveSceneList();
    DestroyCameraLayers();
    // Lights dying with their agents may have made groups again: they go with the scene.
    DeleteLightGroups();
    mbActive = false;
    // Last: the record may go with its count (and the scene with it).
    if (wasActive && mpResourceRecord) {
        HandleObjectInfo* record = mpResourceRecord;
        record->ModifyLockCount(-1);
        record->ModifyRefCount(-1);
    }
}

void Scene::RemoveAll() {
    if (SceneWalkScope::IsWalking()) {
        Deferred().push_back(DeferredRequest{true, WeakPtr<Scene>(), Symbol()});
        return;
    }
    RemoveAllNow();
}

void Scene::DeleteAgentInfo(Symbol name) {
    if (SceneWalkScope::IsWalking()) {
        Deferred().push_back(DeferredRequest{false, WeakPtr<Scene>(this), name});
        return;
    }
    DeleteAgentInfoNow(this, name);
}

void Scene::PreloadAgents() {
    if (!mbPreloadable) return;
    float parameter = 1.0f;
    for (AgentInfo* info = mAgentList.GetHead(); info; info = AgentList::Next(info)) {
        Agent* agent = info->mpAgent.get();
        Node* root = agent ? agent->mpNode : nullptr;
        if (!root) continue;
        for (const ObjOwner::ObjData* d = root->GetOldestObjData(); d; d = d->mpNewer)
            Meta::PerformOperation(d->mpObject, d->mpType, nullptr, MetaOperation_PreloadDependantResources, &parameter);
    }
}
