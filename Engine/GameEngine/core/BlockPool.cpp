#include "core/BlockPool.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/EngineHeap.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

struct FreeBlock {
    FreeBlock* mpNext;
    uint32_t mMarker;
};
// The link and the marker stay readable while a block is free; the rest is poisoned.
constexpr size_t kLinkBytes = 16;

// How many pools can have thread caches at once; a pool past it always takes its lock.
constexpr int kCacheSlots = 128;
// Frees into other chunks kept before they go back under one lock. Under
// AddressSanitizer none are kept, so a freed block is poisoned and checked at once.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kDeferCount = 0;
#else
constexpr uint32_t kDeferCount = 64;
#endif
// Chunks whose free lists one thread's cache holds at once: a batch freed in any order
// then mostly lands in chunks the thread holds, and stays off the lock.
constexpr uint32_t kCacheRuns = 4;

struct Registry {
    std::mutex mLock;
    BlockPool* mpHead = nullptr;
    BlockPool* mpSlots[kCacheSlots] = {};
    uint64_t mLastId = 0;
};

// Never destroyed: pools with static storage in other files unregister at exit.
Registry& GetRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

size_t RoundBlockSize(size_t n) {
    n = (n + 7) & ~size_t(7);
    return n < 16 ? 16 : n;
}

struct SizeClass {
    const char* mpLabel;
    size_t mSize;
};
constexpr SizeClass kSizeClasses[BlockPool::kSizeClassCount] = {
    {"Block8", 8},   {"Block12", 12}, {"Block20", 20},   {"Block24", 24},   {"Block32", 32},
    {"Block40", 40}, {"Block48", 48}, {"Block64", 64},   {"Block80", 80},   {"Block128", 128},
    {"Block160", 160}, {"Block256", 256}, {"Block512", 512}};
// Chunks of about 16 KB keep a lightly used class from holding much memory.
constexpr size_t kSizeClassChunkBytes = 16384;

BlockPool* const* SizeClassPools() {
    // Magic statics make the first use safe from any thread.
    static BlockPool* const* pools = [] {
        auto** p = new BlockPool*[BlockPool::kSizeClassCount];
        for (int i = 0; i < BlockPool::kSizeClassCount; ++i) {
            const size_t block = RoundBlockSize(kSizeClasses[i].mSize);
            const auto grow = static_cast<uint32_t>(kSizeClassChunkBytes / block);
            p[i] = new BlockPool(true, kSizeClasses[i].mpLabel, kSizeClasses[i].mSize, 0, grow, -2);
        }
        return p;
    }();
    return pools;
}

// Builds the size classes during static initialisation.
const bool gSizeClassesBuilt = SizeClassPools() != nullptr;

[[noreturn]] void Fail(const char* label, const void* block, const char* what) {
    std::fprintf(stderr, "BlockPool %s: %p %s\n", label, block, what);
    std::abort();
}

} // namespace

struct BlockPool::Chunk {
    size_t mBlockSize;
    uint32_t mCount;
    uint32_t mFreeCount; // blocks on mpFreeHead's list; those in threads' caches are not
    FreeBlock* mpFreeHead;
    FreeBlock* mpFreeTail; // the list's last block, so a thread's run goes back in one step
    char* mpStorage;
    Chunk* mpNext;
    uint32_t mHolders; // threads' caches pointing here: Trim keeps the chunk
};

// One thread's cache of one pool. Only that thread touches it, but for the runs' counts,
// which the pool's statistics read under the pool's lock. The held runs change only
// under the lock.
struct BlockPoolThreadCache {
    // Blocks of mpChunk taken off its free list, in list order: mpHead .. mpTail, mCount.
    struct Run {
        BlockPool::Chunk* mpChunk;
        const char* mpLo; // mpChunk's storage [mpLo, mpHi), here for Free's fast path
        const char* mpHi;
        FreeBlock* mpHead;
        FreeBlock* mpTail;
        std::atomic<uint32_t> mCount;
    };
    uint64_t mPoolId;
    // Runs of chunks in list order (newest first). Every chunk the runs skip over had no
    // free block when they were taken, and gains one only by a deferred free, so the
    // first run with a block is the chunk the lists would serve from.
    uint32_t mRunCount;
    uint32_t mServing; // the first run with a block; mRunCount when none has one
    Run mRuns[kCacheRuns];
    // Frees into other chunks, in the order they came; nothing is written into them yet.
    uint32_t mDeferred;
    // Frees into other chunks went back since the run was taken: a newer chunk may serve
    // before it now, so the next allocation looks at the lists again.
    bool mListsChanged;
    void* mpDeferred[kDeferCount ? kDeferCount : 1];
};

