#pragma once
// The engine heap: every large or untyped block of the engine comes from here.
// Each block carries a 16-byte header (magic 0x8912fedc, size, tag) in front of it,
// so the heap can report its size and the bytes in use without a side table.
#include <cstddef>
#include <cstdint>

namespace EngineHeap {

constexpr uint32_t kBlockMagic = 0x8912fedc;
constexpr uint32_t kHeaderSize = 16;

// A block of size bytes aligned to alignment (a power of two; under 4 counts as 4), or
// null when the system has no memory left, the size does not fit in 32 bits or the
// alignment is not a power of two up to 1 GB. Tag only labels the request.
void* Alloc(size_t size, size_t alignment = 4);
void* AllocTagged(int tag, size_t size, size_t alignment = 4);

// Frees a block of Alloc. Null is ignored. A damaged header aborts the program:
// writing before a block is a bug that must not spread further.
void Free(void* block);

// Raw size + 16 for a live block, 0 for null.
uint32_t GetBlockSize(const void* block);

// Running total of GetBlockSize over the live blocks. The tag is ignored.
uint32_t GetBytesInUse(int tag = 0);

// The highest GetBytesInUse since the last reset (or the start); a reset starts it at
// the bytes in use now. For tests and memory reports.
uint64_t GetPeakBytesInUse();
// Bytes (headers included) of every block allocated since the start; never goes down.
// The difference over a stretch of work is what it allocated (benchmarks, memory reports).
uint64_t GetBytesAllocatedTotal();
void ResetPeakBytesInUse();

// The budget the object cache measures against, fixed when the heap is made;
// SetBudget is for start-up (before anything reads it) and for tests.
uint32_t GetBudget(int tag = 0);
void SetBudget(uint32_t bytes);

// Tests only: the n-th allocation from now (1 = the next one, on any thread) answers null
// as if the system had no memory left; 0 switches the failure off. One failure per call.
void FailNthAllocation(uint32_t n);

} // namespace EngineHeap
