#include "core/BlockPool.h"

#include <cstdio>
#include <cstdlib>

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

struct Registry {
    std::mutex mLock;
    BlockPool* mpHead = nullptr;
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

} // namespace

struct BlockPool::Chunk {
    size_t mBlockSize;
    uint32_t mCount;
    uint32_t mFreeCount;
    FreeBlock* mpFreeHead;
    char* mpStorage;
    Chunk* mpNext;

    bool Holds(const void* p) const {
        const char* c = static_cast<const char*>(p);
        return c >= mpStorage && c <= mpStorage + (size_t(mCount) - 1) * mBlockSize;
    }
};

BlockPool::BlockPool(bool isSizeClass, const char* label, size_t blockSize,
                     uint32_t initialBlocks, uint32_t growCount, int memoryTag)
    : mpLabel(label ? label : ""), mBlockSize(RoundBlockSize(blockSize)),
      mInitialBlocks(initialBlocks), mGrowCount(growCount), mTag(memoryTag),
      mIsSizeClass(isSizeClass) {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.mLock);
    mpNextPool = r.mpHead;
    r.mpHead = this;
}

BlockPool::~BlockPool() {
    {
        Registry& r = GetRegistry();
        std::lock_guard<std::mutex> guard(r.mLock);
        for (BlockPool** p = &r.mpHead; *p; p = &(*p)->mpNextPool) {
            if (*p == this) {
                *p = mpNextPool;
                break;
            }
        }
    }
    std::lock_guard<std::mutex> guard(mLock);
    while (mpChunks) {
        Chunk* next = mpChunks->mpNext;
        ReleaseChunk(mpChunks);
        mpChunks = next;
    }
}

BlockPool::Chunk* BlockPool::AddChunk(uint32_t count) {
    auto* chunk = static_cast<Chunk*>(EngineHeap::AllocTagged(mTag, sizeof(Chunk), 8));
    if (!chunk) return nullptr;
    char* storage = static_cast<char*>(EngineHeap::AllocTagged(mTag, size_t(count) * mBlockSize, 32));
    if (!storage) {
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
    *chunk = Chunk{mBlockSize, count, count, reinterpret_cast<FreeBlock*>(storage), storage, mpChunks};
    mpChunks = chunk;
    return chunk;
}

void BlockPool::ReleaseChunk(Chunk* chunk) {
    POOL_UNPOISON(chunk->mpStorage, size_t(chunk->mCount) * chunk->mBlockSize);
    EngineHeap::Free(chunk->mpStorage);
    EngineHeap::Free(chunk);
}

void* BlockPool::Alloc(size_t, const char*) {
    std::lock_guard<std::mutex> guard(mLock);
    Chunk* chunk = mpChunks;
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
    FreeBlock* b = chunk->mpFreeHead;
    chunk->mpFreeHead = b->mpNext;
    b->mMarker = 0;
    --chunk->mFreeCount;
    POOL_UNPOISON(reinterpret_cast<char*>(b) + kLinkBytes, mBlockSize - kLinkBytes);
    return b;
}

void BlockPool::Free(void* block) {
    if (!block) return;
    {
        std::lock_guard<std::mutex> guard(mLock);
        for (Chunk* c = mpChunks; c; c = c->mpNext) {
            if (!c->Holds(block)) continue;
            const size_t offset = static_cast<size_t>(static_cast<char*>(block) - c->mpStorage);
            if (offset % c->mBlockSize != 0) {
                // A pointer into the middle of a block would corrupt the free list.
                std::fprintf(stderr, "BlockPool %s: %p is not a block\n", mpLabel, block);
                std::abort();
            }
            auto* b = static_cast<FreeBlock*>(block);
            if (b->mMarker == kFreeMarker) {
                std::fprintf(stderr, "BlockPool %s: %p freed twice\n", mpLabel, block);
                std::abort();
            }
            b->mpNext = c->mpFreeHead;
            b->mMarker = kFreeMarker;
            c->mpFreeHead = b;
            ++c->mFreeCount;
            POOL_POISON(static_cast<char*>(block) + kLinkBytes, mBlockSize - kLinkBytes);
            return;
        }
        // Only what the heap fallback handed out goes back to the heap: a block of
        // another pool (or any other pointer) would free memory this pool does not own.
        if (mHeapBlocks.erase(block) == 0) {
            std::fprintf(stderr, "BlockPool %s: %p is not a block of this pool\n", mpLabel, block);
            std::abort();
        }
    }
    EngineHeap::Free(block);
}

void BlockPool::Trim() {
    std::lock_guard<std::mutex> guard(mLock);
    if (!mpChunks) return;
    Chunk* prev = mpChunks; // the newest chunk always stays
    while (Chunk* c = prev->mpNext) {
        if (c->mFreeCount == c->mCount) {
            prev->mpNext = c->mpNext;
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
    size_t n = 0;
    for (Chunk* c = mpChunks; c; c = c->mpNext) ++n;
    return n;
}

size_t BlockPool::GetSize() {
    std::lock_guard<std::mutex> guard(mLock);
    size_t n = 0;
    for (Chunk* c = mpChunks; c; c = c->mpNext) n += size_t(c->mCount) * c->mBlockSize;
    return n;
}

size_t BlockPool::GetBytesInUse() {
    std::lock_guard<std::mutex> guard(mLock);
    size_t n = 0;
    for (Chunk* c = mpChunks; c; c = c->mpNext) n += size_t(c->mCount - c->mFreeCount) * c->mBlockSize;
    return n;
}
