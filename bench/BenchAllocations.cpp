// The program's operator new and delete, counting bytes. The helpers stay out of line so
// that no caller sees malloc paired with a delete.
#include "BenchAllocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> gBenchNewBytes{0};

[[gnu::noinline]] void* BenchTake(std::size_t size) noexcept {
    gBenchNewBytes.fetch_add(size, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
[[gnu::noinline]] void BenchGive(void* p) noexcept { std::free(p); }
} // namespace

uint64_t BenchNewBytes() { return gBenchNewBytes.load(std::memory_order_relaxed); }

void* operator new(std::size_t size) {
    if (void* p = BenchTake(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = BenchTake(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return BenchTake(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return BenchTake(size); }
void operator delete(void* p) noexcept { BenchGive(p); }
void operator delete[](void* p) noexcept { BenchGive(p); }
void operator delete(void* p, std::size_t) noexcept { BenchGive(p); }
void operator delete[](void* p, std::size_t) noexcept { BenchGive(p); }
