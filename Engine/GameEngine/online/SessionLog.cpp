#include "online/SessionLog.h"

#include "core/EventFrame.h"
#include "core/EventLog.h"
#include "core/SessionID.h"
#include "meta/MetaOperation.h"
#include "meta/MetaStream_JSON.h"
#include "online/EventLogManager.h"
#include "online/EventStorage.h"
#include "online/NetworkCacheMgr.h"
#include "online/OnlineHost.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceConcreteLocation.h"

namespace {

OnlineHost* sSessionLogHost = nullptr;

const char* const kSessionPrefix = "session";
const char* const kTimeOnBoot = "Time On Boot";

// The session store's include sets.
const char* const kSessionTags[] = {"Saving",
                                    "New Game",
                                    "Loading",
                                    "Scene Open",
                                    "Executing Dialog Node",
                                    "Time",
                                    "Http URL",
                                    "Http Method",
                                    "Http Elapsed Time",
                                    "Http Response Code",
                                    "Http Curl Error",
                                    "Engine Shutdown"};

String SessionIdText() { return String(std::to_string(SessionID::Get())); }

// Writes one page as JSON into a new file of temp (a file that does not open is skipped:
// its address is queued all the same) and queues it under document.
bool SessionLogQueuePage(NetworkCacheMgr& cache, const Ptr<ResourceConcreteLocation>& temp, const String& file,
                         EventStoragePage& page, const String& document) {
    if (Ptr<DataStream> stream = temp->CreateResource(file, 2)) {
        MetaStream_JSON json(2);
        if (json.Open(stream, 2, 0))
            Meta::PerformOperation(&page, GetMetaClassDescription<EventStoragePage>(), nullptr,
                                   MetaOperation_Serialize, &json);
        json.Close();
    }
    return cache.QueueUpload(temp->GetAddress().MakeChildAddress(Symbol(file)), document,
                             NetworkCacheMgr::eNetworkDoc_Data, true);
}

Ptr<ResourceConcreteLocation> SessionUserLocation() { return ResourceConcreteLocation::FindByName(Symbol("<User>/")); }

Handle<EventStorage> SessionStorageHandle(const Ptr<ResourceConcreteLocation>& user, const String& file) {
    Handle<EventStorage> handle;
    handle.SetObjectByAddress(user->GetAddress().MakeChildAddress(Symbol(file)), GetMetaClassDescription<EventStorage>());
    return handle;
}

} // namespace

namespace SessionLog {

void SetHost(OnlineHost* host) { sSessionLogHost = host; }
OnlineHost* GetHost() { return sSessionLogHost; }

String GetStoreName() { return String(kSessionPrefix) + "_" + SessionIdText(); }

bool UploadStorage(const String& logName, const Handle<EventStorage>& storage, bool includeOpenPage, bool startNow) {
    NetworkCacheMgr* cache = NetworkCacheMgr::Get();
    Ptr<ResourceConcreteLocation> temp = cache ? cache->GetTempLocation() : nullptr;
    EventStorage* store = temp ? storage.GetObject() : nullptr;
    if (!store) return false;
    String document = "elog_" + logName;
    document.ToLower();
    // The name Symbol's decimal form, never its remembered text: the server keys by it.
    String base = storage.GetObjectName().AsString();
    base.RemoveExtension();
    base.ToLower();
    bool queued = false;
    for (int32_t i = 0; i < store->mPages.GetSize(); ++i) {
        EventStoragePage* page = store->mPages[i].mhPage.GetObject();
        if (!page) continue;
        queued = SessionLogQueuePage(*cache, temp, base + "_" + String(std::to_string(i)) + ".tmp", *page, document) ||
                 queued;
    }
    if (includeOpenPage) {
        CriticalSectionLock lock(store->GetLock());
        if (EventStoragePage* open = store->GetOpenPage())
            queued = SessionLogQueuePage(*cache, temp, base + ".tmp", *open, document) || queued;
    }
    if (queued && startNow) return cache->UploadPending();
    return queued;
}

bool CreateSessionStore(const String& name, const Set<Symbol>& eventKeys, const Set<Symbol>& keyKeys) {
    Ptr<ResourceConcreteLocation> user = SessionUserLocation();
    ObjCacheMgr* objects = ObjCacheMgr::GetInstance();
    if (!user || !objects) return false;
    const String full = name + "_" + SessionIdText();
    const String file = full + ".estore";
    MetaClassDescription* desc = GetMetaClassDescription<EventStorage>();
    if (!user->HasResource(Symbol(file)) && user->CreateResource(file, 2)) {
        auto* storage = static_cast<EventStorage*>(desc->NewObject());
        if (storage) {
            String objectName = file;
            Meta::PerformOperation(storage, desc, nullptr, MetaOperation_SetObjectName, &objectName);
            Ptr<HandleObjectInfo> record =
                objects->CreateHandleObjectInfo(user->GetAddress().MakeChildAddress(Symbol(file)), storage, desc);
            if (record && record->GetObject() == storage) HandleBase(record.get()).Save();
            else desc->DeleteObject(storage);
        }
    }
    Handle<EventStorage> storage = SessionStorageHandle(user, file);
    if (!storage.GetObject()) return false;
    if (!EventLogManager::FindStore(full)) {
        if (EventLog_Store* store = EventLogManager::CreateStore(full, storage, eventKeys, keyKeys)) {
            store->mEventFilter.mInclude.insert(Symbol(kTimeOnBoot));
            store->mKeyFilter.mInclude.insert(Symbol(kTimeOnBoot));
        }
    }
    return true;
}

bool ProcessStoredLogs(const String& prefix, bool start) {
    EventLogSuppressor quiet;
    Ptr<ResourceConcreteLocation> user = SessionUserLocation();
    ObjCacheMgr* objects = ObjCacheMgr::GetInstance();
    if (!user || !objects) return false;
    Set<String> files;
    const String mask = prefix + "*.estore";
    user->GetResourceNameStrings(files, &mask);
    bool queued = false;
    for (const String& file : files) {
        String name = file;
        name.RemoveExtension();
        const bool open = EventLogManager::FindStore(name) != nullptr;
        Handle<EventStorage> storage = SessionStorageHandle(user, file);
        EventStorage* store = storage.GetObject();
        if (!store) continue;
        queued = UploadStorage(prefix, storage, !open, false) || queued;
        if (open) {
            if (store->mPages.GetSize() > 0) store->ClearPages();
            storage.Save();
        } else {
            store->ClearPages();
            objects->DeleteResource(storage);
        }
    }
    if (queued && start)
        if (NetworkCacheMgr* cache = NetworkCacheMgr::Get()) cache->UploadPending();
    return queued;
}

bool Process(bool keepPending) {
    if (!EventLogManager::IsSessionLogUploadEnabled()) return false;
    if (!sSessionLogHost || !sSessionLogHost->IsConnectedToInternet()) return false;
    if (!EventLogManager::FindStore(GetStoreName())) {
        Set<Symbol> tags;
        for (const char* tag : kSessionTags) tags.insert(Symbol(tag));
        CreateSessionStore(kSessionPrefix, tags, tags);
        EventFrame::Begin(__FILE__, __LINE__);
        EventLog::AddInt64Item(Symbol(kTimeOnBoot), int64_t(SessionID::Get()), 10, eEventItem_Accumulate);
        EventFrame::End();
    }
    const bool queued = ProcessStoredLogs(kSessionPrefix, false);
    if (queued && !keepPending)
        if (NetworkCacheMgr* cache = NetworkCacheMgr::Get()) cache->UploadPending();
    return queued;
}

} // namespace SessionLog
