#pragma once
// The asynchronous-buffer heap: request, copy and chunk buffers and texture lock
// buffers. An 8 MB TLSF pool under one lock; requests it cannot serve, and every
// request before Initialize or after Shutdown, go to the engine heap.
#include <cstddef>

namespace AsyncHeap {

constexpr size_t kPoolSize = 8u << 20;

// Blocks taken for one owner, freed together. Starts empty.
struct OwnerList {
    void* mpHead = nullptr;
};

// Makes the pool once; later calls do nothing. False when the engine heap cannot
// supply it (the heap then serves everything from the engine heap).
bool Initialize();
// Frees the pool. Every block of the pool must have been freed before.
void Shutdown();
bool IsInitialized();

// A block of size bytes at alignment (a power of two), or null.
void* Alloc(size_t size, size_t alignment = 16);
// Null is ignored.
void Free(void* block);
// True when the block lies in the pool (not in the engine heap).
bool Contains(const void* block);
// Pool bytes in use (the pool's overhead included); 0 without a pool.
size_t GetBytesInUse();

// A block linked into the owner's list; freed only by FreeOwnerList.
void* AllocForOwner(OwnerList& owner, size_t size, size_t alignment = 16);
// Frees every block of the list and empties it.
void FreeOwnerList(OwnerList& owner);

} // namespace AsyncHeap
