#pragma once
// HashIndex: 64-bit keys that are already hashes (Symbol CRCs) to non-null pointers, in one
// flat open-addressed array. A lookup reads one slot, usually in one cache line, where a
// node-based map reads a bucket and a node. Linear probing; the array doubles above half
// full and halves below an eighth, so it stays sized for what it holds. Erasing shifts the
// probe run back, leaving no tombstones. Not thread-safe.
#include <cstddef>
#include <cstdint>
#include <vector>

template <class T> class HashIndex {
public:
    // The value of key, or null.
    T* Find(uint64_t key) const {
        if (mSlots.empty()) return nullptr;
        for (size_t i = Home(key);; i = (i + 1) & mMask) {
            const Slot& s = mSlots[i];
            if (!s.mpValue) return nullptr;
            if (s.mKey == key) return s.mpValue;
        }
    }
    // Adds key unless present; false (the index unchanged) when present or value is null.
    bool Insert(uint64_t key, T* value) {
        if (!value) return false;
        if ((mCount + 1) * 2 > mSlots.size()) Resize(mSlots.empty() ? kMinSlots : mSlots.size() * 2);
        Slot* s = Probe(key);
        if (s->mpValue) return false;
        *s = {key, value};
        ++mCount;
        return true;
    }
    // Replaces the value of a present key; false when absent (or value is null).
    bool Replace(uint64_t key, T* value) {
        if (!value || mSlots.empty()) return false;
        Slot* s = Probe(key);
        if (!s->mpValue) return false;
        s->mpValue = value;
        return true;
    }
    // False when absent.
    bool Erase(uint64_t key) {
        if (mSlots.empty()) return false;
        size_t hole = size_t(Probe(key) - mSlots.data());
        if (!mSlots[hole].mpValue) return false;
        // Moves back each later entry of the run that may live in the hole.
        for (size_t i = (hole + 1) & mMask; mSlots[i].mpValue; i = (i + 1) & mMask) {
            const size_t home = Home(mSlots[i].mKey);
            if (((i - home) & mMask) >= ((i - hole) & mMask)) {
                mSlots[hole] = mSlots[i];
                hole = i;
            }
        }
        mSlots[hole] = Slot();
        --mCount;
        if (mSlots.size() > kMinSlots && mCount * 8 < mSlots.size()) Resize(mSlots.size() / 2);
        return true;
    }
    void Clear() {
        mSlots.clear();
        mSlots.shrink_to_fit();
        mCount = 0;
        mMask = 0;
    }
    size_t Size() const { return mCount; }
    size_t Capacity() const { return mSlots.size(); }

private:
    static constexpr size_t kMinSlots = 16;
    struct Slot {
        uint64_t mKey = 0;
        T* mpValue = nullptr;
    };

    // The keys are hashes already; the multiply only spreads keys that differ in high bits.
    size_t Home(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mMask; }
    // The slot holding key, or the empty slot where it would go.
    Slot* Probe(uint64_t key) {
        for (size_t i = Home(key);; i = (i + 1) & mMask) {
            Slot& s = mSlots[i];
            if (!s.mpValue || s.mKey == key) return &s;
        }
    }
    void Resize(size_t slots) {
        std::vector<Slot> old;
        old.swap(mSlots);
        mSlots.assign(slots, Slot());
        mMask = slots - 1;
        for (const Slot& s : old)
            if (s.mpValue) *Probe(s.mKey) = s;
    }

    std::vector<Slot> mSlots;
    size_t mCount = 0;
    size_t mMask = 0;
};
