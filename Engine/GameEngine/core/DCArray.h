#pragma once
// DCArray<T>: the engine's growable array, a ContainerInterface over one element block
// from the engine heap (tag -1, aligned for T).
//
// - Elements 0 .. mSize-1 are always constructed and nothing else is: every path that
//   changes the count constructs or destroys, so element types that own memory (String,
//   Ptr, nested arrays) are never touched raw. Plain types start as zero.
// - The block never shrinks; only the destructor frees it for good.
// - When full, the capacity grows by max(capacity, kMinGrowth). The minimum is 4 unless
//   DCArrayGrowth<T> says otherwise or an array names its own (the dialog and chore
//   arrays use 10); it changes only capacities, never what is stored.
// - An allocation the heap refuses leaves the array as it was and is reported by the
//   operation's result (null or false).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "core/ContainerInterface.h"
#include "core/EngineHeap.h"

template <class T> struct DCArrayGrowth {
    static constexpr int32_t kMinimum = 4;
};

template <class T, int32_t kMinGrowth = DCArrayGrowth<T>::kMinimum>
class DCArray : public ContainerInterface {
    static_assert(kMinGrowth > 0, "an array must grow when full");

public:
    using value_type = T;
    static constexpr int32_t kGrowthMinimum = kMinGrowth;

    DCArray() = default;
    // Takes the source's capacity, not only its count. An empty array when the heap
    // refuses the block.
    DCArray(const DCArray& o);
    DCArray(DCArray&& o) noexcept;
    // Never shrinks the capacity: the result holds max(own, source) slots.
    DCArray& operator=(const DCArray& o);
    DCArray& operator=(DCArray&& o) noexcept;
    ~DCArray() override;

    int32_t GetSize() const override { return mSize; }
    int32_t GetCapacity() const { return mCapacity; }
    bool IsEmpty() const { return mSize == 0; }

    T* GetData() { return mpStorage; }
    const T* GetData() const { return mpStorage; }
    T& operator[](int32_t i) { return mpStorage[i]; }
    const T& operator[](int32_t i) const { return mpStorage[i]; }
    T* begin() { return mpStorage; }
    T* end() { return mpStorage + mSize; }
    const T* begin() const { return mpStorage; }
    const T* end() const { return mpStorage + mSize; }

    // Appends (growing when full); the new element's address, or null when the heap
    // refuses a larger block.
    T* PushBack(const T& value) { return EmplaceBack(value); }
    T* PushBack(T&& value) { return EmplaceBack(std::move(value)); }
    template <class... Args> T* EmplaceBack(Args&&... args);
    // Inserts at index (0 .. size; beyond the size appends): grows when full, moves the
    // later elements up one place and stores the value. Its address, or null.
    T* Insert(int32_t index, T value);
    // Destroys the last element; nothing when empty.
    void PopBack();

    // Capacity at least n (exactly n when it grows). False when the heap refuses.
    bool Reserve(int32_t n);
    // Capacity += n exactly, for a known number of appends. False when refused.
    bool GrowCapacity(int32_t n);
    // Count := n, constructing default elements or destroying the last ones; grows to
    // exactly n slots when needed. False (unchanged) when refused or n < 0.
    bool SetSize(int32_t n);

    // ContainerInterface.
    // Address of element index; null outside 0 .. size-1.
    void* GetElement(int32_t index) override;
    // The capacity grows by count (whatever the current count), then the count becomes
    // count: new slots get default elements, surplus ones are destroyed. Count 0 only
    // empties; a negative count or a refused block changes nothing.
    void Resize(int32_t count) override;
    // Destroys every element; storage and capacity stay.
    void ClearElements() override;
    // Moves the later elements down one place and destroys the old last one. An index at
    // or past the end removes the last element; empty arrays and negative indices are
    // left alone.
    void RemoveElement(int32_t index) override;

    // Fields read by the reflection layer ("mSize", "mCapacity"); change them only
    // through the operations above.
    int32_t mSize = 0;
    int32_t mCapacity = 0;
    T* mpStorage = nullptr;

private:
    static T* AllocBlock(int64_t capacity);
    // Moves the elements into a block of newCapacity slots (keeping the first
    // min(size, newCapacity)) and frees the old one.
    bool Reallocate(int64_t newCapacity);
    bool GrowIfFull();
    void DestroyAll();
    void ReleaseBlock();
};

// ---- implementation ----

template <class T, int32_t M> T* DCArray<T, M>::AllocBlock(int64_t capacity) {
    if (capacity <= 0) return nullptr;
    if (capacity > INT32_MAX || uint64_t(capacity) * sizeof(T) > 0xFFFFFFFFull) return nullptr;
    return static_cast<T*>(EngineHeap::AllocTagged(-1, size_t(capacity) * sizeof(T), alignof(T)));
}

template <class T, int32_t M> bool DCArray<T, M>::Reallocate(int64_t newCapacity) {
    T* block = AllocBlock(newCapacity);
    if (!block && newCapacity > 0) return false;
    const int32_t kept = int32_t(std::min<int64_t>(mSize, newCapacity));
    std::uninitialized_move_n(mpStorage, kept, block);
    std::destroy_n(mpStorage, mSize);
    EngineHeap::Free(mpStorage);
    mpStorage = block;
    mSize = kept;
    mCapacity = int32_t(std::max<int64_t>(newCapacity, 0));
    return true;
}

