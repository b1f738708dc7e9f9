#include "core/K3Allocator.h"

#include "core/EngineHeap.h"
#include "core/ThreadScratch.h"

void* K3FastTempAllocator::Alloc(size_t bytes) { return ThreadScratch::Alloc(bytes, 4); }

void* K3HeapAllocator::Alloc(size_t bytes) { return EngineHeap::Alloc(bytes, 4); }

void K3HeapAllocator::Free(void* block) { EngineHeap::Free(block); }
