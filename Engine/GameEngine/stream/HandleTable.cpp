#include "stream/HandleTable.h"

#include <new>

HandleTableBase::HandleTableBase(uint32_t capacity, int generationBits)
    : mpSlots(nullptr),
      mCapacity(capacity > (1u << kSlotBits) - 1 ? (1u << kSlotBits) - 1 : capacity),
      mGenerationLimit(uint64_t(1) << (generationBits < 1 ? 1 : generationBits > 52 ? 52 : generationBits)) {
    mpSlots = new (std::nothrow) Slot[mCapacity];
    if (!mpSlots) return;
    // Every slot free, each chained to the next; the last ends the chain.
    for (uint32_t i = 0; i < mCapacity; ++i) mpSlots[i].mNextFree = i + 1 < mCapacity ? int32_t(i + 1) : -1;
    mFirstFree = mCapacity ? 0 : -1;
}

HandleTableBase::~HandleTableBase() {
    if (!mpSlots) return;
    for (uint32_t i = 0; i < mCapacity; ++i)
        if (mpSlots[i].mRefCount) delete mpSlots[i].mpObject;
    delete[] mpSlots;
}

ObjectHandle HandleTableBase::Add(ObjectBase* object) {
    if (!object) return 0;
    std::lock_guard<std::mutex> lock(mLock);
    if (mFirstFree < 0) return 0;
    const uint32_t index = uint32_t(mFirstFree);
    Slot& slot = mpSlots[index];
    mFirstFree = slot.mNextFree;
    slot.mNextFree = -1;
    slot.mpObject = object;
    slot.mRefCount = 1;
    slot.mbLive = true;
    if (++mLiveCount > mHighWater) mHighWater = mLiveCount;
    return (slot.mGeneration << kSlotBits) | (index + 1);
}

HandleTableBase::Slot* HandleTableBase::FindLive(ObjectHandle handle) {
    const uint64_t number = handle & ((uint64_t(1) << kSlotBits) - 1);
    if (number == 0 || number > mCapacity || !mpSlots) return nullptr;
    Slot& slot = mpSlots[number - 1];
    if (!slot.mbLive || slot.mGeneration != handle >> kSlotBits) return nullptr;
    return &slot;
}

HandleTableBase::ObjectBase* HandleTableBase::DropLocked(uint32_t index) {
    Slot& slot = mpSlots[index];
    if (--slot.mRefCount) return nullptr;
    ObjectBase* object = slot.mpObject;
    slot.mpObject = nullptr;
    --mLiveCount;
    if (slot.mGeneration >= mGenerationLimit) {
        // Wrapping would bring old handles back to life: the slot is never used again.
        ++mRetiredCount;
    } else {
        slot.mNextFree = mFirstFree;
        mFirstFree = int32_t(index);
    }
    return object;
}

HandleTableBase::ObjectBase* HandleTableBase::Lookup(ObjectHandle handle) {
    std::lock_guard<std::mutex> lock(mLock);
    Slot* slot = FindLive(handle);
    if (!slot) return nullptr;
    ++slot->mRefCount;
    return slot->mpObject;
}

void HandleTableBase::ReleaseLookup(ObjectHandle handle) {
    ObjectBase* doomed = nullptr;
    {
        std::lock_guard<std::mutex> lock(mLock);
        const uint64_t number = handle & ((uint64_t(1) << kSlotBits) - 1);
        if (number == 0 || number > mCapacity || !mpSlots) return;
        // The handle may have been removed since the lookup; its reference still counts.
        Slot& slot = mpSlots[number - 1];
        const uint64_t generation = handle >> kSlotBits;
        const bool current = slot.mbLive ? slot.mGeneration == generation : slot.mGeneration == generation + 1;
        if (!current || slot.mRefCount == 0) return;
        doomed = DropLocked(uint32_t(number - 1));
    }
    delete doomed;
}

bool HandleTableBase::Remove(ObjectHandle handle) {
    ObjectBase* doomed = nullptr;
    {
        std::lock_guard<std::mutex> lock(mLock);
        Slot* slot = FindLive(handle);
        if (!slot) return false;
        slot->mbLive = false;
        ++slot->mGeneration;
        doomed = DropLocked(uint32_t(slot - mpSlots));
    }
    delete doomed;
    return true;
}

uint32_t HandleTableBase::GetLiveCount() {
    std::lock_guard<std::mutex> lock(mLock);
    return mLiveCount;
}

uint32_t HandleTableBase::GetHighWater() {
    std::lock_guard<std::mutex> lock(mLock);
    return mHighWater;
}

uint32_t HandleTableBase::GetRetiredCount() {
    std::lock_guard<std::mutex> lock(mLock);
    return mRetiredCount;
}