template <class T, int32_t M> bool DCArray<T, M>::GrowIfFull() {
    if (mSize < mCapacity) return true;
    return Reallocate(int64_t(mCapacity) + std::max<int64_t>(mCapacity, M));
}

template <class T, int32_t M> void DCArray<T, M>::DestroyAll() {
    std::destroy_n(mpStorage, mSize);
    mSize = 0;
}

template <class T, int32_t M> void DCArray<T, M>::ReleaseBlock() {
    DestroyAll();
    EngineHeap::Free(mpStorage);
    mpStorage = nullptr;
    mCapacity = 0;
}

template <class T, int32_t M> DCArray<T, M>::DCArray(const DCArray& o) : ContainerInterface(o) {
    if (o.mCapacity <= 0) return;
    mpStorage = AllocBlock(o.mCapacity);
    if (!mpStorage) return;
    mCapacity = o.mCapacity;
    std::uninitialized_copy_n(o.mpStorage, o.mSize, mpStorage);
    mSize = o.mSize;
}

template <class T, int32_t M>
DCArray<T, M>::DCArray(DCArray&& o) noexcept
    : ContainerInterface(o), mSize(std::exchange(o.mSize, 0)), mCapacity(std::exchange(o.mCapacity, 0)),
      mpStorage(std::exchange(o.mpStorage, nullptr)) {}

template <class T, int32_t M> DCArray<T, M>& DCArray<T, M>::operator=(const DCArray& o) {
    if (this == &o) return *this;
    DestroyAll();
    if (mCapacity < o.mCapacity) {
        EngineHeap::Free(mpStorage);
        mpStorage = AllocBlock(o.mCapacity);
        mCapacity = mpStorage ? o.mCapacity : 0;
        if (!mpStorage) return *this;
    }
    std::uninitialized_copy_n(o.mpStorage, o.mSize, mpStorage);
    mSize = o.mSize;
    return *this;
}

template <class T, int32_t M> DCArray<T, M>& DCArray<T, M>::operator=(DCArray&& o) noexcept {
    if (this == &o) return *this;
    if (mCapacity <= o.mCapacity) {
        ReleaseBlock();
        mSize = std::exchange(o.mSize, 0);
        mCapacity = std::exchange(o.mCapacity, 0);
        mpStorage = std::exchange(o.mpStorage, nullptr);
    } else {
        // Keep the larger own block: assignment never shrinks.
        DestroyAll();
        std::uninitialized_move_n(o.mpStorage, o.mSize, mpStorage);
        mSize = o.mSize;
        o.DestroyAll();
    }
    return *this;
}

template <class T, int32_t M> DCArray<T, M>::~DCArray() { ReleaseBlock(); }

template <class T, int32_t M>
template <class... Args>
T* DCArray<T, M>::EmplaceBack(Args&&... args) {
    if (mSize == mCapacity) {
        // The argument may live in this array: build the element before the block moves.
        T value(std::forward<Args>(args)...);
        if (!GrowIfFull()) return nullptr;
        T* slot = new (mpStorage + mSize) T(std::move(value));
        ++mSize;
        return slot;
    }
    T* slot = new (mpStorage + mSize) T(std::forward<Args>(args)...);
    ++mSize;
    return slot;
}

template <class T, int32_t M> T* DCArray<T, M>::Insert(int32_t index, T value) {
    if (!GrowIfFull()) return nullptr;
    if (index < 0) index = 0;
    if (index > mSize) index = mSize;
    new (mpStorage + mSize) T();
    ++mSize;
    std::move_backward(mpStorage + index, mpStorage + mSize - 1, mpStorage + mSize);
    mpStorage[index] = std::move(value);
    return mpStorage + index;
}

template <class T, int32_t M> void DCArray<T, M>::PopBack() {
    if (mSize == 0) return;
    --mSize;
    std::destroy_at(mpStorage + mSize);
}

template <class T, int32_t M> bool DCArray<T, M>::Reserve(int32_t n) {
    return n <= mCapacity || Reallocate(n);
}

template <class T, int32_t M> bool DCArray<T, M>::GrowCapacity(int32_t n) {
    if (n < 0) return false;
    return n == 0 || Reallocate(int64_t(mCapacity) + n);
}

template <class T, int32_t M> bool DCArray<T, M>::SetSize(int32_t n) {
    if (n < 0 || !Reserve(n)) return false;
    if (n > mSize) std::uninitialized_value_construct_n(mpStorage + mSize, n - mSize);
    else std::destroy_n(mpStorage + n, mSize - n);
    mSize = n;
    return true;
}

template <class T, int32_t M> void* DCArray<T, M>::GetElement(int32_t index) {
    return index >= 0 && index < mSize ? mpStorage + index : nullptr;
}

template <class T, int32_t M> void DCArray<T, M>::Resize(int32_t count) {
    if (count < 0) return;
    if (count != 0 && !Reallocate(int64_t(mCapacity) + count)) return;
    SetSize(count); // the block already holds count slots
}

template <class T, int32_t M> void DCArray<T, M>::ClearElements() { DestroyAll(); }

template <class T, int32_t M> void DCArray<T, M>::RemoveElement(int32_t index) {
    if (mSize == 0 || index < 0) return;
    if (index >= mSize) index = mSize - 1;
    std::move(mpStorage + index + 1, mpStorage + mSize, mpStorage + index);
    PopBack();
}
