#include "resource/SaveLoadManager.h"

#include <cmath>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/ReportText.h"
#include "meta/Map.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourcePatchSet.h"

SaveLoadManager* SaveLoadManager::spInstance = nullptr;

namespace {

SaveLoadWorld gDefaultWorld;
SaveLoadWorld* gWorld = &gDefaultWorld;

constexpr uint32_t kBootableEnabled = ResourcePatchSet::eSet_Bootable | ResourcePatchSet::eSet_Enabled;

MetaClassDescription* SetClass() { return GetMetaClassDescription<PropertySet>(); }

// One frame: "Time" (whole seconds of game time) and the item naming the request.
void LogRequest(int line, const char* item, Symbol value) {
    SaveLoadWorld& world = SaveLoadManager::GetWorld();
    world.BeginEventFrame(SaveLoadManager::kEventSource, line);
    world.AddInt64Item(Symbol("Time"), int64_t(world.GetGameTime()), SaveLoadManager::kEventSeverity);
    world.AddSymbolItem(Symbol(item), value, SaveLoadManager::kEventSeverity);
    world.EndEventFrame();
}

// A request that cannot be carried out is said once, on the channel saves report on.
void ReportDropped(const String& text) {
    if (ConsoleBase* console = GetEngineConsole()) console->WriteLine(0, "SaveLoad", text);
}

// Whether the bundle holds a saved-game record that loads.
bool HoldsSaveRecord(ResourceBundle& bundle) {
    HandleBase entry = bundle.GetResourceHandle(Symbol(::SaveGame::kRecordName));
    if (entry.GetObjectClass() != GetMetaClassDescription<::SaveGame>()) return false;
    HandleLock<::SaveGame> record;
    record = entry;
    return record.GetObject() != nullptr;
}

void DisableBootableSets() {
    Map<Symbol, Ptr<ResourcePatchSet>> sets;
    ResourcePatchSet::GetSets(sets, nullptr);
    for (auto& [name, set] : sets)
        if (set && (set->GetFlags() & kBootableEnabled) == kBootableEnabled) set->Disable(true, nullptr);
}

// A load must not read a save file whose write is still under way: until its sibling
// replaces it, the file is empty (a new slot) or holds the older save.
void WaitForBundleWrites() {
    while (ResourceBundle::IsSaving()) {
        ResourceBundle* busy = ResourceBundle::GetBundleList().GetHead();
        while (busy && busy->mPendingRequest == 0) busy = ResourceBundle::BundleList::Next(busy);
        if (!busy) return;
        busy->WaitForPendingRequest();
    }
}

bool AgentHasMoved(const SaveLoadAgent& agent) {
    Vector3 start;
    Quaternion startRotation;
    if (agent.mpAgentProps) {
        agent.mpAgentProps->GetKeyValue(Symbol("Scene: Start Position"), start, true);
        agent.mpAgentProps->GetKeyValue(Symbol("Scene: Start Quaterion"), startRotation, true);
    }
    const float dx = agent.mPosition.x - start.x;
    const float dy = agent.mPosition.y - start.y;
    const float dz = agent.mPosition.z - start.z;
    if (dx * dx + dy * dy + dz * dz >= 1e-12f) return true;
    const Quaternion& q = agent.mQuaternion;
    return std::fabs(q.x - startRotation.x) > 0.001f || std::fabs(q.y - startRotation.y) > 0.001f ||
           std::fabs(q.z - startRotation.z) > 0.001f || std::fabs(q.w - startRotation.w) > 0.001f;
}

void RecordAgents(::SaveGame& record) {
    std::vector<SaveLoadAgent> agents;
    SaveLoadManager::GetWorld().CollectAgents(agents);
    record.mAgentInfo.Reserve(int32_t(agents.size()));
    for (const SaveLoadAgent& agent : agents) {
        if (agent.mbInScene) {
            if (!agent.mbListedInScene) continue;
            bool transient = false;
            if (agent.mpAgentProps) agent.mpAgentProps->GetKeyValueBool(Symbol("Scene: Transient"), transient, true);
            if (agent.mbSceneTransient || transient) {
                if (agent.mpRuntimeProps) agent.mpRuntimeProps->mPropertyFlags |= PropertySet::eNotInSavedGames;
                continue;
            }
        }
        if (!AgentHasMoved(agent)) continue;
        if (agent.mpRuntimeProps) agent.mpRuntimeProps->mPropertyFlags &= ~uint32_t(PropertySet::eNotInSavedGames);
        ::SaveGame::AgentInfo* info = record.mAgentInfo.EmplaceBack();
        if (!info) continue;
        info->mAgentName = agent.mName;
        info->mPosition = agent.mPosition;
        info->mQuaternion = agent.mQuaternion;
        if (agent.mbHasParent) {
            info->mbAttached = true;
            info->mAttachedToAgent = agent.mParentAgent;
            if (!agent.mbParentIsRoot) info->mAttachedToNode = agent.mParentNode;
        }
    }
}

// A set whose one own key is "Runtime: Visible" holding the inherited start visibility
// says nothing its scene does not. Only that key: any other single key (a score) is kept.
bool OnlyRestatesStartVisibility(PropertySet& set) {
    const Symbol visibleKey("Runtime: Visible");
    if (!set.HasKey(visibleKey, false)) return false;
    bool visible = false;
    bool startVisible = false;
    return set.GetKeyValueBool(visibleKey, visible, true) &&
           set.GetKeyValueBool(Symbol("Scene: Start Visibility"), startVisible, true) && visible == startVisible;
}

void RecordRuntimeSets(ResourceBundle& bundle, ::SaveGame& record) {
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!cache) return;
    // Collected first: taking a set may load it, and loads must not change the walk.
    std::vector<Ptr<HandleObjectInfo>> records;
    for (HandleObjectInfo* r = cache->BeginWalk(); r && r != cache->GetEmptyRecord(); r = cache->NextWalk()) {
        // Runtime sets live at "qmcache:" addresses; a bundle's copy of one is not one.
        if (r->GetObjectDescription() != SetClass() || r->HasFlags(HandleObjectInfo::LoadFailed) ||
            !r->HasFlags(HandleObjectInfo::CacheOnly))
            continue;
        if (r->HasFlags(HandleObjectInfo::InCache) && !r->HasFlags(HandleObjectInfo::Loaded)) continue;
        records.emplace_back(r);
    }
    for (const Ptr<HandleObjectInfo>& r : records) {
        HandleBase handle(r.get());
        auto* set = static_cast<PropertySet*>(handle.GetObject());
        if (!set || !(set->mPropertyFlags & PropertySet::eRuntimeSet) ||
            (set->mPropertyFlags & PropertySet::eNotInSavedGames))
            continue;
        set->RemoveKeysEqualToParents();
        const int own = set->GetNumKeys(false);
        if (own == 0 || (own == 1 && OnlyRestatesStartVisibility(*set))) continue;
        // A copy: the live set goes on changing, and a load's tear-down empties it.
        // Labelled as the live set's own entry would be, so the stored table is unchanged.
        Ptr<ResourceConcreteLocation> at = handle.GetLocation();
        const String label = at ? at->GetResourceName(r->GetObjectName()) : String();
        HandleBase copy = bundle.GetOrCreateResource(r->GetObjectName(), label, SetClass());
        auto* held = static_cast<PropertySet*>(copy.GetObject());
        if (!held || held == set) continue;
        *held = *set;
        record.mRuntimePropNames.insert(r->GetObjectName());
    }
}

