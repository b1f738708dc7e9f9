#pragma once
// WeakPointerSlot: what the weak pointers to one object share. The object clears
// mpObject when it dies; the slot itself lives until the last weak pointer lets go.
// Not locked: slots belong to the thread that owns their objects. Slots come from the
// "WeakPointerSlot" block pool, which any thread may use.
#include <cstddef>

class WeakPointerID;

struct WeakPointerSlot {
    WeakPointerID* mpObject = nullptr;
    int mWeakCount = 0;

    // A fresh slot {null, 0}, or null when memory is exhausted.
    static WeakPointerSlot* Alloc();
    // Returns a slot of Alloc. Null is ignored.
    static void Free(WeakPointerSlot* slot);
    // Slots taken and not yet returned (for leak checks).
    static size_t CountInUse();
};
