#pragma once
// HashKeySet: a set of 64-bit keys that are already hashes (Symbol CRCs), in one flat
// open-addressed array: no allocation per key, and a probe reads one cache line where a
// node-based set reads a bucket and a node. Linear probing; the array doubles above 3/4
// full; erasing shifts the probe run back, leaving no tombstones. Clear keeps the array, so
// a set filled again and again allocates once.
//
// Arrays come from HashKeySetArrays, which keeps the ones a thread lets go (one of each
// size, up to a bound) for the next set: a set made and dropped per use, as a walk's set
// of visited nodes is, would otherwise have the C library give a large array back to the
// system and fault its pages in afresh on the next use. Key 0 marks an empty slot and is
// held apart. Not thread-safe.
#include <cstddef>
#include <cstdint>

namespace HashKeySetArrays {
// A zeroed array of slots (a power of two) entries; throws std::bad_alloc when the heap
// refuses.
uint64_t* Take(size_t slots);
// Hands back an array of Take; kept for the next Take of that size on this thread when
// none is kept yet and it is not above the bound, else freed. Null is ignored.
void Give(uint64_t* array, size_t slots);
} // namespace HashKeySetArrays

class HashKeySet {
public:
    HashKeySet() = default;
    HashKeySet(const HashKeySet& other);
    HashKeySet(HashKeySet&& other) noexcept { Swap(other); }
    HashKeySet& operator=(HashKeySet other) noexcept {
        Swap(other);
        return *this;
    }
    ~HashKeySet() { HashKeySetArrays::Give(mSlots, mSize); }

    bool Contains(uint64_t key) const {
        if (key == 0) return mbHasZero;
        if (!mSlots) return false;
        for (size_t i = Home(key);; i = (i + 1) & mMask) {
            if (mSlots[i] == key) return true;
            if (mSlots[i] == 0) return false;
        }
    }
    // False when the key was present already; throws std::bad_alloc when the array must grow
    // and the heap refuses (the set is unchanged then).
    bool Insert(uint64_t key) {
        if (key == 0) {
            const bool added = !mbHasZero;
            mbHasZero = true;
            mCount += added;
            return added;
        }
        if ((mCount + 1) * 4 > mSize * 3) Grow();
        uint64_t& slot = Probe(key);
        if (slot) return false;
        slot = key;
        ++mCount;
        return true;
    }
    // False when the key was absent.
    bool Erase(uint64_t key);
    // Empties the set and keeps its array.
    void Clear();
    size_t Size() const { return mCount; }
    size_t Capacity() const { return mSize; }
    void Swap(HashKeySet& other) noexcept;

private:
    static constexpr size_t kMinSlots = 32;

    size_t Home(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mMask; }
    uint64_t& Probe(uint64_t key) {
        size_t i = Home(key);
        while (mSlots[i] && mSlots[i] != key) i = (i + 1) & mMask;
        return mSlots[i];
    }
    void Grow();

    uint64_t* mSlots = nullptr;
    size_t mSize = 0;
    size_t mCount = 0;
    size_t mMask = 0;
    bool mbHasZero = false;
};
