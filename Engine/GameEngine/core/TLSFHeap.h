#pragma once
// A two-level segregated-fit heap over an address range its user supplies (the Lua
// heap, audio, strings, asynchronous buffers). Allocation and free take constant time.
// It takes no lock: a user shared between threads wraps it in its own.
#include <cstddef>
#include <cstdint>

class TLSFHeap {
public:
    // Empty: first and end null; every allocation fails until Initialize.
    TLSFHeap();
    // Does nothing: the range belongs to the caller.
    ~TLSFHeap() = default;
    TLSFHeap(const TLSFHeap&) = delete;
    TLSFHeap& operator=(const TLSFHeap&) = delete;

    // Builds the pool over [first, end), dropping any earlier contents. Bytes in use
    // start at the pool's own overhead. False (heap left empty) for a null, reversed,
    // too small (under 64 bytes) or too large (2^39 bytes and more) range.
    bool Initialize(int memoryTag, void* first, void* end, int unused = 0);

    // A block of at least size bytes aligned to alignment (a power of two; 16 at
    // least), or null when the pool has no room. Charges GetBlockSize to bytes in use.
    void* Alloc(size_t size, size_t alignment = 16);
    // Null block: Alloc. Size 0: Free, then null. Otherwise grows or shrinks in place
    // when it can, else moves the block (copying the smaller of the two sizes). Null
    // when the pool cannot serve the size; the old block is then untouched.
    void* Realloc(void* block, size_t size);
    // Returns a block of this heap; null is ignored. A block freed twice (also after it
    // merged into a neighbour) or a pointer that is no block of this heap aborts.
    void Free(void* block);

    // Charged size of a live block: its usable size + 16. 0 for null.
    uint32_t GetBlockSize(const void* block) const;
    // first <= address < end, as unsigned addresses.
    bool Contains(const void* address) const;
    // Bytes in use / pool size; 0 for an empty heap.
    float GetFillRatio() const;
    size_t GetBytesInUse() const { return mBytesInUse; }
    size_t GetPoolSize() const { return mPoolSize; }
    int GetTag() const { return mTag; }

    static constexpr int kSlLog2 = 5;
    static constexpr int kSlCount = 1 << kSlLog2;
    static constexpr int kFlCount = 32;

private:
    struct Block;
    void InsertFree(Block* b);
    void RemoveFree(Block* b);
    Block* FindFree(size_t size);
    // Cuts b down to keep bytes and returns the rest (merged with a free successor) to the pool.
    void SplitTail(Block* b, size_t keep);
    Block* MergeWithNeighbours(Block* b);
    // Whether block is the data of a block in use whose neighbours still link to it.
    bool IsLiveBlock(const void* block) const;

    char* mpFirst = nullptr;
    char* mpEnd = nullptr;
    int mTag = 0;
    size_t mPoolSize = 0;
    size_t mBytesInUse = 0;
    uint32_t mFlBitmap = 0;
    uint32_t mSlBitmap[kFlCount] = {};
    Block* mpFree[kFlCount][kSlCount] = {};
};
