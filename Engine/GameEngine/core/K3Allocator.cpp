#include "core/K3Allocator.h"

#include <new>

#include "core/EngineHeap.h"
#include "core/ThreadScratch.h"

namespace {

// Built in static storage and never destroyed: buffers held by other statics free through
// these during exit, and the engine heap's accounting never sees them.
template <class A> A* SharedInstance() {
    alignas(A) static unsigned char sStorage[sizeof(A)];
    static A* sInstance = new (sStorage) A();
    return sInstance;
}

} // namespace

void* K3FastTempAllocator::Alloc(size_t bytes) { return ThreadScratch::Alloc(bytes, 4); }

K3FastTempAllocator* K3FastTempAllocator::Get() { return SharedInstance<K3FastTempAllocator>(); }

void* K3HeapAllocator::Alloc(size_t bytes) { return EngineHeap::Alloc(bytes, 4); }

void K3HeapAllocator::Free(void* block) { EngineHeap::Free(block); }

K3HeapAllocator* K3HeapAllocator::Get() { return SharedInstance<K3HeapAllocator>(); }
