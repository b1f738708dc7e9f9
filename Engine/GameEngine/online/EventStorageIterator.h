#pragma once
// Walks the events of a storage in order: the written pages in mPages order (each loaded
// through its handle as the walk reaches it), then the open page. The iterator holds one
// lock on the current written page's record, so the cache keeps that page while it is
// read. Main thread only; events may arrive on other threads meanwhile (the open page's
// links are read under the storage's lock), but deleting while a walk is under way is not
// supported.
#include <cstdint>

struct EventLoggerEvent;
class EventStorage;
class EventStoragePage;
class HandleObjectInfo;

class EventStorageIterator {
public:
    // The end iterator (no storage).
    EventStorageIterator() = default;
    EventStorageIterator(const EventStorageIterator& other);
    EventStorageIterator& operator=(const EventStorageIterator& other);
    ~EventStorageIterator();

    // The first event of the first page holding one; the end when there is none.
    static EventStorageIterator Begin(EventStorage& storage);
    static EventStorageIterator End() { return EventStorageIterator(); }

    // The next event; past the last it becomes the end. A written page that does not load
    // (damaged, missing) or that belongs to another store (its mSessionID is not the
    // store's; reported, and the entry lets go of it) is passed over.
    EventStorageIterator& operator++();
    // The previous event; before the first it becomes the end.
    EventStorageIterator& operator--();
    // The last event of storage (the end when it has none).
    static EventStorageIterator Last(EventStorage& storage);
    // Same storage, page and event.
    bool operator==(const EventStorageIterator& other) const;
    EventLoggerEvent* operator*() const { return mpEvent; }
    EventLoggerEvent* Get() const { return mpEvent; }
    bool AtEnd() const { return mpEvent == nullptr; }

private:
    // The page at index (mPages' size: the open page), loaded and locked; null when it
    // does not load or is refused.
    EventStoragePage* Enter(int32_t index);
    // event's neighbour, and page's first or last event, read under the storage's lock.
    EventLoggerEvent* Step(EventLoggerEvent* event, bool forward) const;
    EventLoggerEvent* Edge(EventStoragePage* page, bool first) const;
    void Reset();
    void Lock(HandleObjectInfo* record);

    EventStorage* mpStorage = nullptr;
    int32_t mPageIndex = -1;
    EventLoggerEvent* mpEvent = nullptr;
    HandleObjectInfo* mpLocked = nullptr;
};