namespace {

thread_local BlockPoolThreadCache* tCaches[kCacheSlots];
thread_local bool tCachesClosed;

} // namespace

// Gives a thread's cached blocks back when the thread ends; from then on that thread's
// allocations and frees take the pools' locks (destructors of later thread_locals).
struct BlockPoolThreadExit {
    bool mArmed = false;
    ~BlockPoolThreadExit() { BlockPool::CloseThreadCaches(); }
};

namespace {
thread_local BlockPoolThreadExit tThreadExit;
} // namespace

BlockPool::BlockPool(bool isSizeClass, const char* label, size_t blockSize,
                     uint32_t initialBlocks, uint32_t growCount, int memoryTag)
    : mpLabel(label ? label : ""), mBlockSize(RoundBlockSize(blockSize)),
      mInitialBlocks(initialBlocks), mGrowCount(growCount), mTag(memoryTag),
      mIsSizeClass(isSizeClass) {
    uint64_t odd = mBlockSize;
    while ((odd & 1) == 0) {
        odd >>= 1;
        ++mOddShift;
    }
    // Newton's iteration doubles the correct low bits of the inverse each step (3 to 96).
    uint64_t inverse = odd;
    for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
    mOddInverse = inverse;
    mOddLimit = UINT64_MAX / odd;

    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.mLock);
    mpNextPool = r.mpHead;
    r.mpHead = this;
    mId = ++r.mLastId;
    // The heap fallback's blocks must reach EngineHeap::Free at once (its byte counts),
    // so a pool that falls back keeps no cache.
    if (growCount == 0) return;
    for (int i = 0; i < kCacheSlots; ++i) {
        if (!r.mpSlots[i]) {
            r.mpSlots[i] = this;
            mSlot = i;
            break;
        }
    }
}

BlockPool::~BlockPool() {
    {
        // The destroying thread's deferred frees are checked here, as a locked Free would have.
        std::lock_guard<std::mutex> guard(mLock);
        ReturnOwnCacheLocked();
    }
    {
        Registry& r = GetRegistry();
        std::lock_guard<std::mutex> guard(r.mLock);
        for (BlockPool** p = &r.mpHead; *p; p = &(*p)->mpNextPool) {
            if (*p == this) {
                *p = mpNextPool;
                break;
            }
        }
        if (mSlot >= 0) r.mpSlots[mSlot] = nullptr;
    }
    // Other threads' caches of this pool are told apart by mId from here on.
    std::lock_guard<std::mutex> guard(mLock);
    while (mpChunks) {
        Chunk* next = mpChunks->mpNext;
        ReleaseChunk(mpChunks);
        mpChunks = next;
    }
    mChunksWithRoom = 0;
    mByAddress.clear();
}

bool BlockPool::IsBlockOffset(size_t offset) const {
    const uint64_t low = (uint64_t(1) << mOddShift) - 1;
    return (offset & low) == 0 && (uint64_t(offset) >> mOddShift) * mOddInverse <= mOddLimit;
}

// Inline into the loops that hand deferred frees back, so consecutive frees overlap.
[[gnu::always_inline]] inline BlockPool::Chunk* BlockPool::FindChunk(const void* block) const {
    const char* p = static_cast<const char*>(block);
    size_t count = mByAddress.size();
    if (count == 0) return nullptr;
    // The last chunk starting at or below p, without a branch on the comparisons: frees
    // come in any order, so such a branch would be mispredicted about every other time.
    const ChunkSpan* base = mByAddress.data();
    while (count > 1) {
        const size_t half = count / 2;
        base += size_t(base[half].mpFirst <= p) * half;
        count -= half;
    }
    return p >= base->mpFirst && p <= base->mpLast ? base->mpChunk : nullptr;
}

