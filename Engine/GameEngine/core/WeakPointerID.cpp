#include "core/WeakPointerID.h"

#include "core/WeakPointerSlot.h"

WeakPointerID::~WeakPointerID() {
    WeakPointerSlot* slot = mpWeakPointerSlot;
    if (!slot) return;
    mpWeakPointerSlot = nullptr;
    if (slot->mWeakCount > 0)
        slot->mpObject = nullptr;
    else
        WeakPointerSlot::Free(slot);
}
