#include "Platform/Audio/AudioMemory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace plat {
namespace {

void* DefaultAlloc(unsigned size, unsigned) { return std::malloc(size); }
void* DefaultRealloc(void* block, unsigned size, unsigned) { return std::realloc(block, size); }
void DefaultFree(void* block, unsigned) { std::free(block); }

// Each block carries its size in front, so the statistics need no table. 16 bytes keep
// the payload as aligned as the callback's block (8 at least) and float mixing at 16.
constexpr size_t kHeader = 16;
constexpr size_t kMaxBlock = 0xFFFFFFFFu - kHeader;

struct Callbacks {
    AudioAllocCallback alloc = DefaultAlloc;
    AudioReallocCallback realloc = DefaultRealloc;
    AudioFreeCallback free = DefaultFree;
};

// Read without a lock by every allocation; replaced only while no block is held.
Callbacks gCallbacks;
std::atomic<int64_t> gCurrent{0};
std::atomic<int64_t> gMaximum{0};
std::atomic<bool> gFailed{false};
std::mutex gInstallLock;

void Charge(int64_t delta) {
    const int64_t now = gCurrent.fetch_add(delta) + delta;
    int64_t peak = gMaximum.load();
    while (now > peak && !gMaximum.compare_exchange_weak(peak, now)) {}
}

}  // namespace

AudioResult AudioMemoryInitialize(void* pool, int, AudioAllocCallback alloc,
                                  AudioReallocCallback realloc, AudioFreeCallback free,
                                  unsigned) {
    if (pool || !alloc || !realloc || !free) return kAudioInvalidArgument;
    std::lock_guard<std::mutex> hold(gInstallLock);
    if (gCurrent.load() != 0) return kAudioWrongState;
    gCallbacks = Callbacks{alloc, realloc, free};
    gMaximum = 0;
    return kAudioOk;
}

AudioResult AudioMemoryGetStats(int* current, int* maximum, bool) {
    auto clamp = [](int64_t v) { return v > INT32_MAX ? INT32_MAX : int(v); };
    if (current) *current = clamp(gCurrent.load());
    if (maximum) *maximum = clamp(gMaximum.load());
    return kAudioOk;
}

namespace audio {

void* MemAlloc(size_t size) {
    if (size > kMaxBlock) {
        gFailed = true;
        return nullptr;
    }
    const unsigned total = unsigned(size + kHeader);
    auto* raw = static_cast<unsigned char*>(gCallbacks.alloc(total, 0));
    if (!raw) {
        gFailed = true;
        return nullptr;
    }
    *reinterpret_cast<uint64_t*>(raw) = total;
    Charge(total);
    return raw + kHeader;
}

void* MemRealloc(void* block, size_t size) {
    if (!block) return MemAlloc(size);
    if (size > kMaxBlock) {
        gFailed = true;
        return nullptr;
    }
    auto* raw = static_cast<unsigned char*>(block) - kHeader;
    const uint64_t old = *reinterpret_cast<uint64_t*>(raw);
    const unsigned total = unsigned(size + kHeader);
    auto* grown = static_cast<unsigned char*>(gCallbacks.realloc(raw, total, 0));
    if (!grown) {
        gFailed = true;
        return nullptr;
    }
    *reinterpret_cast<uint64_t*>(grown) = total;
    Charge(int64_t(total) - int64_t(old));
    return grown + kHeader;
}

void MemFree(void* block) {
    if (!block) return;
    auto* raw = static_cast<unsigned char*>(block) - kHeader;
    Charge(-int64_t(*reinterpret_cast<uint64_t*>(raw)));
    gCallbacks.free(raw, 0);
}

bool TakeAllocationFailure() { return gFailed.exchange(false); }

}  // namespace audio
}  // namespace plat
