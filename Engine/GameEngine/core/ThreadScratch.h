#pragma once
// Each thread's scratch stack: a bump allocator released by setting a saved mark back.
// The main thread gets one at start-up (CreateDefault); threads made by Thread::Create
// get one of their record's scratch size; other threads have none.
#include <cstddef>

struct ThreadLocalBlock;

namespace ThreadScratch {

constexpr size_t kDefaultSize = 4u << 20;

// The main thread's 4 MB stack; nothing when the thread has one already.
bool CreateDefault();
// Gives the calling thread a stack of bytes bytes; nothing (true) when it has one.
// False for 0 bytes or when the engine heap has no memory.
bool Create(size_t bytes);
// Frees the calling thread's stack. Thread exit frees it too.
void Destroy();

// The calling thread's local data block, made on first use.
ThreadLocalBlock* GetBlock();

bool Exists();
// Free bytes; 0 when there is no stack or it is locked.
size_t FreeBytes();
bool IsLocked();
// Locks the stack (Alloc then fails) and returns the free bytes it had.
size_t Lock();
void Unlock();

// The current top (0 without a stack).
size_t GetMark();
// Sets the top back to mark, releasing every block taken after it; nothing without a
// stack. A mark beyond the stack's size is ignored.
void SetMark(size_t mark);
// size bytes at alignment (a power of two) on top of the stack; null, with nothing
// taken, when there is no stack, it is locked, or the block does not fit.
void* Alloc(size_t size, size_t alignment = 4);

// Takes the mark at construction and sets it back at destruction, releasing everything
// allocated in the scope.
class ScopedMark {
public:
    ScopedMark() : mMark(GetMark()) {}
    ~ScopedMark() { SetMark(mMark); }
    ScopedMark(const ScopedMark&) = delete;
    ScopedMark& operator=(const ScopedMark&) = delete;

private:
    size_t mMark;
};

} // namespace ThreadScratch