BlockPool::Chunk* BlockPool::AddChunk(uint32_t count) {
    auto* chunk = static_cast<Chunk*>(EngineHeap::AllocTagged(mTag, sizeof(Chunk), 8));
    if (!chunk) return nullptr;
    char* storage = static_cast<char*>(EngineHeap::AllocTagged(mTag, size_t(count) * mBlockSize, 32));
    if (!storage) {
        EngineHeap::Free(chunk);
        return nullptr;
    }
    auto at = std::upper_bound(mByAddress.begin(), mByAddress.end(), storage,
                               [](const char* q, const ChunkSpan& c) { return q < c.mpFirst; });
    try {
        mByAddress.insert(at, ChunkSpan{storage, storage + size_t(count - 1) * mBlockSize, chunk});
    } catch (const std::bad_alloc&) {
        EngineHeap::Free(storage);
        EngineHeap::Free(chunk);
        return nullptr;
    }
    // Address order: the first block heads the list, the last links to null.
    for (uint32_t i = 0; i < count; ++i) {
        auto* b = reinterpret_cast<FreeBlock*>(storage + size_t(i) * mBlockSize);
        b->mpNext = i + 1 < count ? reinterpret_cast<FreeBlock*>(storage + size_t(i + 1) * mBlockSize) : nullptr;
        b->mMarker = kFreeMarker;
        POOL_POISON(reinterpret_cast<char*>(b) + kLinkBytes, mBlockSize - kLinkBytes);
    }
    *chunk = Chunk{mBlockSize, count, count, reinterpret_cast<FreeBlock*>(storage),
                   reinterpret_cast<FreeBlock*>(storage + size_t(count - 1) * mBlockSize), storage, mpChunks, 0};
    mpChunks = chunk;
    ++mChunksWithRoom;
    return chunk;
}

void BlockPool::ReleaseChunk(Chunk* chunk) {
    auto it = std::lower_bound(mByAddress.begin(), mByAddress.end(), chunk->mpStorage,
                               [](const ChunkSpan& c, const char* q) { return c.mpFirst < q; });
    if (it != mByAddress.end() && it->mpChunk == chunk) mByAddress.erase(it);
    POOL_UNPOISON(chunk->mpStorage, size_t(chunk->mCount) * chunk->mBlockSize);
    EngineHeap::Free(chunk->mpStorage);
    EngineHeap::Free(chunk);
}

BlockPool::ThreadCache* BlockPool::CachedForThisThread() const {
    if (mSlot < 0) return nullptr;
    ThreadCache* c = tCaches[mSlot];
    return c && c->mPoolId == mId ? c : nullptr;
}

BlockPool::ThreadCache* BlockPool::CacheForThisThreadLocked() {
    if (mSlot < 0 || tCachesClosed) return nullptr;
    ThreadCache*& c = tCaches[mSlot];
    if (c && c->mPoolId == mId) return c;
    if (!c) {
        // Plain malloc: the cache is the thread's bookkeeping, not engine memory.
        void* memory = std::malloc(sizeof(ThreadCache));
        if (!memory) return nullptr;
        c = new (memory) ThreadCache;
        tThreadExit.mArmed = true; // builds the exit hook with the first cache
    }
    // New, or left from a destroyed pool that had this slot: its blocks went with it.
    try {
        mCaches.push_back(c);
    } catch (const std::bad_alloc&) {
        c->mPoolId = 0;
        return nullptr;
    }
    c->mPoolId = mId;
    c->mRunCount = c->mServing = 0;
    for (ThreadCache::Run& run : c->mRuns) {
        run.mpChunk = nullptr;
        run.mpLo = run.mpHi = nullptr;
        run.mpHead = run.mpTail = nullptr;
        run.mCount.store(0, std::memory_order_relaxed);
    }
    c->mDeferred = 0;
    c->mListsChanged = false;
    return c;
}

