#pragma once
// A per-thread value: one entry of every thread's ThreadLocalBlock.
#include "core/ThreadLocalBlock.h"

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

    // The destructor registered for a slot index; null when none.
    static Destructor GetDestructor(int index);

private:
    int mIndex;
};
