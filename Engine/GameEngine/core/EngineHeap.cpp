#include "core/EngineHeap.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The header sits directly before the block; offset leads back to the raw allocation.
struct BlockHeader {
    uint32_t mMagic;
    uint32_t mSize;
    int32_t mTag;
    uint32_t mOffset;
};
static_assert(sizeof(BlockHeader) == EngineHeap::kHeaderSize);

// 1 GiB: no figure is given; large enough that the purge only acts
// when a game really holds that much.
constexpr uint32_t kDefaultBudget = 0x40000000u;

std::atomic<uint64_t> gBytesInUse{0};
std::atomic<uint64_t> gPeakBytesInUse{0};
std::atomic<uint64_t> gBytesAllocatedTotal{0}; // only grows: what a stretch of work allocated
std::atomic<uint32_t> gBudget{kDefaultBudget};
std::atomic<uint32_t> gFailCountdown{0}; // FailNthAllocation; 0 = off

bool InjectedFailure() {
    uint32_t n = gFailCountdown.load(std::memory_order_relaxed);
    while (n != 0) {
        if (gFailCountdown.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return n == 1;
    }
    return false;
}

BlockHeader* HeaderOf(const void* block) {
    auto* h = reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) -
                                             sizeof(BlockHeader));
    if (h->mMagic != EngineHeap::kBlockMagic) {
        std::fprintf(stderr, "EngineHeap: damaged block header at %p\n", block);
        std::abort();
    }
    return h;
}

} // namespace

namespace EngineHeap {

void* AllocTagged(int tag, size_t size, size_t alignment) {
    if (alignment < 4) alignment = 4;
    // The header records the offset back to the raw block in 32 bits.
    if ((alignment & (alignment - 1)) != 0 || alignment > 0x40000000u) return nullptr;
    if (size > 0xFFFFFFFFu - kHeaderSize) return nullptr;
    if (InjectedFailure()) return nullptr;
    const size_t total = size + sizeof(BlockHeader) + alignment;
    char* raw = static_cast<char*>(std::malloc(total));
    if (!raw) return nullptr;
    uintptr_t user = reinterpret_cast<uintptr_t>(raw) + sizeof(BlockHeader);
    user = (user + alignment - 1) & ~(uintptr_t)(alignment - 1);
    auto* h = reinterpret_cast<BlockHeader*>(user - sizeof(BlockHeader));
    h->mMagic = kBlockMagic;
    h->mSize = static_cast<uint32_t>(size);
    h->mTag = tag;
    h->mOffset = static_cast<uint32_t>(user - reinterpret_cast<uintptr_t>(raw));
    gBytesAllocatedTotal.fetch_add(size + kHeaderSize, std::memory_order_relaxed);
    const uint64_t now = gBytesInUse.fetch_add(size + kHeaderSize, std::memory_order_relaxed) + size + kHeaderSize;
    uint64_t peak = gPeakBytesInUse.load(std::memory_order_relaxed);
    while (now > peak && !gPeakBytesInUse.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return reinterpret_cast<void*>(user);
}

void* Alloc(size_t size, size_t alignment) { return AllocTagged(0, size, alignment); }

void Free(void* block) {
    if (!block) return;
    BlockHeader* h = HeaderOf(block);
    gBytesInUse.fetch_sub(uint64_t(h->mSize) + kHeaderSize, std::memory_order_relaxed);
    h->mMagic = 0; // a second Free of the same block aborts instead of corrupting
    std::free(static_cast<char*>(block) - h->mOffset);
}

uint32_t GetBlockSize(const void* block) {
    if (!block) return 0;
    return HeaderOf(block)->mSize + kHeaderSize;
}

uint32_t GetBytesInUse(int) {
    const uint64_t n = gBytesInUse.load(std::memory_order_relaxed);
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

uint64_t GetBytesAllocatedTotal() { return gBytesAllocatedTotal.load(std::memory_order_relaxed); }

uint64_t GetPeakBytesInUse() { return gPeakBytesInUse.load(std::memory_order_relaxed); }
void ResetPeakBytesInUse() { gPeakBytesInUse.store(gBytesInUse.load(std::memory_order_relaxed), std::memory_order_relaxed); }

uint32_t GetBudget(int) { return gBudget.load(std::memory_order_relaxed); }
void SetBudget(uint32_t bytes) { gBudget.store(bytes, std::memory_order_relaxed); }

void FailNthAllocation(uint32_t n) { gFailCountdown.store(n, std::memory_order_relaxed); }

} // namespace EngineHeap
