#pragma once
// EventStoragePage ("epage"): one page of stored events. Every event record, group, value
// and index link is a bump allocation from the page's own linear heap, freed only with the
// page or a trimmed heap page. Events are kept in insertion order and indexed by stored id.
// A page is first a storage's open page, then (written out) a resource of its own.
//
// Stored form (after the reflected mVersion i32 and mSessionID u64): u32 event count, then
// per event u32 mEventID, i32 mMaxSeverity and a block { u32 group count g, u32 0, g group
// headers (key Symbol, u32 value count v, v kind bytes), then every group's values in order:
// 8 value bytes by kind (none for an unknown kind) and the severity as one signed byte }.
// Counts read are bounded by the bytes left. Not thread-safe: the storage locks around it.
#include <cstdint>
#include <vector>

#include "core/EventFrame.h"
#include "core/LinearHeap.h"
#include "core/String.h"
#include "meta/MetaClass.h"
#include "stream/AsyncStreamParams.h"

class EventStorage;
class HandleObjectInfo;
class MetaStreamInterface;
struct EventFilter;

class EventStoragePage {
public:
    static constexpr size_t kDefaultHeapPageSize = 8192;
    // The heap page sizes a store may ask for; a stored size outside them is clamped (a
    // damaged store must not make every page cost gigabytes).
    static constexpr size_t kMinHeapPageSize = 1024;
    static constexpr size_t kMaxHeapPageSize = size_t(1) << 20;
    static constexpr uint32_t kIndexBuckets = 10007;
    // IsFull: this many heap pages with fewer than kFullBytesLeft bytes left in the last.
    static constexpr int32_t kFullHeapPages = 4;
    static constexpr size_t kFullBytesLeft = 2048;

    // Empty, with heap pages of heapPageSize bytes (8192 for 0); mSessionID := SessionID.
    explicit EventStoragePage(size_t heapPageSize = kDefaultHeapPageSize);
    // Waits for the pending save first.
    ~EventStoragePage();
    EventStoragePage(const EventStoragePage&) = delete;
    // Copies mVersion, mSessionID and every event with its groups and values into this
    // page's own heap and index (the old events go).
    EventStoragePage& operator=(const EventStoragePage& other);

    // Stores frame as the next event when one of its keys passes keyFilter, taking and
    // reserving ids in storage (a parent's id is reserved in the storage's id map). The
    // stored event keeps the passing groups in the frame's order and, for a frame with a
    // parent and when the key passes, "EventParentID" (int64 parent id, severity 0).
    // False when nothing was stored.
    bool AddEvent(EventStorage& storage, const EventFilter& keyFilter, const EventLoggerEvent& frame);
    // Drops the oldest heap page's events while the heap has more than 3 heap pages and
    // fewer than 2048 bytes left; with dropAll, every event goes.
    void Trim(bool dropAll);
    bool IsFull() const;

    // The event with id; null when none.
    EventLoggerEvent* FindEvent(uint32_t id) const;
    // Removes every event with first <= id < end; how many went (their memory stays in the
    // heap until the page goes).
    uint32_t RemoveEvents(uint32_t first, uint32_t end);
    uint32_t GetEventCount() const { return mEventCount; }
    EventLoggerEvent* GetFirstEvent() const { return mpFirstEvent; }
    EventLoggerEvent* GetLastEvent() const { return mpLastEvent; }
    const LinearHeap& GetHeap() const { return mHeap; }

    // The whole page: reflected members, the event count, then the events ("Events").
    int Serialize(MetaStreamInterface& stream);
    // Reading a binary stream: whether the section holds nothing more. A page or a store
    // ends its section, so bytes left behind are data a damaged count or flag dropped.
    static bool ReadToTheEnd(const MetaStreamInterface& stream);

    // Whether the page holds changes that no completed or queued write covers: a store's
    // save writes only such pages, so a flush costs the same however many pages exist.
    bool NeedsWrite() const { return mQueuedChange != mChange; }
    // Whether the last completed write holds the page as it is now.
    bool IsWritten() const { return mWrittenChange == mChange; }
    // A write of the page as it is now was queued; it ended (written or not).
    void OnWriteQueued() { mQueuedChange = mChange; }
    // A failed write is reported once, naming mStoreName and the file it was going to.
    void OnWriteEnded(bool written);
    // Writes that failed in a row since the last one that completed.
    uint32_t GetFailedWrites() const { return mFailedWrites; }
    // Whether a store's save writes the page now: it needs a write and is not backing off.
    // After n failed writes in a row the next 2^(n-1) - 1 saves (at most kMaxSavesPassed)
    // pass it over, so a full disk costs a few tries per page, not one every flush.
    bool TakeWriteTurn();
    static constexpr uint32_t kMaxSavesPassed = 15;
    // Bytes the page holds in memory: its record, heap and index.
    size_t GetMemoryBytes() const;

    // The store that wrote the page out and the file its last write went to; for reports.
    String mStoreName;
    String mWriteTarget;
    // The record that keeps the page in memory until a write of it has completed; it lets
    // go then. Null when none.
    HandleObjectInfo* mpKeptBy = nullptr;

    // Waits for the pending asynchronous save (none: at once).
    void WaitForPendingSave();
    // Cancels it.
    void CancelPendingSave();

    int32_t mVersion = 0;
    uint64_t mSessionID = 0;
    AsyncStreamHandle mPendingSave = 0;

    GE_META_CLASS("EventStoragePage", 0);
    static constexpr const char* kMetaExtension = "epage";

private:
    struct IndexLink {
        EventLoggerEvent* mpEvent;
        IndexLink* mpNext;
    };

    EventLoggerEvent* NewRecord();
    void Append(EventLoggerEvent* event);
    void Unlink(EventLoggerEvent* event);
    // Copies a group (all its values) to the end of event's group list.
    bool CopyGroup(EventLoggerEvent& event, const EventItemGroup& group);
    void Clear();
    bool SerializeEvent(MetaStreamInterface& stream, EventLoggerEvent& event);

    LinearHeap mHeap;
    uint32_t mEventCount = 0;
    EventLoggerEvent* mpFirstEvent = nullptr;
    EventLoggerEvent* mpLastEvent = nullptr;
    std::vector<IndexLink*> mIndex;
    // Counts changes; the change the last queued and the last completed write hold.
    uint32_t mChange = 1;
    uint32_t mQueuedChange = 0;
    uint32_t mWrittenChange = 0;
    uint32_t mFailedWrites = 0;
    uint32_t mSavesToPass = 0;
    bool mbWriteFailureReported = false;
};
