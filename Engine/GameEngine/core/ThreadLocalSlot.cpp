#include "core/ThreadLocalSlot.h"

#include <atomic>

namespace {

std::atomic<int> gNextSlot{0};
// Constant-initialised, so slots made by any static initialiser find it ready.
std::atomic<ThreadLocalSlot::Destructor> gDestructors[ThreadLocalBlock::kMaxSlots];

} // namespace

ThreadLocalSlot::ThreadLocalSlot(Destructor destructor)
    : mIndex(gNextSlot.fetch_add(1, std::memory_order_relaxed)) {
    if (mIndex < ThreadLocalBlock::kMaxSlots) gDestructors[mIndex].store(destructor, std::memory_order_release);
}

ThreadLocalSlot::Destructor ThreadLocalSlot::GetDestructor(int index) {
    if (index < 0 || index >= ThreadLocalBlock::kMaxSlots) return nullptr;
    return gDestructors[index].load(std::memory_order_acquire);
}

void* ThreadLocalSlot::Get() const {
    if (mIndex >= ThreadLocalBlock::kMaxSlots) return nullptr;
    ThreadLocalBlock* block = ThreadLocalBlock::GetCurrent(false);
    return block ? block->mValues[mIndex] : nullptr;
}

bool ThreadLocalSlot::Set(void* value) {
    if (mIndex >= ThreadLocalBlock::kMaxSlots) return false;
    ThreadLocalBlock* block = ThreadLocalBlock::GetCurrent(true);
    if (!block) return false;
    block->mValues[mIndex] = value;
    return true;
}