// A set the bundle holds in memory (filled, not yet stored) onto its runtime set.
void RestoreFromHeldCopy(ResourceBundle& bundle, Symbol name, PropertySet& set) {
    HandleBase entry = bundle.GetResourceHandle(name);
    if (entry.GetObjectClass() != SetClass()) return;
    auto* held = static_cast<PropertySet*>(entry.GetObject());
    if (!held || held == &set) return;
    const uint32_t runtimeOnly = set.mPropertyFlags & PropertySet::kRuntimeOnlyFlags;
    set.ClearKeys(true);
    set = *held;
    set.mPropertyFlags |= runtimeOnly;
}

} // namespace

// ---- lifecycle

void SaveLoadManager::Initialize() {
    if (!spInstance) spInstance = new SaveLoadManager;
}

void SaveLoadManager::Shutdown() {
    delete spInstance;
    spInstance = nullptr;
    ClearRuntimeProperties(true);
}

bool SaveLoadManager::IsNewGameScriptName(const String& name) {
    const size_t dot = name.rfind('.');
    return dot != String::npos && name.compare(dot + 1, String::npos, "lua") == 0;
}

void SaveLoadManager::SetWorld(SaveLoadWorld* world) { gWorld = world ? world : &gDefaultWorld; }

SaveLoadWorld& SaveLoadManager::GetWorld() { return *gWorld; }

