#include "core/ComputedValueBase.h"

#include "core/BlockPool.h"
#include "core/EngineHeap.h"

ComputedValueBase::~ComputedValueBase() = default;

void ComputedValueBase::Release(ComputedValueBase* value) {
    if (!value) return;
    void* block = value->mpOwnBlock;
    BlockPool* pool = value->mpOwnPool;
    value->~ComputedValueBase();
    if (pool) pool->Free(block);
    else EngineHeap::Free(block);  // null for caller storage
}
