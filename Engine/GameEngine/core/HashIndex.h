#pragma once
// HashIndex: 64-bit keys that are already hashes (Symbol CRCs) to non-null values that carry
// their own key (KeyOf(value)), in one flat open-addressed array of 8-byte slots. A slot packs
// the value's address (48 bits, what a Linux user-space address uses) with the key's top 16
// bits, so a probe compares in the slot and reads a value only on a tag match, and it reads
// the value to confirm the whole key, which a caller reads next anyway. Half the bytes of a
// key-and-pointer slot, and the array may fill to 4/5, so a large index fits the caches about
// as well as a node-based map's bucket array. Linear probing; the array doubles above 4/5 full
// and halves below an eighth. Erasing shifts the probe run back, leaving no tombstones. Not
// thread-safe.
#include <cstddef>
#include <cstdint>
#include <vector>

template <class T, class KeyOf> class HashIndex {
public:
    static_assert(sizeof(void*) == 8, "slots pack a 64-bit address");

    // The value of key, or null.
    T* Find(uint64_t key) const {
        if (mSlots.empty()) return nullptr;
        const uint64_t tag = Tag(key);
        for (size_t i = Home(key);; i = (i + 1) & mMask) {
            const uint64_t s = mSlots[i];
            if (!s) return nullptr;
            if ((s & kTagMask) == tag) {
                T* value = ValueOf(s);
                if (KeyOf()(*value) == key) return value;
            }
        }
    }
    // Adds value under its key unless the key is present; false (the index unchanged) when
    // present, or when value is null or lies above what a slot holds.
    bool Insert(T* value) {
        if (!Packable(value)) return false;
        if ((mCount + 1) * 5 > mSlots.size() * 4) Resize(mSlots.empty() ? kMinSlots : mSlots.size() * 2);
        const uint64_t key = KeyOf()(*value);
        uint64_t* s = Probe(key);
        if (*s) return false;
        *s = Pack(key, value);
        ++mCount;
        return true;
    }
    // Puts value in place of the present value of its key; false when the key is absent (or
    // value cannot be held).
    bool Replace(T* value) {
        if (!Packable(value) || mSlots.empty()) return false;
        const uint64_t key = KeyOf()(*value);
        uint64_t* s = Probe(key);
        if (!*s) return false;
        *s = Pack(key, value);
        return true;
    }
    // False when absent.
    bool Erase(uint64_t key) {
        if (mSlots.empty()) return false;
        size_t hole = size_t(Probe(key) - mSlots.data());
        if (!mSlots[hole]) return false;
        // Moves back each later entry of the run that may live in the hole.
        for (size_t i = (hole + 1) & mMask; mSlots[i]; i = (i + 1) & mMask) {
            const size_t home = Home(KeyOf()(*ValueOf(mSlots[i])));
            if (((i - home) & mMask) >= ((i - hole) & mMask)) {
                mSlots[hole] = mSlots[i];
                hole = i;
            }
        }
        mSlots[hole] = 0;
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
    static constexpr unsigned kTagShift = 48;
    static constexpr uint64_t kTagMask = ~uint64_t(0) << kTagShift;

    static uint64_t Tag(uint64_t key) { return key & kTagMask; }
    static bool Packable(const T* value) { return value && (reinterpret_cast<uintptr_t>(value) & kTagMask) == 0; }
    static uint64_t Pack(uint64_t key, T* value) { return Tag(key) | uint64_t(reinterpret_cast<uintptr_t>(value)); }
    static T* ValueOf(uint64_t slot) { return reinterpret_cast<T*>(uintptr_t(slot & ~kTagMask)); }

    // The keys are hashes already; the multiply only spreads keys that differ in high bits.
    size_t Home(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mMask; }
    // The slot holding key, or the empty slot where it would go.
    uint64_t* Probe(uint64_t key) {
        const uint64_t tag = Tag(key);
        for (size_t i = Home(key);; i = (i + 1) & mMask) {
            uint64_t& s = mSlots[i];
            if (!s || ((s & kTagMask) == tag && KeyOf()(*ValueOf(s)) == key)) return &s;
        }
    }
    void Resize(size_t slots) {
        std::vector<uint64_t> old;
        old.swap(mSlots);
        mSlots.assign(slots, 0);
        mMask = slots - 1;
        for (const uint64_t s : old)
            if (s) *Probe(KeyOf()(*ValueOf(s))) = s;
    }

    std::vector<uint64_t> mSlots;
    size_t mCount = 0;
    size_t mMask = 0;
};
