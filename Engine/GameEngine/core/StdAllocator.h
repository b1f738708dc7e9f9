#pragma once
// Allocator for the standard containers behind Map, Set and the count tables: a single
// node comes from the first size-class pool that holds it (looked up once per node
// size and shared by every node type of that size); arrays come from the engine heap.
#include <cstddef>
#include <limits>
#include <new>

#include "core/BlockPool.h"
#include "core/EngineHeap.h"

template <class T> class StdAllocator {
public:
    using value_type = T;

    StdAllocator() noexcept = default;
    template <class U> StdAllocator(const StdAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        void* p;
        if (n == 1 && NodePool()) {
            p = NodePool()->Alloc(sizeof(T), "StdAllocator");
        } else {
            if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
            p = EngineHeap::AllocTagged(-1, n * sizeof(T), Alignment());
        }
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    // A pool's Free hands blocks it does not own to the engine heap, so a node the
    // pool served from its heap fallback goes back the same way.
    void deallocate(T* p, size_t n) noexcept {
        if (n == 1 && NodePool()) NodePool()->Free(p);
        else EngineHeap::Free(p);
    }

    template <class U> bool operator==(const StdAllocator<U>&) const noexcept { return true; }

private:
    static constexpr size_t Alignment() { return alignof(T) < 4 ? 4 : alignof(T); }
    // Pool blocks are 8-byte aligned; over-aligned nodes take the engine heap.
    static BlockPool* NodePool() {
        if constexpr (alignof(T) > 8) {
            return nullptr;
        } else {
            return PoolForSize<sizeof(T)>();
        }
    }
    template <size_t N> static BlockPool* PoolForSize() {
        static BlockPool* const pool = BlockPool::FindForSize(N);
        return pool;
    }
};
