// The meta operations of EventStorage and EventStoragePage: serialising, saving, copying,
// deleting, naming, attaching and preloading. Main thread only.
#include <ctime>

#include "Platform/CalendarTime.h"
#include "core/EventLog.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceMetaOperations.h"
#include "online/EventLoggerEventMeta.h"
#include "online/EventStorage.h"

namespace {

MetaClassDescription* StoreClass() { return ::GetMetaClassDescription<EventStorage>(); }
MetaClassDescription* PageClass() { return ::GetMetaClassDescription<EventStoragePage>(); }

void OnStoreSaved(const AsyncStreamResult& result) {
    if (auto* storage = static_cast<EventStorage*>(result.mpCallbackData)) storage->mPendingSave = 0;
}

void OnPageSaved(const AsyncStreamResult& result) {
    if (auto* page = static_cast<EventStoragePage*>(result.mpCallbackData)) {
        page->mPendingSave = 0;
        page->OnWriteEnded(result.mStatus == kAsyncStreamDone);
    }
}

// The object behind a record, loaded when it must be; null when it does not load.
void* SourceObject(HandleObjectInfo* record, MetaClassDescription* desc) {
    if (!record || record->GetObjectDescription() != desc) return nullptr;
    record->StampLastUse();
    if (!record->GetObject() && record->HasFlags(HandleObjectInfo::kMaskMustLoad)) record->Load();
    return record->GetObject();
}

// A copy's target must exist to be saved into; one that exists keeps its bytes until the
// save replaces them whole.
bool PrepareTarget(const Ptr<ResourceConcreteLocation>& location, const String& name) {
    if (!location || name.empty()) return false;
    return location->HasResource(Symbol(name)) || location->CreateResource(name, 2) != nullptr;
}

// ---- EventStorage ----

int StoreSerialize(void* obj, MetaClassDescription* desc, MetaMemberDescription*, void* arg) {
    auto* storage = static_cast<EventStorage*>(obj);
    auto* stream = static_cast<MetaStreamInterface*>(arg);
    if (!storage || !stream) return eMetaOp_Fail;
    // Events may be arriving on other threads: the id bookkeeping and the open page are
    // taken as one consistent state. Types first met while writing record their events
    // after the lock is let go (declared first, the deferral ends last).
    MetaInitializedEventsDeferred deferred;
    CriticalSectionLock lock(storage->GetLock());
    int result = Meta::MetaOperation_Serialize(obj, desc, nullptr, stream);
    if (result == eMetaOp_Fail) return eMetaOp_Fail;
    bool open = storage->GetOpenPage() != nullptr;
    if (!stream->SerializeBool(&open)) return eMetaOp_Fail;
    if (!open) return EventStoragePage::ReadToTheEnd(*stream) ? eMetaOp_Succeed : eMetaOp_Fail;
    if (stream->IsRead() && !storage->GetOpenPage()) storage->MakeOpenPage();
    EventStoragePage* page = storage->GetOpenPage();
    if (!page) return eMetaOp_Fail;
    return page->Serialize(*stream);
}

int StoreSaveToLocation(void* obj, MetaClassDescription* desc, MetaMemberDescription*, void* arg) {
    auto* storage = static_cast<EventStorage*>(obj);
    auto* request = static_cast<ResourceSaveRequest*>(arg);
    if (!storage || !request) return eMetaOp_Fail;
    storage->DropUnwrittenOverCap();
    bool ok = true;
    for (EventStorage::PageEntry& entry : storage->mPages) {
        HandleObjectInfo* record = entry.mhPage.GetHandleObjectInfo();
        // A page that is not in memory is on disk as it was written; one in memory is
        // written again only when it changed since its last write (or that write failed,
        // and its back-off is over).
        auto* page = record ? static_cast<EventStoragePage*>(record->GetObject()) : nullptr;
        if (page && page->TakeWriteTurn() && !entry.mhPage.Save()) ok = false;
    }
    // Queued after the pages, the store's own save ends after theirs: the folder flush that
    // follows its rename makes their renames last too, one flush for the lot.
    if (!SaveObjectAsync(obj, desc, *request, &storage->mPendingSave, &OnStoreSaved)) return eMetaOp_Fail;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int StoreCopyResource(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* request = static_cast<ResourceCopyRequest*>(arg);
    if (!request) return eMetaOp_Fail;
    auto* source = static_cast<EventStorage*>(SourceObject(request->mpSourceInfo, StoreClass()));
    if (!source || !PrepareTarget(request->mpDestLocation, request->mDestName)) return eMetaOp_Fail;
    EventLogSuppressor quiet;
    auto* copy = static_cast<EventStorage*>(StoreClass()->NewObject());
    if (!copy) return eMetaOp_Fail;
    request->mpObject = copy;
    copy->mVersion = source->mVersion;
    copy->mLastEventID = source->mLastEventID;
    copy->mEventStoragePageSize = source->mEventStoragePageSize;
    copy->mSessionID = uint64_t(plat::CurrentTimeSeconds());
    copy->mName = request->mDestName;
    if (source->GetOpenPage()) {
        copy->MakeOpenPage();
        if (copy->GetOpenPage()) *copy->GetOpenPage() = *source->GetOpenPage();
    }
    bool ok = true;
    for (EventStorage::PageEntry& entry : source->mPages) {
        EventStorage::PageEntry* added = copy->mPages.PushBack(EventStorage::PageEntry());
        if (!added) {
            ok = false;
            continue;
        }
        added->mMaxEventID = entry.mMaxEventID;
        if (entry.mhPage.IsEmpty()) continue;
        const String pageName = EventStorage::PageName(copy->mName, entry.mMaxEventID);
        ResourceCopyRequest pageCopy;
        pageCopy.mpSourceInfo = entry.mhPage.GetHandleObjectInfo();
        pageCopy.mName = entry.mhPage.GetObjectName();
        pageCopy.mDestName = pageName;
        pageCopy.mpSourceLocation = entry.mhPage.GetLocation();
        pageCopy.mpDestLocation = request->mpDestLocation;
        if (PerformResourceOperation(nullptr, PageClass(), MetaOperation_CopyResource, &pageCopy) != eMetaOp_Succeed) {
            if (pageCopy.mpObject) PageClass()->DeleteObject(pageCopy.mpObject);
            ok = false;
            continue;
        }
        auto* page = static_cast<EventStoragePage*>(pageCopy.mpObject);
        page->mSessionID = copy->mSessionID;
        Ptr<HandleObjectInfo> record = EventStorage::RegisterPage(request->mpDestLocation, pageName, page);
        if (record) added->mhPage.SetObjectInfo(record.get());
        else ok = false;
    }
    ResourceSaveRequest save;
    save.mName = Symbol(request->mDestName);
    save.mpLocation = request->mpDestLocation;
    save.mbCompress = true;
    const bool saved = StoreSaveToLocation(copy, StoreClass(), nullptr, &save) == eMetaOp_Succeed;
    return ok && saved ? eMetaOp_Succeed : eMetaOp_Fail;
}

int StoreDeleteResource(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* request = static_cast<ResourceDeleteRequest*>(arg);
    if (!request || !request->mpLocation) return eMetaOp_Fail;
    EventLogSuppressor quiet;
    // The page list is in the store: one not in memory is read to find its pages.
    auto* storage = static_cast<EventStorage*>(SourceObject(request->mpInfo, StoreClass()));
    if (storage) storage->CancelPendingSave();
    if (!request->mpLocation->DeleteResource(request->mName)) return eMetaOp_Fail;
    if (!storage) return eMetaOp_Succeed;
    bool ok = true;
    for (EventStorage::PageEntry& entry : storage->mPages)
        if (!EventStorage::DeletePage(entry.mhPage)) ok = false;
    storage->mPages.ClearElements();
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int StoreSetObjectName(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* storage = static_cast<EventStorage*>(obj);
    auto* name = static_cast<String*>(arg);
    if (!storage || !name) return eMetaOp_Fail;
    storage->mName = *name;
    return eMetaOp_Succeed;
}

int StoreAttach(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* storage = static_cast<EventStorage*>(obj);
    auto* record = static_cast<HandleObjectInfo*>(arg);
    if (!storage || !record) return eMetaOp_Fail;
    storage->AttachToRecord(record);
    return eMetaOp_Succeed;
}

int StorePreloadDependants(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* storage = static_cast<EventStorage*>(obj);
    if (!storage) return eMetaOp_Fail;
    const float deadline = arg ? *static_cast<const float*>(arg) : 0.0f;
    for (EventStorage::PageEntry& entry : storage->mPages)
        if (HandleObjectInfo* record = entry.mhPage.GetHandleObjectInfo()) record->Preload(deadline);
    return eMetaOp_Succeed;
}

// ---- EventStoragePage ----

int PageSerialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* page = static_cast<EventStoragePage*>(obj);
    auto* stream = static_cast<MetaStreamInterface*>(arg);
    if (!page || !stream) return eMetaOp_Fail;
    return page->Serialize(*stream);
}

int PageSaveToLocation(void* obj, MetaClassDescription* desc, MetaMemberDescription*, void* arg) {
    auto* page = static_cast<EventStoragePage*>(obj);
    auto* request = static_cast<ResourceSaveRequest*>(arg);
    if (!page || !request) return eMetaOp_Fail;
    ResourceSaveRequest compressed = *request;
    compressed.mbCompress = true;
    // Many pages, one store save: that save flushes the folder for all of them.
    compressed.mbFolderSyncLater = true;
    // A page written again after a failed write may have lost its file meanwhile.
    if (request->mpLocation && !request->mpLocation->HasResource(request->mName))
        PrepareTarget(request->mpLocation, request->mName.DisplayText());
    if (request->mpLocation) page->mWriteTarget = request->mpLocation->GetResourceName(request->mName);
    if (!SaveObjectAsync(obj, desc, compressed, &page->mPendingSave, &OnPageSaved)) return eMetaOp_Fail;
    page->OnWriteQueued();
    return eMetaOp_Succeed;
}

int PageCopyResource(void*, MetaClassDescription* desc, MetaMemberDescription*, void* arg) {
    auto* request = static_cast<ResourceCopyRequest*>(arg);
    if (!request) return eMetaOp_Fail;
    auto* source = static_cast<EventStoragePage*>(SourceObject(request->mpSourceInfo, PageClass()));
    if (!source || !PrepareTarget(request->mpDestLocation, request->mDestName)) return eMetaOp_Fail;
    auto* copy = static_cast<EventStoragePage*>(PageClass()->NewObject());
    if (!copy) return eMetaOp_Fail;
    *copy = *source;
    request->mpObject = copy;
    ResourceSaveRequest save;
    save.mName = Symbol(request->mDestName);
    save.mpLocation = request->mpDestLocation;
    save.mbCompress = true;
    if (!SaveObjectAsync(copy, desc, save, &copy->mPendingSave, &OnPageSaved)) return eMetaOp_Fail;
    copy->OnWriteQueued();
    return eMetaOp_Succeed;
}

int PageDeleteResource(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    auto* request = static_cast<ResourceDeleteRequest*>(arg);
    if (request && request->mpInfo && request->mpInfo->GetObjectDescription() == PageClass())
        if (auto* page = static_cast<EventStoragePage*>(request->mpInfo->GetObject())) page->CancelPendingSave();
    return DeleteResourceDefault(obj, desc, member, arg);
}

} // namespace

void EventStorage::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, EventStorage, mVersion, 0);
    GE_META_MEMBER(d, EventStorage, mSessionID, 0);
    GE_META_MEMBER(d, EventStorage, mPages, 0);
    GE_META_MEMBER(d, EventStorage, mName, 0);
    GE_META_MEMBER(d, EventStorage, mLastEventID, 0);
    GE_META_MEMBER(d, EventStorage, mEventStoragePageSize, 0);
    d.InstallOperation(MetaOperation_SaveToLocation, &StoreSaveToLocation);
    d.InstallOperation(MetaOperation_CopyResource, &StoreCopyResource);
    d.InstallOperation(MetaOperation_DeleteResource, &StoreDeleteResource);
    d.InstallOperation(MetaOperation_Serialize, &StoreSerialize);
    d.InstallOperation(MetaOperation_SetObjectName, &StoreSetObjectName);
    d.InstallOperation(MetaOperation_AttachToHandle, &StoreAttach);
    d.InstallOperation(MetaOperation_PreloadDependantResources, &StorePreloadDependants);
}

void EventStoragePage::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, EventStoragePage, mVersion, 0);
    GE_META_MEMBER(d, EventStoragePage, mSessionID, 0);
    d.InstallOperation(MetaOperation_SaveToLocation, &PageSaveToLocation);
    d.InstallOperation(MetaOperation_CopyResource, &PageCopyResource);
    d.InstallOperation(MetaOperation_DeleteResource, &PageDeleteResource);
    d.InstallOperation(MetaOperation_Serialize, &PageSerialize);
}

void RegisterEventStoreMetaClasses() {
    ::GetMetaClassDescription<EventLoggerEvent>();
    ::GetMetaClassDescription<EventStoragePage>();
    ::GetMetaClassDescription<Handle<EventStoragePage>>();
    ::GetMetaClassDescription<EventStorage::PageEntry>();
    ::GetMetaClassDescription<DCArray<EventStorage::PageEntry>>();
    ::GetMetaClassDescription<EventStorage>();
}
