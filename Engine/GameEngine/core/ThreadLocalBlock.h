#pragma once
// Per-thread data: each thread that asks gets a block holding one value per
// ThreadLocalSlot (core/ThreadLocalSlot.h). When a thread ends, the slots' destructors run for its non-null values.
#include <cstddef>

struct ThreadLocalBlock {
    static constexpr int kMaxSlots = 64;
    void* mValues[kMaxSlots];

    // Set-up at engine start: the calling (main) thread's block, zeroed.
    static void Initialize();
    // Last shutdown step: runs the slot destructors for every thread's non-null values
    // and frees every block. Other threads must have ended (or never touch their data
    // again); a thread that asks afterwards gets a fresh block.
    static void Shutdown();
    // The calling thread's block; made on first use when create is true, else null.
    static ThreadLocalBlock* GetCurrent(bool create);
    // Blocks alive now (for leak checks).
    static size_t GetLiveCount();
};
