#include "online/EventStorage.h"

#include <algorithm>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/EventLog.h"
#include "core/MainThread.h"
#include "core/SessionID.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceMetaOperations.h"
#include "stream/AsyncStreamManager.h"
#include "online/EventFilter.h"
#include "online/EventLoggerEventMeta.h"

namespace {

MetaClassDescription* PageClass() { return ::GetMetaClassDescription<EventStoragePage>(); }

EventStoragePage* NewPage(size_t heapPageSize) {
    void* block = EngineHeap::Alloc(sizeof(EventStoragePage), alignof(EventStoragePage));
    return block ? new (block) EventStoragePage(heapPageSize) : nullptr;
}

} // namespace

EventStorage::EventStorage() : mSessionID(SessionID::Get()) {}

EventStorage::EventStorage(const EventStorage& other)
    : mVersion(other.mVersion), mSessionID(other.mSessionID), mPages(other.mPages), mName(other.mName),
      mEventStoragePageSize(other.mEventStoragePageSize), mPendingSave(other.mPendingSave), mpOwnRecord(other.mpOwnRecord) {
    CriticalSectionLock lock(other.mLock);
    mLastEventID = other.mLastEventID;
    mIdMap = other.mIdMap;
    // The open page is the copy's own, so neither object can free the other's.
    if (other.mpOpenPage) {
        mpOpenPage = NewPage(other.GetHeapPageSize());
        if (mpOpenPage) *mpOpenPage = *other.mpOpenPage;
    }
}

EventStorage::~EventStorage() {
    WaitForPendingSave();
    DestroyOpenPage();
}

void EventStorage::DestroyOpenPage() {
    if (!mpOpenPage) return;
    PageClass()->DeleteObject(mpOpenPage);
    mpOpenPage = nullptr;
}

size_t EventStorage::GetHeapPageSize() const {
    if (mEventStoragePageSize <= 0) return EventStoragePage::kDefaultHeapPageSize;
    return std::clamp(size_t(mEventStoragePageSize), EventStoragePage::kMinHeapPageSize,
                      EventStoragePage::kMaxHeapPageSize);
}

uint32_t EventStorage::ReserveId(uint32_t frameId) {
    auto [it, added] = mIdMap.try_emplace(frameId, 0);
    if (added) it->second = ++mLastEventID;
    return it->second;
}

uint32_t EventStorage::TakeId(uint32_t frameId) {
    auto it = mIdMap.find(frameId);
    return it != mIdMap.end() ? it->second : ++mLastEventID;
}

uint32_t EventStorage::FindReservedId(uint32_t frameId) const {
    CriticalSectionLock lock(mLock);
    auto it = mIdMap.find(frameId);
    return it != mIdMap.end() ? it->second : 0;
}

void EventStorage::AddEvent(const EventFilter& keyFilter, const EventLoggerEvent& frame) {
    CriticalSectionLock lock(mLock);
    MakeOpenPage();
    if (!mpOpenPage) return;
    mpOpenPage->AddEvent(*this, keyFilter, frame);
    // Writing files belongs to the main thread: a full page on another thread waits.
    if (mpOpenPage->IsFull() && IsMainThread()) FlushPage();
}

void EventStorage::ForgetEvent(const EventLoggerEvent& frame) {
    CriticalSectionLock lock(mLock);
    mIdMap.erase(frame.mEventID);
}

String EventStorage::PageName(const String& storeName, uint32_t maxEventID) {
    String base = storeName;
    const size_t dot = base.rfind('.');
    if (dot != String::npos) base.resize(dot);
    return base + "_Page" + std::to_string(maxEventID).c_str() + ".epage";
}

Ptr<HandleObjectInfo> EventStorage::RegisterPage(const Ptr<ResourceConcreteLocation>& location, const String& name,
                                                 EventStoragePage* page) {
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!cache || !location || !page) return nullptr;
    const ResourceAddress address = location->GetAddress().MakeChildAddress(Symbol(name));
    Ptr<HandleObjectInfo> record = cache->FindHandleObjectInfo(address);
    if (record && record != cache->GetEmptyRecord()) {
        record->SetKeepLoaded(false);
        record->Unload();
        if (record->GetObject()) return nullptr;
        record->SetObject(page);
        return record;
    }
    record = cache->CreateHandleObjectInfo(address, page, PageClass());
    return record == cache->GetEmptyRecord() ? nullptr : record;
}

bool EventStorage::DeletePage(Handle<EventStoragePage>& page) {
    if (page.IsEmpty()) return true;
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!cache) {
        page.Clear();
        return false;
    }
    return cache->DeleteResource(page);
}

void EventStorage::MakeOpenPage() {
    if (!mpOpenPage) mpOpenPage = NewPage(GetHeapPageSize());
}

void EventStorage::AttachToRecord(HandleObjectInfo* record) {
    mpOwnRecord = record;
    if (!mName.empty() || !record) return;
    if (Ptr<ResourceConcreteLocation> location = record->GetLocation()) mName = location->GetResourceName(record->GetObjectName());
}

