#pragma once
// HashKeySet: a set of 64-bit keys that are already hashes (Symbol CRCs), in one flat
// open-addressed array: no allocation per key, and a probe reads one cache line where a
// node-based set reads a bucket and a node. Linear probing; the array doubles above 3/4
// full. Keys are only added and the whole set cleared (Clear keeps the array, so a set
// filled again and again allocates once). The array comes from the engine heap, which keeps
// what a set gives back: a set made and dropped per use would otherwise map and fault in
// fresh pages each time it grows past the C library's mapping threshold. Key 0 marks an
// empty slot and is held apart. Not thread-safe.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/StdAllocator.h"

class HashKeySet {
public:
    bool Contains(uint64_t key) const {
        if (key == 0) return mbHasZero;
        if (mSlots.empty()) return false;
        for (size_t i = Home(key);; i = (i + 1) & mMask) {
            if (mSlots[i] == key) return true;
            if (mSlots[i] == 0) return false;
        }
    }
    // False when the key was present already.
    bool Insert(uint64_t key) {
        if (key == 0) {
            const bool added = !mbHasZero;
            mbHasZero = true;
            mCount += added;
            return added;
        }
        if ((mCount + 1) * 4 > mSlots.size() * 3) Grow();
        uint64_t& slot = Probe(key);
        if (slot) return false;
        slot = key;
        ++mCount;
        return true;
    }
    // Empties the set and keeps its array.
    void Clear() {
        if (mCount) mSlots.assign(mSlots.size(), 0);
        mCount = 0;
        mbHasZero = false;
    }
    size_t Size() const { return mCount; }

private:
    static constexpr size_t kMinSlots = 32;

    size_t Home(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mMask; }
    uint64_t& Probe(uint64_t key) {
        size_t i = Home(key);
        while (mSlots[i] && mSlots[i] != key) i = (i + 1) & mMask;
        return mSlots[i];
    }
    void Grow() {
        Slots old;
        old.swap(mSlots);
        mSlots.assign(old.empty() ? kMinSlots : old.size() * 2, 0);
        mMask = mSlots.size() - 1;
        for (const uint64_t key : old)
            if (key) Probe(key) = key;
    }

    using Slots = std::vector<uint64_t, StdAllocator<uint64_t>>;
    Slots mSlots;
    size_t mCount = 0;
    size_t mMask = 0;
    bool mbHasZero = false;
};
