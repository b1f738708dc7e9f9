#pragma once
// Each thread that reads container streams keeps its recently decoded chunks in its
// own cache: 10 entries of 65,536 bytes cut from one block, reused least recently used
// first. A thread's cache is made the first time it reads a part of a chunk (so any
// thread may read containers, not only the main thread and the decode lanes; the decode
// lanes of the stream manager make theirs as they start) and is destroyed when the
// thread ends.
//
// Locks: a container's state lock may be held while a cache's lock is taken, never the
// other way round. An entry a reader has taken is off its cache's list until handed
// back, so nobody else reuses or moves it meanwhile.
#include <cstdint>
#include <mutex>

class DataStreamContainerImpl;
class ContainerChunkCache;

struct ContainerCacheEntry {
    ContainerCacheEntry* mpPrev = nullptr;
    ContainerCacheEntry* mpNext = nullptr;
    uint8_t* mpData = nullptr;                // kEntrySize bytes of the cache's block
    ContainerChunkCache* mpCache = nullptr;
    DataStreamContainerImpl* mpImpl = nullptr; // a reference, or null when empty
    int32_t mChunkIndex = -1;
    bool mbInList = false;                     // guarded by the cache's lock
};

class ContainerChunkCache {
public:
    static constexpr int kEntryCount = 10;
    static constexpr uint32_t kEntrySize = 65536;

    // The calling thread's cache, made on first use (null only when the heap is out of
    // memory). CreateForThread makes it ahead of use; DestroyForThread drops it early.
    static ContainerChunkCache* GetForThread();
    static bool CreateForThread();
    static void DestroyForThread();
    // Caches alive in the process (for tests).
    static int GetLiveCount();

    // Takes the least recently used entry off the list and points it at (impl, chunk),
    // unpublishing whatever chunk it held. Null when every entry is taken.
    ContainerCacheEntry* TakeEntry(DataStreamContainerImpl* impl, int32_t chunk);
    // After a read: a filled entry is published as its state's holder of the chunk
    // (unless another entry holds it already) and goes to the most recently used end;
    // otherwise it is emptied and goes to the front.
    static void GiveBack(ContainerCacheEntry* entry, bool filled);
    // The entry was just used: move it to the most recently used end. The caller holds
    // the entry's state lock; an entry off its list stays off.
    static void Touch(ContainerCacheEntry* entry);
    // The last stream on the entry's state died: the caller holds the state lock and has
    // cleared the state's slot. An entry on its list is emptied and moved to the front;
    // true then, and the caller releases the state reference the entry held.
    static bool Evict(ContainerCacheEntry* entry);

    ~ContainerChunkCache();

private:
    ContainerChunkCache() = default;
    bool Init();
    void PushBackLocked(ContainerCacheEntry* entry);
    void PushFrontLocked(ContainerCacheEntry* entry);
    void UnlinkLocked(ContainerCacheEntry* entry);

    std::mutex mLock;
    ContainerCacheEntry* mpFirst = nullptr; // least recently used
    ContainerCacheEntry* mpLast = nullptr;
    int mCount = 0;
    uint8_t* mpBlock = nullptr;
    ContainerCacheEntry mEntries[kEntryCount];
};
