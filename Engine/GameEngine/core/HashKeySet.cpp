#include "core/HashKeySet.h"

#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "core/EngineHeap.h"

namespace HashKeySetArrays {
namespace {

// Sizes are powers of two; arrays of up to 2^17 slots (1 MB) are kept, at most one of
// each size, so a thread holds under 2 MB.
constexpr unsigned kKeptSizes = 18;

// Set once the thread's kept arrays are gone: a set that outlives them (a static one, freed
// after the thread's locals) frees its array instead.
thread_local bool tKeptGone = false;

struct Kept {
    uint64_t* mArrays[kKeptSizes] = {};
    ~Kept() {
        tKeptGone = true;
        for (uint64_t* array : mArrays) EngineHeap::Free(array);
    }
};

Kept& ThisThread() {
    thread_local Kept kept;
    return kept;
}

bool Keepable(size_t slots, unsigned& k) {
    if (tKeptGone || !std::has_single_bit(slots)) return false;
    k = unsigned(std::countr_zero(slots));
    return k < kKeptSizes;
}

} // namespace

uint64_t* Take(size_t slots) {
    unsigned k = 0;
    uint64_t* array = nullptr;
    if (Keepable(slots, k)) std::swap(array, ThisThread().mArrays[k]);
    if (!array) array = static_cast<uint64_t*>(EngineHeap::AllocTagged(-1, slots * sizeof(uint64_t), 8));
    if (!array) throw std::bad_alloc();
    std::memset(array, 0, slots * sizeof(uint64_t));
    return array;
}

void Give(uint64_t* array, size_t slots) {
    if (!array) return;
    unsigned k = 0;
    if (Keepable(slots, k)) {
        uint64_t*& kept = ThisThread().mArrays[k];
        if (!kept) {
            kept = array;
            return;
        }
    }
    EngineHeap::Free(array);
}

} // namespace HashKeySetArrays

HashKeySet::HashKeySet(const HashKeySet& other)
    : mSize(other.mSize), mCount(other.mCount), mMask(other.mMask), mbHasZero(other.mbHasZero) {
    if (other.mSlots) {
        mSlots = HashKeySetArrays::Take(mSize);
        std::memcpy(mSlots, other.mSlots, mSize * sizeof(uint64_t));
    }
}

void HashKeySet::Swap(HashKeySet& other) noexcept {
    std::swap(mSlots, other.mSlots);
    std::swap(mSize, other.mSize);
    std::swap(mCount, other.mCount);
    std::swap(mMask, other.mMask);
    std::swap(mbHasZero, other.mbHasZero);
}

bool HashKeySet::Erase(uint64_t key) {
    if (key == 0) {
        const bool had = mbHasZero;
        mbHasZero = false;
        mCount -= had;
        return had;
    }
    if (!mSlots) return false;
    uint64_t* slot = &Probe(key);
    if (!*slot) return false;
    // Moves back each later key of the run whose home does not lie after the hole.
    size_t hole = size_t(slot - mSlots);
    for (size_t i = (hole + 1) & mMask; mSlots[i]; i = (i + 1) & mMask) {
        if (((i - Home(mSlots[i])) & mMask) >= ((i - hole) & mMask)) {
            mSlots[hole] = mSlots[i];
            hole = i;
        }
    }
    mSlots[hole] = 0;
    --mCount;
    return true;
}

void HashKeySet::Clear() {
    if (mCount > (mbHasZero ? 1u : 0u)) std::memset(mSlots, 0, mSize * sizeof(uint64_t));
    mCount = 0;
    mbHasZero = false;
}

void HashKeySet::Grow() {
    const size_t size = mSize ? mSize * 2 : kMinSlots;
    uint64_t* const old = mSlots;
    const size_t oldSize = mSize;
    mSlots = HashKeySetArrays::Take(size); // on a throw nothing has changed yet
    mSize = size;
    mMask = size - 1;
    for (size_t i = 0; i < oldSize; ++i)
        if (old[i]) Probe(old[i]) = old[i];
    HashKeySetArrays::Give(old, oldSize);
}
