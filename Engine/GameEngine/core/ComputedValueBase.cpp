#include "core/ComputedValueBase.h"

#include "core/EngineHeap.h"

ComputedValueBase::~ComputedValueBase() = default;

void ComputedValueBase::Release(ComputedValueBase* value) {
    if (!value) return;
    void* block = value->mpOwnBlock;
    value->~ComputedValueBase();
    EngineHeap::Free(block);  // null for caller storage
}
