#include "core/ThreadScratch.h"

#include <cstdint>

#include "core/EngineHeap.h"
#include "core/ThreadLocalBlock.h"

namespace {

struct Stack {
    char* mpBase = nullptr;
    size_t mSize = 0;
    size_t mTop = 0;
    bool mLocked = false;

    void Release() {
        EngineHeap::Free(mpBase);
        mpBase = nullptr;
        mSize = mTop = 0;
        mLocked = false;
    }
    // A thread that never called Destroy still gives its stack back.
    ~Stack() { Release(); }
};

thread_local Stack tStack;

} // namespace

namespace ThreadScratch {

bool CreateDefault() { return Create(kDefaultSize); }

bool Create(size_t bytes) {
    if (tStack.mpBase) return true;
    if (bytes == 0) return false;
    auto* base = static_cast<char*>(EngineHeap::AllocTagged(-1, bytes, 32));
    if (!base) return false;
    tStack.mpBase = base;
    tStack.mSize = bytes;
    tStack.mTop = 0;
    tStack.mLocked = false;
    return true;
}

void Destroy() { tStack.Release(); }

ThreadLocalBlock* GetBlock() { return ThreadLocalBlock::GetCurrent(true); }

bool Exists() { return tStack.mpBase != nullptr; }

size_t FreeBytes() {
    if (!tStack.mpBase || tStack.mLocked) return 0;
    return tStack.mSize - tStack.mTop;
}

bool IsLocked() { return tStack.mLocked; }

size_t Lock() {
    const size_t free = FreeBytes();
    tStack.mLocked = tStack.mpBase != nullptr;
    return free;
}

void Unlock() { tStack.mLocked = false; }

size_t GetMark() { return tStack.mTop; }

void SetMark(size_t mark) {
    if (tStack.mpBase && mark <= tStack.mSize) tStack.mTop = mark;
}

void* Alloc(size_t size, size_t alignment) {
    Stack& s = tStack;
    if (!s.mpBase || s.mLocked || alignment == 0 || (alignment & (alignment - 1))) return nullptr;
    const auto base = reinterpret_cast<uintptr_t>(s.mpBase);
    const uintptr_t at = (base + s.mTop + alignment - 1) & ~uintptr_t(alignment - 1);
    const size_t offset = at - base;
    if (offset > s.mSize || size > s.mSize - offset) return nullptr;
    s.mTop = offset + size;
    return reinterpret_cast<void*>(at);
}

} // namespace ThreadScratch
