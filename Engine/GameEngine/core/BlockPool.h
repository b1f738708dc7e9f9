#pragma once
// Fixed-size block pools. A pool keeps its blocks in chunks taken from the engine heap;
// each chunk keeps its own free list. Every pool has its own lock, so any thread may
// allocate and free.
// The lock stays off the common path: a thread takes the whole free lists of the serving
// chunk and of the next few with room into a cache of its own and allocates from them,
// returns those chunks' blocks to them, and keeps a short list of other frees it hands
// back under one lock later. Seen from one thread, blocks come and go in the same order as
// without the cache: a deferred free goes back before that thread's next allocation. A
// chunk a thread's cache holds is not trimmed, and other threads see it full, so a pool
// may hold up to four chunks more per thread that uses it. Pools with grow count 0 and
// threads past their exit take the lock every time.
// A named pool is one object per pooled type, e.g.
//   static BlockPool sPool(false, "WeakPointerSlot", sizeof(WeakPointerSlot), 512, 256, -2);
// A pool that static initialisers of other files may reach belongs in a function-local
// static, which is built on first use from whichever thread comes first.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <vector>

struct BlockPoolThreadCache;

class BlockPool {
public:
    // Word 1 of a free block holds this marker; a taken block has it zeroed.
    static constexpr uint32_t kFreeMarker = 0x12345678;
    static constexpr int kSizeClassCount = 13;

    // blockSize is the pooled type's sizeof; blocks are at least 16 bytes and a
    // multiple of 8, so a free block can hold its link and marker. The first chunk
    // holds initialBlocks (growCount when 0) and is made on the first Alloc; later
    // chunks hold growCount blocks. With growCount 0 a full pool serves the engine heap.
    BlockPool(bool isSizeClass, const char* label, size_t blockSize, uint32_t initialBlocks,
              uint32_t growCount, int memoryTag);
    // Releases every chunk; blocks still taken from the pool become invalid.
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // One block of this pool's block size (size is not used; label only names the
    // request), from the first chunk on the list (newest first) with a free block.
    // Null when the pool must grow and the engine heap has no memory.
    void* Alloc(size_t size = 0, const char* label = nullptr);
    // Returns a block to the chunk whose storage holds it, or to EngineHeap::Free when
    // the heap fallback handed it out. Null is ignored. A block already free (its marker
    // set), a pointer inside a block, and a block this pool never handed out (one of
    // another pool) abort: each would corrupt a free list or free foreign storage. A free
    // into a chunk other than the thread's cached one may be checked when the thread's
    // deferred frees go back (its next allocation, a full list, Trim, a statistic, the
    // pool's destruction or the thread's exit); under AddressSanitizer it is checked at once.
    void Free(void* block);

    // The first size class ("Block8" .. "Block512") whose nominal size is at least n;
    // null above 512. The classes exist from static initialisation on and are never
    // destroyed, so containers with static storage may free into them at exit.
    static BlockPool* FindForSize(size_t n);
    // A block of at least size bytes from the fitting size class, or from the engine heap
    // (16-byte aligned) above 512 bytes; null when memory runs out. FreeSized returns it
    // by the same size. For records whose class knows its size at delete.
    static void* AllocSized(size_t size, const char* label) noexcept;
    static void FreeSized(void* block, size_t size) noexcept;
    // Every pool releases its all-free chunks except the newest, each under its lock,
    // after taking back the calling thread's cached blocks.
    static void TrimAll();

    const char* GetLabel() const { return mpLabel; }
    size_t GetBlockSize() const { return mBlockSize; }
    bool IsSizeClass() const { return mIsSizeClass; }
    // Chunk count, sum of chunk sizes, and (count - free) * block size over the chunks,
    // blocks in threads' caches counted free (other threads' deferred frees still count
    // in use). Each first takes back the calling thread's cached blocks.
    size_t GetChunkCount();
    size_t GetSize();
    size_t GetBytesInUse();

private:
    struct Chunk;
    using ThreadCache = BlockPoolThreadCache;
    friend struct BlockPoolThreadCache;
    friend struct BlockPoolThreadExit;
    Chunk* AddChunk(uint32_t count);
    void ReleaseChunk(Chunk* chunk);
    void Trim();
    void* AllocSlow();
    void FreeSlow(void* block);
    void FreeLocked(void* block);
    Chunk* FindChunk(const void* block) const;
    bool IsBlockOffset(size_t offset) const;
    ThreadCache* CachedForThisThread() const;
    ThreadCache* CacheForThisThreadLocked();
    void ReturnCacheLocked(ThreadCache* cache);
    void ReturnDeferredLocked(ThreadCache* cache);
    void ReturnOwnCacheLocked();
    static void CloseThreadCaches();

    const char* mpLabel;
    size_t mBlockSize;
    uint32_t mInitialBlocks;
    uint32_t mGrowCount;
    int mTag;
    bool mIsSizeClass;
    Chunk* mpChunks = nullptr; // newest first
    // Chunks whose own free list holds a block (blocks in threads' caches not counted):
    // with none, a slow allocation grows the pool without walking the full chunks.
    size_t mChunksWithRoom = 0;
    // The same chunks in storage order, for Free: where each one's first and last block
    // lie, so a search reads no chunk.
    struct ChunkSpan {
        const char* mpFirst;
        const char* mpLast;
        Chunk* mpChunk;
    };
    std::vector<ChunkSpan> mByAddress;
    // offset % mBlockSize == 0 as a shift and a multiply (Free's fast path)
    unsigned mOddShift = 0;
    uint64_t mOddInverse = 1, mOddLimit = 0;
    uint64_t mId = 0; // never reused, so a thread's cache of a destroyed pool is told apart
    int mSlot = -1;   // the index of this pool's cache in every thread; -1 for none
    std::vector<ThreadCache*> mCaches; // threads' caches of this pool, under mLock
    std::unordered_set<void*> mHeapBlocks; // live blocks of the heap fallback (grow count 0)
    std::mutex mLock;
    BlockPool* mpNextPool = nullptr; // the list TrimAll walks
};