void EventStorage::FlushPage() {
    CriticalSectionLock lock(mLock);
    if (!mpOpenPage) return;
    Ptr<ResourceConcreteLocation> location = mpOwnRecord ? mpOwnRecord->GetLocation() : nullptr;
    if (!location) {
        // Nowhere to write: memory stays bounded by losing the oldest events.
        mpOpenPage->Trim(false);
        return;
    }
    // Saving loads and unloads records; none of that is recorded into a store.
    EventLogSuppressor quiet;
    PageEntry* entry = mPages.PushBack(PageEntry());
    const uint32_t maxEventID = mLastEventID;
    if (entry) entry->mMaxEventID = maxEventID;
    const String file = PageName(mName, maxEventID);
    EventStoragePage* page = mpOpenPage;
    mpOpenPage = nullptr;
    // A written page carries its store's identity, so another store's page put under this
    // store's name is told apart when read.
    page->mSessionID = mSessionID;
    page->mStoreName = mName;
    bool placed = false;
    const bool existed = location->HasResource(Symbol(file));
    if (entry && (existed || location->CreateResource(file, 2))) {
        ResourceSaveRequest request;
        request.mName = Symbol(file);
        request.mpLocation = location;
        if (PerformResourceOperation(page, PageClass(), MetaOperation_SaveToLocation, &request) == eMetaOp_Succeed) {
            if (Ptr<HandleObjectInfo> record = RegisterPage(location, file, page)) {
                entry->mhPage.SetObjectInfo(record.get());
                // Kept in memory until a write of it has completed.
                record->SetKeepLoaded(true);
                page->mpKeptBy = record.get();
                placed = true;
            }
        }
        if (!placed && !existed) location->DeleteResource(Symbol(file));
    }
    if (!placed) {
        NoteLostEvents(page->GetEventCount(), 1, "its page file could not be made");
        page->WaitForPendingSave();
        PageClass()->DeleteObject(page);
    }
    mpOwnRecord->Save();
}

namespace {

// The page of entry when it is in memory and no write of it as it is has completed.
EventStoragePage* UnwrittenPage(const EventStorage::PageEntry& entry) {
    HandleObjectInfo* record = entry.mhPage.GetHandleObjectInfo();
    auto* page = record ? static_cast<EventStoragePage*>(record->GetObject()) : nullptr;
    return page && !page->IsWritten() ? page : nullptr;
}

} // namespace

size_t EventStorage::GetUnwrittenBytes() const {
    size_t bytes = 0;
    for (const PageEntry& entry : mPages)
        if (const EventStoragePage* page = UnwrittenPage(entry)) bytes += page->GetMemoryBytes();
    return bytes;
}

void EventStorage::DropUnwrittenOverCap() {
    size_t held = GetUnwrittenBytes();
    if (held <= mUnwrittenCap) return;
    EventLogSuppressor quiet;
    uint64_t lost = 0;
    uint32_t pages = 0;
    for (PageEntry& entry : mPages) {
        if (held <= mUnwrittenCap) break;
        EventStoragePage* page = UnwrittenPage(entry);
        // A page whose first write is still under way may yet be written: it counts, it
        // is not dropped.
        if (!page || page->GetFailedWrites() == 0) continue;
        held -= std::min(held, page->GetMemoryBytes());
        lost += page->GetEventCount();
        ++pages;
        Ptr<HandleObjectInfo> record(entry.mhPage.GetHandleObjectInfo());
        if (!DeletePage(entry.mhPage)) {
            // The file would not go: the memory goes all the same.
            record->SetKeepLoaded(false);
            record->Unload();
            entry.mhPage.Clear();
        }
    }
    NoteLostEvents(lost, pages, "pages that could not be written, over the memory kept for them");
}

void EventStorage::NoteLostEvents(uint64_t count, uint32_t pages, const char* why) {
    if (count == 0) return;
    mLostEvents += count;
    if (mLostReported != 0 && mLostEvents < 2 * mLostReported) return;
    mLostReported = mLostEvents;
    if (ConsoleBase* console = GetEngineConsole()) {
        const String text = "Event store " + mName + ": " + std::to_string(count).c_str() + " events of " +
                            std::to_string(pages).c_str() + " pages dropped (" + why + "); " +
                            std::to_string(mLostEvents).c_str() + " events lost in all\n";
        console->WriteMessage(0, "EventStorage", text.c_str());
    }
}

void EventStorage::DeleteEvents(uint32_t first, uint32_t end) {
    EventLogSuppressor quiet;
    int32_t i = 0;
    while (i < mPages.GetSize() && mPages[i].mMaxEventID < first) ++i;
    EventStoragePage* page = nullptr;
    bool written = false;
    if (i >= mPages.GetSize()) {
        // Events may be arriving: the open page is cut under the lock.
        CriticalSectionLock lock(mLock);
        if (mpOpenPage && mLastEventID >= first) mpOpenPage->RemoveEvents(first, end);
        return;
    } else {
        {
            CriticalSectionLock lock(mLock);
            if (mpOpenPage) mpOpenPage->Trim(true);
        }
        for (int32_t last = mPages.GetSize() - 1; last > i; --last) {
            DeletePage(mPages[last].mhPage);
            mPages.RemoveElement(last);
        }
        page = mPages[i].mhPage.GetObject();
        written = true;
    }
    if (!page) return;
    page->RemoveEvents(first, end);
    if (!written) return;
    if (page->GetEventCount() == 0) {
        DeletePage(mPages[i].mhPage);
        mPages.RemoveElement(i);
    } else {
        // The cut page is written again at once: the cache may unload it before the store
        // is next saved.
        mPages[i].mhPage.Save();
    }
}

void EventStorage::ClearPages() {
    EventLogSuppressor quiet;
    for (PageEntry& entry : mPages) DeletePage(entry.mhPage);
    mPages.ClearElements();
}

void EventStorage::WaitForPendingSave() {
    if (!mPendingSave) return;
    if (AsyncStreamManager* manager = AsyncStreamManager::GetInstance()) manager->WaitForRequest(mPendingSave);
    mPendingSave = 0;
}

void EventStorage::CancelPendingSave() {
    if (!mPendingSave) return;
    if (AsyncStreamManager* manager = AsyncStreamManager::GetInstance()) manager->CancelRequest(mPendingSave);
    mPendingSave = 0;
}

void EventStorage::PageEntry::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, PageEntry, mhPage, 0);
    GE_META_MEMBER(d, PageEntry, mMaxEventID, 0);
}
