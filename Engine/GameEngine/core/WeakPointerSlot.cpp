#include "core/WeakPointerSlot.h"

#include <new>

#include "core/BlockPool.h"

namespace {

// Never destroyed: weak pointers in static objects let go of their slots during exit.
BlockPool& SlotPool() {
    static BlockPool* pool = new BlockPool(false, "WeakPointerSlot", sizeof(WeakPointerSlot), 512, 256, -2);
    return *pool;
}

} // namespace

WeakPointerSlot* WeakPointerSlot::Alloc() {
    void* block = SlotPool().Alloc(sizeof(WeakPointerSlot), "WeakPointerSlot");
    return block ? new (block) WeakPointerSlot() : nullptr;
}

void WeakPointerSlot::Free(WeakPointerSlot* slot) {
    if (!slot) return;
    slot->~WeakPointerSlot();
    SlotPool().Free(slot);
}

size_t WeakPointerSlot::CountInUse() { return SlotPool().GetBytesInUse() / SlotPool().GetBlockSize(); }
