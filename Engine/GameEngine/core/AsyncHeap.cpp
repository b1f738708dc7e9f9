#include "core/AsyncHeap.h"

#include <mutex>

#include "core/EngineHeap.h"
#include "core/TLSFHeap.h"

namespace {

std::mutex gLock;
void* gpBlock = nullptr; // the pool's memory, null without a pool

TLSFHeap& Pool() {
    static TLSFHeap* heap = new TLSFHeap;
    return *heap;
}

} // namespace

namespace AsyncHeap {

bool Initialize() {
    std::lock_guard<std::mutex> guard(gLock);
    if (gpBlock) return true;
    void* block = EngineHeap::AllocTagged(-1, kPoolSize, 32);
    if (!block) return false;
    if (!Pool().Initialize(-1, block, static_cast<char*>(block) + kPoolSize)) {
        EngineHeap::Free(block);
        return false;
    }
    gpBlock = block;
    return true;
}

void Shutdown() {
    std::lock_guard<std::mutex> guard(gLock);
    if (!gpBlock) return;
    Pool().Initialize(0, nullptr, nullptr); // empties it
    EngineHeap::Free(gpBlock);
    gpBlock = nullptr;
}

bool IsInitialized() {
    std::lock_guard<std::mutex> guard(gLock);
    return gpBlock != nullptr;
}

void* Alloc(size_t size, size_t alignment) {
    std::lock_guard<std::mutex> guard(gLock);
    if (gpBlock) {
        if (void* p = Pool().Alloc(size, alignment)) return p;
    }
    return EngineHeap::AllocTagged(-1, size, alignment);
}

void Free(void* block) {
    if (!block) return;
    std::lock_guard<std::mutex> guard(gLock);
    if (gpBlock && Pool().Contains(block)) Pool().Free(block);
    else EngineHeap::Free(block);
}

bool Contains(const void* block) {
    std::lock_guard<std::mutex> guard(gLock);
    return gpBlock && Pool().Contains(block);
}

size_t GetBytesInUse() {
    std::lock_guard<std::mutex> guard(gLock);
    return gpBlock ? Pool().GetBytesInUse() : 0;
}

void* AllocForOwner(OwnerList& owner, size_t size, size_t alignment) {
    if (alignment & (alignment - 1)) return nullptr;
    // The link to the owner's previous block sits in front of the data.
    const size_t front = alignment < 16 ? 16 : alignment;
    if (size > ~size_t(0) - front) return nullptr;
    char* raw = static_cast<char*>(Alloc(size + front, front));
    if (!raw) return nullptr;
    *reinterpret_cast<void**>(raw) = owner.mpHead;
    owner.mpHead = raw;
    return raw + front;
}

void FreeOwnerList(OwnerList& owner) {
    void* p = owner.mpHead;
    owner.mpHead = nullptr;
    while (p) {
        void* next = *static_cast<void**>(p);
        Free(p);
        p = next;
    }
}

} // namespace AsyncHeap
