#pragma once
// Live and peak bytes of every malloc and new, through the sanitizer's allocator hooks
// (ASan builds only; elsewhere the gauge reads 0 and HeapGauge::kGauged is false).
// Header-only: the fuzz replay and the reader tests of several layers share it.
//
//   test::HeapPeak peak;          // starts at the bytes live now
//   ... read a hostile file ...
//   EXPECT_LE(peak.Growth(), 16 << 20);
#include <atomic>
#include <cstddef>
#include <cstdint>

#ifdef GE_ASAN
// The sanitizer runtime's allocator interface (g++ ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace test {

struct HeapGauge {
    static inline std::atomic<int64_t> sLive{0};
    static inline std::atomic<int64_t> sPeak{0};
#ifdef GE_ASAN
    static constexpr bool kGauged = true;
    static void OnMalloc(const volatile void*, size_t size) {
        const int64_t live = sLive.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size);
        int64_t peak = sPeak.load(std::memory_order_relaxed);
        while (live > peak && !sPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
        }
    }
    static void OnFree(const volatile void* p) {
        if (p) sLive.fetch_sub(int64_t(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
    }
    static inline const bool sHooked = (__sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree), true);
#else
    static constexpr bool kGauged = false;
#endif
};

// The peak growth of live heap bytes from its construction on.
class HeapPeak {
public:
    HeapPeak() : mBefore(HeapGauge::sLive.load()) {
#ifdef GE_ASAN
        (void)HeapGauge::sHooked;
#endif
        HeapGauge::sPeak.store(mBefore);
    }
    int64_t Growth() const { return HeapGauge::sPeak.load() - mBefore; }

private:
    int64_t mBefore;
};

} // namespace test
