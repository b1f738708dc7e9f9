#pragma once
// Allocator objects handed to code that may take its memory from either place.
#include <cstddef>

class K3Allocator {
public:
    virtual ~K3Allocator() = default;
    virtual void* Alloc(size_t bytes) = 0;
    virtual void Free(void* block) = 0;
};

// 4-byte aligned blocks from the calling thread's scratch stack (null when that
// fails); Free does nothing: the owner of the scratch mark releases them together.
class K3FastTempAllocator final : public K3Allocator {
public:
    void* Alloc(size_t bytes) override;
    void Free(void*) override {}

    // The shared instance; never destroyed, so buffers released during exit can use it.
    static K3FastTempAllocator* Get();
};

// 4-byte aligned blocks from the engine heap, freed back to it.
class K3HeapAllocator final : public K3Allocator {
public:
    void* Alloc(size_t bytes) override;
    void Free(void* block) override;

    // The shared instance (as K3FastTempAllocator::Get).
    static K3HeapAllocator* Get();
};
