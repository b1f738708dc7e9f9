#include "core/AsyncWork.h"

#include <atomic>

#include "core/EngineHeap.h"

namespace {
std::atomic<void*> gToken{nullptr};
}

namespace AsyncWork {

bool CreateToken() {
    if (gToken.load()) return true;
    void* block = EngineHeap::Alloc(1);
    if (!block) return false;
    *static_cast<unsigned char*>(block) = 0;
    void* expected = nullptr;
    if (!gToken.compare_exchange_strong(expected, block)) EngineHeap::Free(block);
    return true;
}

void DestroyToken() { EngineHeap::Free(gToken.exchange(nullptr)); }

void* GetToken() { return gToken.load(); }

} // namespace AsyncWork
