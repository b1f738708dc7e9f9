#include "online/EventStorageIterator.h"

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
        return mpStorage->GetOpenPage();
    }
    // Loading a page records nothing into a store.
    EventLogSuppressor quiet;
    Handle<EventStoragePage>& handle = mpStorage->mPages[index].mhPage;
    EventStoragePage* page = handle.GetObject();
    Lock(page ? handle.GetHandleObjectInfo() : nullptr);
    return page;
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
    if (mpEvent && mpEvent->mpNext) {
        mpEvent = mpEvent->mpNext;
        return *this;
    }
    for (int32_t index = mPageIndex + 1; index <= mpStorage->mPages.GetSize(); ++index) {
        if (index < mpStorage->mPages.GetSize() && mpStorage->mPages[index].mhPage.IsEmpty()) continue;
        EventStoragePage* page = Enter(index);
        if (!page) break;
        if (page->GetFirstEvent()) {
            mPageIndex = index;
            mpEvent = page->GetFirstEvent();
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
    if (mpEvent && mpEvent->mpPrev) {
        mpEvent = mpEvent->mpPrev;
        return *this;
    }
    for (int32_t index = mPageIndex - 1; index >= 0; --index) {
        if (index < mpStorage->mPages.GetSize() && mpStorage->mPages[index].mhPage.IsEmpty()) continue;
        EventStoragePage* page = Enter(index);
        if (!page) break;
        if (page->GetLastEvent()) {
            mPageIndex = index;
            mpEvent = page->GetLastEvent();
            return *this;
        }
    }
    Reset();
    return *this;
}

bool EventStorageIterator::operator==(const EventStorageIterator& other) const {
    return mpStorage == other.mpStorage && mPageIndex == other.mPageIndex && mpEvent == other.mpEvent;
}