void BlockPool::ReturnCacheLocked(ThreadCache* c) {
    // The taken runs go back on top of their chunks' lists first, then the deferred frees in
    // their order: the lists end as they would have with every free made under the lock.
    for (uint32_t i = 0; i < c->mRunCount; ++i) {
        ThreadCache::Run& run = c->mRuns[i];
        Chunk* chunk = run.mpChunk;
        if (run.mpHead) {
            run.mpTail->mpNext = chunk->mpFreeHead;
            if (!chunk->mpFreeHead) chunk->mpFreeTail = run.mpTail;
            chunk->mpFreeHead = run.mpHead;
            if (chunk->mFreeCount == 0) ++mChunksWithRoom;
            chunk->mFreeCount += run.mCount.load(std::memory_order_relaxed);
        }
        --chunk->mHolders;
        run.mpChunk = nullptr;
        run.mpLo = run.mpHi = nullptr;
        run.mpHead = run.mpTail = nullptr;
        run.mCount.store(0, std::memory_order_relaxed);
    }
    c->mRunCount = c->mServing = 0;
    c->mListsChanged = false;
    ReturnDeferredLocked(c);
}

void BlockPool::ReturnDeferredLocked(ThreadCache* c) {
    const uint32_t deferred = c->mDeferred;
    c->mDeferred = 0;
    // The blocks were freed in any order: ask for all of them before the first is read.
    for (uint32_t i = 0; i < deferred; ++i) __builtin_prefetch(c->mpDeferred[i], 1);
    for (uint32_t i = 0; i < deferred; ++i) FreeLocked(c->mpDeferred[i]);
}

void BlockPool::ReturnOwnCacheLocked() {
    if (ThreadCache* c = CachedForThisThread()) ReturnCacheLocked(c);
}

