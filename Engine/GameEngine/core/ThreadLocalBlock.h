#pragma once
// Per-thread data: each thread that asks gets a block holding one value per
// ThreadLocalSlot. When a thread ends, the slots' destructors run for its non-null values.
#include <cstddef>

class ThreadLocalSlot;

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

class ThreadLocalSlot {
public:
    using Destructor = void (*)(void* value);
    // Takes the next slot index (an atomic counter), normally at static initialisation.
    // Beyond ThreadLocalBlock::kMaxSlots the slot is invalid: Get null, Set false.
    explicit ThreadLocalSlot(Destructor destructor = nullptr);
    ThreadLocalSlot(const ThreadLocalSlot&) = delete;
    ThreadLocalSlot& operator=(const ThreadLocalSlot&) = delete;

    // The calling thread's value; null when it has none or no thread data.
    void* Get() const;
    // Stores the calling thread's value, making its block when needed. False for an
    // invalid slot or when no block can be made.
    bool Set(void* value);
    int GetIndex() const { return mIndex; }

private:
    int mIndex;
};