// ---- requests

void SaveLoadManager::RequestLoadGame(const Handle<ResourceBundle>& bundle) {
    if (!spInstance) return;
    LogRequest(__LINE__, "Loading", bundle.GetObjectName());
    spInstance->mhPendingLoad = bundle;
    spInstance->mNewGameName.clear();
    spInstance->mNewGamePatchSets.clear();
}

void SaveLoadManager::RequestNewGame(const String& name, const List<Symbol>& sets) {
    if (!spInstance) return;
    LogRequest(__LINE__, "New Game", Symbol(name));
    spInstance->mNewGameName = name;
    spInstance->mhPendingLoad.Clear();
    spInstance->mNewGamePatchSets = sets;
}

// ---- the per-frame step

void SaveLoadManager::TearDown() {
    SaveLoadWorld& world = GetWorld();
    world.StopDialogs();
    world.ForgetLanguageDatabaseNames();
    world.CloseAllScenes();
    world.ResetInputMappers();
    ClearRuntimeProperties(false);
    world.KillControllers();
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) {
        for (const char* type : {"Scene", "Dlg"})
            if (MetaClassDescription* desc = MetaClassDescription::FindBySymbol(Symbol(type)))
                cache->UnloadAllOfClass(desc);
        cache->FreeHeapMemory(0x80000000u, -1, nullptr, false);
    }
}

bool SaveLoadManager::Update() {
    if (!spInstance) return false;
    SaveLoadManager& m = *spInstance;
    if (m.mNewGameName.empty() && !m.mhPendingLoad.IsEmpty()) WaitForBundleWrites();
    // The bundle stays locked from here, so the tear-down's purge cannot unload it.
    HandleLock<ResourceBundle> pending;
    if (m.mNewGameName.empty()) {
        if (!m.mhPendingLoad.IsEmpty()) pending = m.mhPendingLoad;
        if (!pending.GetObject()) {
            m.mhPendingLoad.Clear();
            m.mNewGamePatchSets.clear();
            return false;
        }
    }
    // Known before the tear-down: a request that cannot be carried out leaves the game as
    // it is (kept, it would tear the game down every frame).
    const bool newGame = !m.mNewGameName.empty();
    if (newGame ? !IsNewGameScriptName(m.mNewGameName) : !HoldsSaveRecord(*pending.GetObject())) {
        ReportDropped(newGame ? "New game " + ReportText(m.mNewGameName) +
                                    ": not started: its script name does not end in \".lua\""
                              : "LoadGame " + ReportText(pending.GetObject()->mName) +
                                    ": not loaded: it holds no saved game (no " + ::SaveGame::kRecordName +
                                    " record)");
        m.mNewGameName.clear();
        m.mhPendingLoad.Clear();
        m.mNewGamePatchSets.clear();
        return false;
    }
    m.TearDown();
    DisableBootableSets();

    SaveLoadWorld& world = GetWorld();
    world.BeginEventFrame(kEventSource, __LINE__);
    for (const Symbol& name : m.mNewGamePatchSets) {
        world.AddSymbolItem(Symbol("New Game PatchSet"), name, kEventSeverity);
        if (Ptr<ResourcePatchSet> set = ResourcePatchSet::Find(name)) set->Enable(true);
    }
    world.EndEventFrame();

    if (newGame) {
        world.SetNextScript(m.mNewGameName, false);
        m.mhPendingLoad.Clear();
        m.mNewGameName.clear();
        return true;
    }
    if (m.CarryOutLoad()) return true;
    ReportDropped("LoadGame " + ReportText(pending.GetObject()->mName) + ": its saved game could not be read");
    m.mhPendingLoad.Clear();
    return false;
}

