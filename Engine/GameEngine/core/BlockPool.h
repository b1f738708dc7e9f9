#pragma once
// Fixed-size block pools. A pool keeps its blocks in chunks taken from the engine heap;
// each chunk keeps its own free list. Every pool has its own lock, so any thread may
// allocate and free.
// A named pool is one object per pooled type, e.g.
//   static BlockPool sPool(false, "WeakPointerSlot", sizeof(WeakPointerSlot), 512, 256, -2);
// A pool that static initialisers of other files may reach belongs in a function-local
// static, which is built on first use from whichever thread comes first.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_set>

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
    // another pool) abort: each would corrupt a free list or free foreign storage.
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
    // Every pool releases its all-free chunks except the newest, each under its lock.
    static void TrimAll();

    const char* GetLabel() const { return mpLabel; }
    size_t GetBlockSize() const { return mBlockSize; }
    bool IsSizeClass() const { return mIsSizeClass; }
    // Chunk count, sum of chunk sizes, and (count - free) * block size over the chunks.
    size_t GetChunkCount();
    size_t GetSize();
    size_t GetBytesInUse();

private:
    struct Chunk;
    Chunk* AddChunk(uint32_t count);
    void ReleaseChunk(Chunk* chunk);
    void Trim();

    const char* mpLabel;
    size_t mBlockSize;
    uint32_t mInitialBlocks;
    uint32_t mGrowCount;
    int mTag;
    bool mIsSizeClass;
    Chunk* mpChunks = nullptr; // newest first
    std::unordered_set<void*> mHeapBlocks; // live blocks of the heap fallback (grow count 0)
    std::mutex mLock;
    BlockPool* mpNextPool = nullptr; // the list TrimAll walks
};
