#pragma once
// EventStorage ("estore"): a persistent, paged store of events. New events go to an open
// page in memory; a full page is written out beside the store as the page resource
// "<name>_Page<N>.epage" (N the store's mLastEventID then) and a new page starts. The
// store file holds the written pages' entries, the id bookkeeping and the open page.
// Stored ids are 1, 2, 3, ... and never reused; a parent's id is reserved when its first
// stored child arrives, so children name their parents although parents arrive later.
//
// Stored form: the reflected members (i32 mVersion, u64 mSessionID, block mPages (u32
// count, per entry block { page name Symbol } and u32 mMaxEventID), block mName, u32
// mLastEventID, i32 mEventStoragePageSize), then '1' and the open page's body
// (EventStoragePage.h), or '0'.
//
// Events arrive on any thread under the storage's lock (the event-log registry's lock is
// held by the caller too); pages are written only on the main thread. Everything else
// (iteration, deletion, copy, serialisation, saves) runs on the main thread, and takes the
// storage's lock where it meets what an arriving event changes (the open page and the id
// bookkeeping), so it is safe while other threads add events. The written pages (mPages)
// change only on the main thread.
#include <cstdint>
#include <map>

#include "core/CriticalSection.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/DCArray.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "online/EventStoragePage.h"

struct EventFilter;

class EventStorage {
public:
    struct PageEntry {
        Handle<EventStoragePage> mhPage; // empty when the page could not be written
        uint32_t mMaxEventID = 0;        // mLastEventID when the page was written

        GE_META_CLASS("EventStorage::PageEntry", 0);
    };

    // No pages, no open page, page size 0, mSessionID := the process's session id.
    EventStorage();
    // Copies the reflected members, the id map, the own record and a copy of the open page.
    EventStorage(const EventStorage& other);
    EventStorage& operator=(const EventStorage&) = delete;
    // Waits for the pending save, then destroys the open page (waiting for its save).
    ~EventStorage();

    // Stores one delivered frame (key filter applied) in the open page, made when missing;
    // a full page is flushed when called on the main thread.
    void AddEvent(const EventFilter& keyFilter, const EventLoggerEvent& frame);
    // Forgets the reservation made for frame's frame-time id (after AddEvent, kept or not).
    void ForgetEvent(const EventLoggerEvent& frame);
    // Writes the open page out beside the store and saves the store (main thread); a store
    // without a location trims its open page instead. See docs/event-stores.md.
    void FlushPage();
    // Removes every stored event with first <= id < end; ids are never reused.
    void DeleteEvents(uint32_t first, uint32_t end);
    // Null when there is none; valid until the next event or flush. While other threads may
    // add events, read the open page under GetLock().
    EventStoragePage* GetOpenPage() const { return mpOpenPage; }
    // Held while an event is added; re-entrant.
    CriticalSection& GetLock() const { return mLock; }
    // Deletes every written page's resource and empties mPages.
    void ClearPages();
    // Makes an empty open page (heap page size as AddEvent) when there is none.
    void MakeOpenPage();
    // Remembers the store's own resource record (one reference); an unnamed store takes
    // the record's file name.
    void AttachToRecord(HandleObjectInfo* record);

    // The cache's record of name in location, holding page: a record already there takes
    // it when it can let go of what it holds. Null (page not taken) without a cache or
    // when that record's object is busy.
    static Ptr<HandleObjectInfo> RegisterPage(const Ptr<ResourceConcreteLocation>& location, const String& name,
                                              EventStoragePage* page);
    // Deletes a written page (file and record) through the cache and empties the handle;
    // true when it went or was never written.
    static bool DeletePage(Handle<EventStoragePage>& page);

    // The heap page size of new pages: 8192 for 0 or less, else mEventStoragePageSize
    // clamped to EventStoragePage's bounds.
    size_t GetHeapPageSize() const;
    // The stored id reserved for frame-time id, 0 when none.
    uint32_t FindReservedId(uint32_t frameId) const;
    size_t GetReservedCount() const { return mIdMap.size(); }
    HandleObjectInfo* GetOwnRecord() const { return mpOwnRecord.get(); }
    // The page file name for maxEventID: mName without extension + "_Page<N>.epage".
    String PageNameFor(uint32_t maxEventID) const { return PageName(mName, maxEventID); }
    static String PageName(const String& storeName, uint32_t maxEventID);

    // Waits for the pending asynchronous save of the store (none: at once).
    void WaitForPendingSave();
    void CancelPendingSave();

    // Written-out pages stay in memory until a write of them completes: those whose writes
    // failed wait for another try. Together they hold at most mUnwrittenCap bytes
    // (GetMemoryBytes) after a save; past it the oldest that failed go, their entries kept
    // with empty handles (as for a page whose file could not be made).
    static constexpr size_t kDefaultUnwrittenCap = size_t(8) << 20;
    size_t mUnwrittenCap = kDefaultUnwrittenCap;
    // Bytes held by written-out pages in memory that no completed write holds.
    size_t GetUnwrittenBytes() const;
    // Drops the oldest pages whose writes failed until the unwritten pages fit
    // mUnwrittenCap (main thread; the store's save calls it before writing pages again).
    void DropUnwrittenOverCap();
    // Events lost because their page could not be written. Reported on "EventStorage"
    // naming the store and the count: at the first loss, then each time the count has
    // doubled since the last report, so a disk that stays full costs a few lines.
    uint64_t GetLostEventCount() const { return mLostEvents; }

    // Reflected.
    int32_t mVersion = 0;
    uint64_t mSessionID = 0;
    DCArray<PageEntry> mPages;
    String mName;
    uint32_t mLastEventID = 0;
    int32_t mEventStoragePageSize = 0;

    AsyncStreamHandle mPendingSave = 0;

    GE_META_CLASS("EventStorage", 0);
    static constexpr const char* kMetaExtension = "estore";

private:
    friend class EventStoragePage;

    // The stored id reserved for frameId, reserving mLastEventID + 1 when none.
    uint32_t ReserveId(uint32_t frameId);
    // The reserved id of frameId, else the next id (not entered in the map).
    uint32_t TakeId(uint32_t frameId);
    void DestroyOpenPage();
    void NoteLostEvents(uint64_t count, uint32_t pages, const char* why);

    std::map<uint32_t, uint32_t> mIdMap;
    mutable CriticalSection mLock{4000};
    Ptr<HandleObjectInfo> mpOwnRecord;
    EventStoragePage* mpOpenPage = nullptr; // owned; made with the page class's New
    uint64_t mLostEvents = 0;
    uint64_t mLostReported = 0; // mLostEvents at the last report
};

// Describes EventStorage, EventStoragePage, their entry and handle types and the stored
// event, so both resource types resolve by extension. Start-up, before stored files load.
void RegisterEventStoreMetaClasses();