bool SaveLoadManager::CarryOutLoad() {
    HandleLock<ResourceBundle> bundleLock;
    if (!mhPendingLoad.IsEmpty()) bundleLock = mhPendingLoad;
    ResourceBundle* bundle = bundleLock.GetObject();
    if (!bundle) return false;
    HandleBase entry = bundle->GetResourceHandle(Symbol(::SaveGame::kRecordName));
    if (entry.GetObjectClass() != GetMetaClassDescription<::SaveGame>()) return false;
    HandleLock<::SaveGame> recordLock;
    recordLock = entry;
    ::SaveGame* record = recordLock.GetObject();
    if (!record) return false;

    SaveLoadWorld& world = GetWorld();
    world.BeginEventFrame(kEventSource, __LINE__);
    for (const Symbol& name : record->mEnabledDynamicSets) {
        Ptr<ResourcePatchSet> set = ResourcePatchSet::Find(name);
        if (!set) continue;
        world.AddSymbolItem(Symbol("Load Game PatchSet"), name, kEventSeverity);
        set->Enable(true);
    }
    world.EndEventFrame();

    mhLoadedSave = recordLock;
    mNewGameName.clear();
    mhPendingLoad.Clear();
    mLoadedAgentInfo = record->mAgentInfo;

    for (const Symbol& name : record->mRuntimePropNames) {
        Ptr<DataStream> stream = bundle->OpenResourceStream(name);
        const auto* info = stream ? nullptr : bundle->FindResourceInfo(name);
        const bool held = info && info->mState == ResourceBundle::eResource_Created;
        if (!stream && !held) continue;
        Handle<PropertySet> handle = CreateRuntimePropertySet(name);
        PropertySet* set = handle.GetObject();
        if (!set) continue;
        if (held) {
            RestoreFromHeldCopy(*bundle, name, *set);
            continue;
        }
        MetaStream meta;
        if (!meta.Open(stream, MetaStreamInterface::eMode_Read, 0)) continue;
        set->ClearKeys(true);
        set->mPropVersion = 0;
        Meta::PerformOperation(set, SetClass(), nullptr, MetaOperation_Serialize, &meta);
        meta.Close();
    }
    world.SetNextScript(record->mLuaDoFile, true);
    return true;
}

// ---- saving

bool SaveLoadManager::SaveGameToBundle(ResourceBundle& bundle) {
    HandleBase entry = bundle.GetOrCreateResource(::SaveGame::kRecordName, GetMetaClassDescription<::SaveGame>());
    if (entry.GetObjectClass() != GetMetaClassDescription<::SaveGame>()) return false;
    auto* record = static_cast<::SaveGame*>(entry.GetObject());
    if (!record) return false;
    LogRequest(__LINE__, "Saving", Symbol(bundle.mName));

    for (const Symbol& name : record->mRuntimePropNames) bundle.RemoveResource(name);
    record->mAgentInfo.ClearElements();
    record->mRuntimePropNames.clear();
    record->mEnabledDynamicSets.clear();

    Map<Symbol, Ptr<ResourcePatchSet>> sets;
    ResourcePatchSet::GetSets(sets, nullptr);
    const Symbol writebackCache("Writeback Cache");
    for (auto& [name, set] : sets)
        if (set && (set->GetFlags() & kBootableEnabled) == kBootableEnabled && name != writebackCache)
            record->mEnabledDynamicSets.insert(name);

    record->mLuaDoFile = GetWorld().GetLastScriptName();
    RecordAgents(*record);
    RecordRuntimeSets(bundle, *record);
    return true;
}

namespace {

// A save that did not happen says which and why; the old file, if any, stays.
bool SaveFailed(const String& name, const String& why) {
    if (ConsoleBase* console = GetEngineConsole())
        console->WriteLine(0, "SaveLoad", "SaveGame " + ReportText(name) + ": not saved: " + why);
    return false;
}

} // namespace

bool SaveLoadManager::SaveGame(const ResourceAddressString& address) {
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    const String name = address.GetResourceName();
    if (!cache) return SaveFailed(name, "there is no object cache");
    MetaClassDescription* bundleClass = GetMetaClassDescription<ResourceBundle>();
    const ResourceAddress where(address);
    if (name.empty()) return SaveFailed(name, "the address names no file");
    Ptr<HandleObjectInfo> record = cache->FindHandleObjectInfo(where);
    if (record.get() == cache->GetEmptyRecord()) {
        void* made = bundleClass->NewObject();
        if (!made) return SaveFailed(name, "no bundle could be made");
        String objectName = name;
        Meta::PerformOperation(made, bundleClass, nullptr, MetaOperation_SetObjectName, &objectName);
        record = cache->CreateHandleObjectInfo(where, made, bundleClass);
        if (record.get() == cache->GetEmptyRecord()) {
            bundleClass->DeleteObject(made);
            return SaveFailed(name, "its address has no location");
        }
    }
    if (record->GetObjectDescription() != bundleClass)
        return SaveFailed(name, "the name is in use by a " + (record->GetObjectDescription()
                                                                  ? record->GetObjectDescription()->GetTypeName()
                                                                  : String("resource of no class")));
    HandleLock<ResourceBundle> lock;
    lock = HandleBase(record.get());
    ResourceBundle* bundle = lock.GetObject();
    Ptr<ResourceConcreteLocation> location = record->GetLocation();
    if (!bundle) return SaveFailed(name, "its bundle did not load");
    if (!location) return SaveFailed(name, "its address has no location");
    if (!location->HasResource(Symbol(name)) && !location->CreateResource(name, 2))
        return SaveFailed(name, "its file could not be created in " + location->GetName().DisplayText() +
                                    " (a folder that cannot be written, or a full disk)");
    if (!SaveGameToBundle(*bundle)) return SaveFailed(name, "the game state gave no save record");
    if (!lock.Save()) return SaveFailed(name, "its file could not be written");
    GetWorld().SavePrefs();
    return true;
}

