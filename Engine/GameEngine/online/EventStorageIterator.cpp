#include "online/EventStorageIterator.h"

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/EventLog.h"
#include "resource/HandleObjectInfo.h"
#include "online/EventStorage.h"

EventStorageIterator::EventStorageIterator(const EventStorageIterator& other)
    : mpStorage(other.mpStorage), mPageIndex(other.mPageIndex), mpEvent(other.mpEvent) {
    Lock(other.mpLocked);
}

EventStorageIterator& EventStorageIterator::operator=(const EventStorageIterator& other) {
    Lock(other.mpLocked);
    mpStorage = other.mpStorage;
    mPageIndex = other.mPageIndex;
    mpEvent = other.mpEvent;
    return *this;
}

EventStorageIterator::~EventStorageIterator() { Lock(nullptr); }

void EventStorageIterator::Lock(HandleObjectInfo* record) {
    if (record == mpLocked) return;
    if (record) {
        record->ModifyRefCount(1);
        record->ModifyLockCount(1);
    }
    if (mpLocked) {
        mpLocked->ModifyLockCount(-1);
        mpLocked->ModifyRefCount(-1);
    }
    mpLocked = record;
}

void EventStorageIterator::Reset() {
    Lock(nullptr);
    mpStorage = nullptr;
    mPageIndex = -1;
    mpEvent = nullptr;
}

EventStoragePage* EventStorageIterator::Enter(int32_t index) {
    if (index == mpStorage->mPages.GetSize()) {
        Lock(nullptr);
        CriticalSectionLock lock(mpStorage->GetLock());
        return mpStorage->GetOpenPage();
    }
    // Loading a page records nothing into a store.
    EventLogSuppressor quiet;
    Handle<EventStoragePage>& handle = mpStorage->mPages[index].mhPage;
    EventStoragePage* page = handle.GetObject();
    if (page && page->mSessionID != mpStorage->mSessionID) {
        // Another store's page under this store's name: its events are not this store's.
        // Refused once: the entry lets go of it.
        if (ConsoleBase* console = GetEngineConsole()) {
            const String text = "Event store " + mpStorage->mName + ": refused page " +
                                handle.GetObjectName().DisplayText() + ", it belongs to another store\n";
            console->WriteMessage(0, "EventStorage", text.c_str());
        }
        handle.Clear();
        page = nullptr;
    }
    Lock(page ? handle.GetHandleObjectInfo() : nullptr);
    return page;
}

// The open page's links change as events arrive on other threads: read under the lock.
EventLoggerEvent* EventStorageIterator::Step(EventLoggerEvent* event, bool forward) const {
    if (!event) return nullptr;
    CriticalSectionLock lock(mpStorage->GetLock());
    return forward ? event->mpNext : event->mpPrev;
}

EventLoggerEvent* EventStorageIterator::Edge(EventStoragePage* page, bool first) const {
    CriticalSectionLock lock(mpStorage->GetLock());
    return first ? page->GetFirstEvent() : page->GetLastEvent();
}

EventStorageIterator EventStorageIterator::Begin(EventStorage& storage) {
    EventStorageIterator it;
    it.mpStorage = &storage;
    it.mPageIndex = -1;
    ++it;
    return it;
}

EventStorageIterator& EventStorageIterator::operator++() {
    if (!mpStorage) return *this;
    if (EventLoggerEvent* next = Step(mpEvent, true)) {
        mpEvent = next;
        return *this;
    }
    for (int32_t index = mPageIndex + 1; index <= mpStorage->mPages.GetSize(); ++index) {
        if (index < mpStorage->mPages.GetSize() && mpStorage->mPages[index].mhPage.IsEmpty()) continue;
        // A page that does not load (the cache reports it) or is refused is passed over.
        EventStoragePage* page = Enter(index);
        if (!page) continue;
        if (EventLoggerEvent* first = Edge(page, true)) {
            mPageIndex = index;
            mpEvent = first;
            return *this;
        }
    }
    Reset();
    return *this;
}

EventStorageIterator EventStorageIterator::Last(EventStorage& storage) {
    EventStorageIterator it;
    it.mpStorage = &storage;
    it.mPageIndex = storage.mPages.GetSize() + 1;
    --it;
    return it;
}

EventStorageIterator& EventStorageIterator::operator--() {
    if (!mpStorage) return *this;
    if (EventLoggerEvent* prev = Step(mpEvent, false)) {
        mpEvent = prev;
        return *this;
    }
    for (int32_t index = mPageIndex - 1; index >= 0; --index) {
        if (index < mpStorage->mPages.GetSize() && mpStorage->mPages[index].mhPage.IsEmpty()) continue;
        EventStoragePage* page = Enter(index);
        if (!page) continue;
        if (EventLoggerEvent* last = Edge(page, false)) {
            mPageIndex = index;
            mpEvent = last;
            return *this;
        }
    }
    Reset();
    return *this;
}

bool EventStorageIterator::operator==(const EventStorageIterator& other) const {
    return mpStorage == other.mpStorage && mPageIndex == other.mPageIndex && mpEvent == other.mpEvent;
}
