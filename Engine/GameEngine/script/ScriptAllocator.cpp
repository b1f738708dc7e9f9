#include "script/ScriptAllocator.h"

#include <algorithm>
#include <cstring>

#include "core/EngineHeap.h"
#include "core/TLSFHeap.h"
#include "script/ScriptInterrupt.h"

namespace {

constexpr int kScriptHeapTag = 1;
constexpr int kLargeBlockTag = -2;
// Lua keeps doubles and pointers in its blocks: 16 bytes keeps any of them aligned.
constexpr size_t kLargeBlockAlignment = 16;

// The heap and its block live until the process ends.
struct ScriptHeapHolder {
    TLSFHeap mHeap;
    void* mpBlock = nullptr;
    ~ScriptHeapHolder() { EngineHeap::Free(mpBlock); }
};
ScriptHeapHolder& Holder() {
    static ScriptHeapHolder sHolder;
    return sHolder;
}

// 64-bit: the sum of live large blocks can pass 2 GiB, where a 32-bit sum would wrap
// negative and the budget check would stop seeing it.
int64_t gLargeBlockBytes = 0;

bool InScriptHeap(const void* block) {
    TLSFHeap* heap = GetScriptHeap();
    return heap && heap->Contains(block);
}

int64_t gLargeBlockLimit = kDefaultScriptMemoryLimit;

// Step 3 of the allocator: block null or in the script heap. Only a growing block is held to
// the limit: Lua cannot take a refused shrink (it shrinks while it collects).
void* AllocFromScriptHeapSide(void* block, size_t oldSize, size_t newSize, bool growing) {
    TLSFHeap* heap = GetScriptHeap();
    if (newSize < kScriptLargeBlockSize && heap) {
        if (void* p = heap->Realloc(block, newSize)) return p;
    }
    const int64_t limit = gLargeBlockLimit + (IsInScriptCall() ? 0 : kScriptEngineHeadroom);
    if (growing && (newSize > size_t(limit) || gLargeBlockBytes > limit - int64_t(newSize)))
        return nullptr; // Lua raises its memory error in the script that asked
    void* fresh = EngineHeap::AllocTagged(kLargeBlockTag, newSize, kLargeBlockAlignment);
    if (!fresh) return nullptr; // Lua raises its memory error and still owns the old block
    gLargeBlockBytes += int64_t(EngineHeap::GetBlockSize(fresh));
    if (block) {
        std::memcpy(fresh, block, std::min(oldSize, newSize));
        heap->Free(block);
    }
    return fresh;
}

} // namespace

bool CreateScriptHeap() {
    ScriptHeapHolder& h = Holder();
    if (h.mpBlock) return true;
    void* block = EngineHeap::AllocTagged(kScriptHeapTag, kScriptHeapSize, 32);
    if (!block) return false;
    if (!h.mHeap.Initialize(kScriptHeapTag, block, static_cast<char*>(block) + kScriptHeapSize)) {
        EngineHeap::Free(block);
        return false;
    }
    h.mpBlock = block;
    return true;
}

TLSFHeap* GetScriptHeap() {
    ScriptHeapHolder& h = Holder();
    return h.mpBlock ? &h.mHeap : nullptr;
}

void* GetScriptHeapBlock() { return Holder().mpBlock; }

void ScriptLuaFree(void* block) {
    if (!block) return;
    if (InScriptHeap(block)) {
        GetScriptHeap()->Free(block);
        return;
    }
    gLargeBlockBytes -= int64_t(EngineHeap::GetBlockSize(block));
    EngineHeap::Free(block);
}

void* ScriptLuaAlloc(void*, void* block, size_t oldSize, size_t newSize) {
    if (block && newSize == oldSize) return block;
    if (newSize == 0) {
        ScriptLuaFree(block);
        return nullptr;
    }
    const bool growing = !block || newSize > oldSize;
    if (!block || InScriptHeap(block)) return AllocFromScriptHeapSide(block, oldSize, newSize, growing);
    // An engine-heap block: a fresh one by the rule above, so a shrinking block can move
    // back into the script heap.
    void* fresh = AllocFromScriptHeapSide(nullptr, 0, newSize, growing);
    if (!fresh) return nullptr; // Lua keeps the old block
    std::memcpy(fresh, block, std::min(oldSize, newSize));
    ScriptLuaFree(block);
    return fresh;
}

int64_t GetScriptLargeBlockBytes() { return gLargeBlockBytes; }

void SetScriptMemoryLimit(int64_t bytes) { gLargeBlockLimit = bytes > 0 ? bytes : kDefaultScriptMemoryLimit; }
int64_t GetScriptMemoryLimit() { return gLargeBlockLimit; }
void SetScriptLargeBlockBytesForTest(int64_t bytes) { gLargeBlockBytes = bytes; }

bool IsScriptMemoryNearCap() { return gLargeBlockBytes > gLargeBlockLimit / 4 * 3; }

bool IsScriptMemoryOverBudget() {
    if (gLargeBlockBytes > kScriptLargeBlockBudget) return true;
    TLSFHeap* heap = GetScriptHeap();
    return heap && heap->GetFillRatio() >= kScriptHeapFillBudget;
}
