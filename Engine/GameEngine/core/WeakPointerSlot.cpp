#include "core/WeakPointerSlot.h"

#include <new>

#include "core/EngineHeap.h"

// Slots come from the engine heap until the "WeakPointerSlot" block pool exists.
WeakPointerSlot* WeakPointerSlot::Alloc() {
    void* block = EngineHeap::Alloc(sizeof(WeakPointerSlot), alignof(WeakPointerSlot));
    return block ? new (block) WeakPointerSlot() : nullptr;
}

void WeakPointerSlot::Free(WeakPointerSlot* slot) {
    if (!slot) return;
    slot->~WeakPointerSlot();
    EngineHeap::Free(slot);
}