// ---- runtime property sets

Handle<PropertySet> SaveLoadManager::FindOrCreateCachedSet(Symbol name, uint32_t newSetFlags) {
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!cache || name.IsEmpty()) return Handle<PropertySet>();
    const ResourceAddress address(name, kAddressCache);
    Ptr<HandleObjectInfo> record = cache->FindHandleObjectInfo(address);
    Handle<PropertySet> handle;
    if (record.get() != cache->GetEmptyRecord() && record->GetObjectDescription() == SetClass()) {
        handle = Handle<PropertySet>(record.get());
        if (!handle.GetObject() || !handle.IsLoaded()) handle.Clear();
    }
    if (handle.IsEmpty()) {
        auto* set = static_cast<PropertySet*>(SetClass()->NewObject());
        if (!set) return Handle<PropertySet>();
        set->mPropertyFlags |= newSetFlags;
        if (record.get() == cache->GetEmptyRecord() || !record->HasFlags(HandleObjectInfo::InCache)) {
            record = cache->CreateHandleObjectInfo(address, set, SetClass());
            if (record.get() == cache->GetEmptyRecord()) {
                SetClass()->DeleteObject(set);
                return Handle<PropertySet>();
            }
        } else {
            record->ResetLoadState();
            record->SetFlag(HandleObjectInfo::LoadOnDemand, false);
            record->SetObject(set);
        }
        handle = Handle<PropertySet>(record.get());
    }
    handle.GetHandleObjectInfo()->SetKeepLoaded(true);
    return handle;
}

Handle<PropertySet> SaveLoadManager::CreateRuntimePropertySet(Symbol name) {
    return FindOrCreateCachedSet(name, PropertySet::eRuntimeSet);
}

void SaveLoadManager::ClearRuntimeProperties(bool releaseAll) {
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!cache) return;
    std::vector<HandleBase> held;
    for (HandleObjectInfo* r = cache->BeginWalk(); r && r != cache->GetEmptyRecord(); r = cache->NextWalk()) {
        if (r->GetObjectDescription() != SetClass() || !r->GetObject() || !r->HasFlags(HandleObjectInfo::CacheOnly))
            continue;
        HandleBase handle(r);
        if (!handle.IsLoaded()) continue;
        if (static_cast<PropertySet*>(r->GetObject())->mPropertyFlags & PropertySet::eRuntimeSet)
            held.push_back(std::move(handle));
    }
    for (HandleBase& handle : held) {
        HandleObjectInfo* record = handle.GetHandleObjectInfo();
        // The cache's own reference does not count as someone holding the set.
        const int32_t ownHolders = record->HasFlags(HandleObjectInfo::InCache) ? 2 : 1;
        if (record->GetHandleCount() <= ownHolders) {
            record->SetKeepLoaded(false);
            cache->ReleaseHandle(handle);
            continue;
        }
        auto* set = static_cast<PropertySet*>(record->GetObject());
        if (set) {
            set->ClearKeys(true);
            set->mPropertyFlags &= ~uint32_t(PropertySet::eNotInSavedGames);
        }
        if (releaseAll) record->SetKeepLoaded(false);
    }
}

// ---- agents

void SaveLoadManager::ApplyLoadedAgentInfo() {
    if (!spInstance) return;
    DCArray<::SaveGame::AgentInfo>& entries = spInstance->mLoadedAgentInfo;
    for (int32_t i = entries.GetSize() - 1; i >= 0; --i)
        if (GetWorld().ApplyAgentInfo(entries[i])) entries.RemoveElement(i);
}