namespace {

// The next block of the serving run; the caller knows it has one.
[[gnu::always_inline]] inline FreeBlock* BlockPoolTakeServing(BlockPoolThreadCache* c) {
    BlockPoolThreadCache::Run& run = c->mRuns[c->mServing];
    FreeBlock* b = run.mpHead;
    run.mpHead = b->mpNext;
    // Freed in any order, the list hops around memory: start loading the next link now,
    // not when the next allocation waits for it.
    __builtin_prefetch(run.mpHead, 1);
    run.mCount.store(run.mCount.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    if (!run.mpHead) {
        uint32_t next = c->mServing + 1;
        while (next < c->mRunCount && !c->mRuns[next].mpHead) ++next;
        c->mServing = next;
    }
    return b;
}

} // namespace

void* BlockPool::Alloc(size_t, const char*) {
    // Fast path: the next block of this thread's serving run, unless a deferred free must
    // go back first (it may belong to a chunk that now serves before this one).
    if (ThreadCache* c = CachedForThisThread()) {
        if (c->mServing < c->mRunCount && c->mDeferred == 0 && !c->mListsChanged) {
            FreeBlock* b = BlockPoolTakeServing(c);
            b->mMarker = 0;
            POOL_UNPOISON(reinterpret_cast<char*>(b) + kLinkBytes, mBlockSize - kLinkBytes);
            return b;
        }
    }
    return AllocSlow();
}

void* BlockPool::AllocSlow() {
    std::lock_guard<std::mutex> guard(mLock);
    ThreadCache* cache = CacheForThisThreadLocked();
    if (cache) ReturnCacheLocked(cache);
    // The walk reads no chunk when none has room (a growing pool's every slow allocation).
    Chunk* chunk = mChunksWithRoom ? mpChunks : nullptr;
    while (chunk && chunk->mFreeCount == 0) chunk = chunk->mpNext;
    if (!chunk) {
        const uint32_t count = (!mpChunks && mInitialBlocks) ? mInitialBlocks : mGrowCount;
        if (count == 0) {
            void* block = EngineHeap::AllocTagged(mTag, mBlockSize, 16);
            if (block && !mHeapBlocks.insert(block).second) std::abort(); // the heap handed out a live block
            return block;
        }
        chunk = AddChunk(count);
        if (!chunk) return nullptr;
    }
    FreeBlock* b;
    if (cache) {
        // The lists of this chunk and of the next ones with room become this thread's, the
        // same blocks in the same order, taken whole so that no block is read for it;
        // frees into these chunks gather there.
        for (Chunk* k = chunk; k && mChunksWithRoom && cache->mRunCount < kCacheRuns; k = k->mpNext) {
            if (k->mFreeCount == 0) continue;
            --mChunksWithRoom;
            ThreadCache::Run& run = cache->mRuns[cache->mRunCount++];
            ++k->mHolders;
            run.mpChunk = k;
            run.mpLo = k->mpStorage;
            run.mpHi = k->mpStorage + size_t(k->mCount) * mBlockSize;
            run.mpHead = k->mpFreeHead;
            run.mpTail = k->mpFreeTail;
            run.mCount.store(k->mFreeCount, std::memory_order_relaxed);
            k->mpFreeHead = k->mpFreeTail = nullptr;
            k->mFreeCount = 0;
        }
        cache->mServing = 0;
        b = BlockPoolTakeServing(cache);
    } else {
        b = chunk->mpFreeHead;
        chunk->mpFreeHead = b->mpNext;
        if (--chunk->mFreeCount == 0) --mChunksWithRoom;
        if (!chunk->mpFreeHead) chunk->mpFreeTail = nullptr;
    }
    b->mMarker = 0;
    POOL_UNPOISON(reinterpret_cast<char*>(b) + kLinkBytes, mBlockSize - kLinkBytes);
    return b;
}

void BlockPool::Free(void* block) {
    if (!block) return;
    if (ThreadCache* c = CachedForThisThread()) {
        const char* p = static_cast<const char*>(block);
        for (uint32_t i = 0; i < c->mRunCount; ++i) {
            ThreadCache::Run& run = c->mRuns[i];
            if (p < run.mpLo || p >= run.mpHi) continue;
            // A block of a chunk this thread holds goes on top of its run, as it would on
            // the list; that run serves next when it is newer than the serving one.
            if (!IsBlockOffset(static_cast<size_t>(p - run.mpLo))) Fail(mpLabel, block, "is not a block");
            auto* b = static_cast<FreeBlock*>(block);
            if (b->mMarker == kFreeMarker) Fail(mpLabel, block, "freed twice");
            if (!run.mpHead) run.mpTail = b;
            b->mpNext = run.mpHead;
            b->mMarker = kFreeMarker;
            run.mpHead = b;
            run.mCount.store(run.mCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            if (i < c->mServing) c->mServing = i;
            POOL_POISON(static_cast<char*>(block) + kLinkBytes, mBlockSize - kLinkBytes);
            return;
        }
        if (c->mDeferred < kDeferCount) {
            c->mpDeferred[c->mDeferred++] = block;
            return;
        }
    }
    FreeSlow(block);
}

void BlockPool::FreeSlow(void* block) {
    {
        std::lock_guard<std::mutex> guard(mLock);
        // This thread keeps its run, so frees into the run's chunk stay quick; its next
        // allocation looks at the lists again.
        if (ThreadCache* c = CachedForThisThread()) {
            ReturnDeferredLocked(c);
            c->mListsChanged = c->mRunCount != 0;
        }
        auto* b = static_cast<FreeBlock*>(block);
        if (FindChunk(block)) {
            FreeLocked(b);
            return;
        }
        // Only what the heap fallback handed out goes back to the heap: a block of
        // another pool (or any other pointer) would free memory this pool does not own.
        if (mHeapBlocks.erase(block) == 0) Fail(mpLabel, block, "is not a block of this pool");
    }
    EngineHeap::Free(block);
}

[[gnu::always_inline]] inline void BlockPool::FreeLocked(void* block) {
    Chunk* c = FindChunk(block);
    if (!c) {
        // A deferred free of the heap fallback cannot happen (those pools keep no cache),
        // so a pointer no chunk holds is foreign.
        Fail(mpLabel, block, "is not a block of this pool");
    }
    const size_t offset = static_cast<size_t>(static_cast<char*>(block) - c->mpStorage);
    // A pointer into the middle of a block would corrupt the free list.
    if (!IsBlockOffset(offset)) Fail(mpLabel, block, "is not a block");
    auto* b = static_cast<FreeBlock*>(block);
    if (b->mMarker == kFreeMarker) Fail(mpLabel, block, "freed twice");
    if (!c->mpFreeHead) c->mpFreeTail = b;
    b->mpNext = c->mpFreeHead;
    b->mMarker = kFreeMarker;
    c->mpFreeHead = b;
    if (c->mFreeCount++ == 0) ++mChunksWithRoom;
    POOL_POISON(static_cast<char*>(block) + kLinkBytes, mBlockSize - kLinkBytes);
}

void BlockPool::CloseThreadCaches() {
    tCachesClosed = true;
    Registry& r = GetRegistry();
    for (int slot = 0; slot < kCacheSlots; ++slot) {
        ThreadCache* c = tCaches[slot];
        if (!c) continue;
        tCaches[slot] = nullptr;
        {
            std::lock_guard<std::mutex> registryGuard(r.mLock);
            BlockPool* pool = r.mpSlots[slot];
            if (pool && pool->mId == c->mPoolId) {
                std::lock_guard<std::mutex> guard(pool->mLock);
                pool->ReturnCacheLocked(c);
                auto& caches = pool->mCaches;
                caches.erase(std::remove(caches.begin(), caches.end(), c), caches.end());
            }
        }
        c->~ThreadCache();
        std::free(c);
    }
}

void BlockPool::Trim() {
    std::lock_guard<std::mutex> guard(mLock);
    ReturnOwnCacheLocked();
    if (!mpChunks) return;
    Chunk* prev = mpChunks; // the newest chunk always stays
    while (Chunk* c = prev->mpNext) {
        if (c->mFreeCount == c->mCount && c->mHolders == 0) {
            prev->mpNext = c->mpNext;
            --mChunksWithRoom;
            ReleaseChunk(c);
        } else {
            prev = c;
        }
    }
}

void BlockPool::TrimAll() {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.mLock);
    for (BlockPool* p = r.mpHead; p; p = p->mpNextPool) p->Trim();
}

BlockPool* BlockPool::FindForSize(size_t n) {
    BlockPool* const* pools = SizeClassPools();
    for (int i = 0; i < kSizeClassCount; ++i) {
        if (kSizeClasses[i].mSize >= n) return pools[i];
    }
    return nullptr;
}

void* BlockPool::AllocSized(size_t size, const char* label) noexcept {
    if (BlockPool* pool = FindForSize(size)) return pool->Alloc(size, label);
    return EngineHeap::Alloc(size, 16);
}

void BlockPool::FreeSized(void* block, size_t size) noexcept {
    if (!block) return;
    if (BlockPool* pool = FindForSize(size)) pool->Free(block);
    else EngineHeap::Free(block);
}

size_t BlockPool::GetChunkCount() {
    std::lock_guard<std::mutex> guard(mLock);
    ReturnOwnCacheLocked();
    size_t n = 0;
    for (Chunk* c = mpChunks; c; c = c->mpNext) ++n;
    return n;
}

size_t BlockPool::GetSize() {
    std::lock_guard<std::mutex> guard(mLock);
    ReturnOwnCacheLocked();
    size_t n = 0;
    for (Chunk* c = mpChunks; c; c = c->mpNext) n += size_t(c->mCount) * c->mBlockSize;
    return n;
}

size_t BlockPool::GetBytesInUse() {
    std::lock_guard<std::mutex> guard(mLock);
    ReturnOwnCacheLocked();
    size_t n = 0;
    for (Chunk* c = mpChunks; c; c = c->mpNext) n += size_t(c->mCount - c->mFreeCount) * c->mBlockSize;
    for (const ThreadCache* cache : mCaches) {
        for (const ThreadCache::Run& run : cache->mRuns) n -= size_t(run.mCount.load(std::memory_order_relaxed)) * mBlockSize;
    }
    return n;
}
