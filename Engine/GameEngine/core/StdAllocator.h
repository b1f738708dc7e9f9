#pragma once
// StdAllocator<T>: the allocator of the engine's node containers (Map, Set, List, Deque).
// Blocks come from the engine heap for now; single nodes are meant to move to the
// size-class block pools (BlockPool::FindForSize, looked up once per node size) once
// those exist, which changes nothing for the containers. Allocation failure throws
// std::bad_alloc, the one exception the standard containers are allowed.
#include <cstddef>
#include <new>

#include "core/EngineHeap.h"

template <class T> class StdAllocator {
public:
    using value_type = T;

    StdAllocator() noexcept = default;
    template <class U> StdAllocator(const StdAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > size_t(0xFFFFFFFFu) / sizeof(T)) throw std::bad_alloc();
        void* p = EngineHeap::AllocTagged(-1, n * sizeof(T), alignof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { EngineHeap::Free(p); }

    friend bool operator==(const StdAllocator&, const StdAllocator&) noexcept { return true; }
};
