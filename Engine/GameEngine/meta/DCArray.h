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
//
// Reflection: "DCArray<T>" (T's registered name; every growth minimum registers under that
// one name), flags 0x100, members "Baseclass_ContainerInterface" (0x10), "mSize",
// "mCapacity", operations Serialize (int32 count, then the elements in their own stored
// form; reading appends each element that read, reserving only what the bytes left could
// hold and stopping at the first element that does not read; elements that store as their
// own bytes are read as one block when the stream holds them all), ObjectCrc (each
// element's, then +1), Equivalence (counts, then element by element), FromString /
// ToString (the shared container text bodies) and PreloadDependantResources (every
// element's).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "meta/ContainerInterface.h"
#include "core/EngineHeap.h"
#include "meta/ContainerMeta.h"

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
    // Never shrinks the capacity: the result holds max(own, source) slots. An array of
    // trivially copyable elements keeps its block when it holds the source's capacity.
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
    MetaClassDescription* GetElementDescription() override { return GetMetaClassDescriptionOrNull<T>(); }
    String GetElementName(int32_t index) override { return IndexName(index); }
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
    // Inserts a default element before index (clamped to 0 .. size), then SetElement there.
    void AddElement(int32_t index, const void* key, const void* value, MetaClassDescription* valueDesc) override;
    // Element index := *value, or T's default for a null value; nothing outside 0 .. size-1.
    void SetElement(int32_t index, const void* key, const void* value, MetaClassDescription* valueDesc) override;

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
    if constexpr (std::is_trivially_copyable_v<T>) {
        // Plain elements cannot hold the source, so a block large enough is reused.
        if (mpStorage && mCapacity >= o.mCapacity && mCapacity >= o.mSize) {
            if (o.mSize > 0) std::memcpy(static_cast<void*>(mpStorage), o.mpStorage, size_t(o.mSize) * sizeof(T));
            mSize = o.mSize;
            return *this;
        }
    }
    // The copy goes into a new block before anything of this array is destroyed: the
    // source may live inside one of this array's elements.
    const int32_t capacity = std::max(mCapacity, o.mCapacity);
    const int32_t count = o.mSize;
    T* block = AllocBlock(capacity);
    if (!block && capacity > 0) return *this; // refused: unchanged
    std::uninitialized_copy_n(o.mpStorage, count, block);
    ReleaseBlock();
    mpStorage = block;
    mCapacity = capacity;
    mSize = count;
    return *this;
}

template <class T, int32_t M> DCArray<T, M>& DCArray<T, M>::operator=(DCArray&& o) noexcept {
    if (this == &o) return *this;
    // Take the source's block first: it may live inside one of this array's elements.
    DCArray taken(std::move(o));
    if (mCapacity <= taken.mCapacity) {
        ReleaseBlock();
        mSize = std::exchange(taken.mSize, 0);
        mCapacity = std::exchange(taken.mCapacity, 0);
        mpStorage = std::exchange(taken.mpStorage, nullptr);
    } else {
        // Keep the larger own block: assignment never shrinks.
        DestroyAll();
        std::uninitialized_move_n(taken.mpStorage, taken.mSize, mpStorage);
        mSize = taken.mSize;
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
    this->NoteChange();
    if (count != 0 && !Reallocate(int64_t(mCapacity) + count)) return;
    SetSize(count); // the block already holds count slots
}

template <class T, int32_t M> void DCArray<T, M>::ClearElements() {
    this->NoteChange();
    DestroyAll();
}

template <class T, int32_t M> void DCArray<T, M>::RemoveElement(int32_t index) {
    if (mSize == 0 || index < 0) return;
    this->NoteChange();
    if (index >= mSize) index = mSize - 1;
    std::move(mpStorage + index + 1, mpStorage + mSize, mpStorage + index);
    PopBack();
}

template <class T, int32_t M>
void DCArray<T, M>::AddElement(int32_t index, const void* key, const void* value, MetaClassDescription* valueDesc) {
    index = std::clamp(index, 0, mSize);
    if (!Insert(index, T())) return;
    this->NoteChange();
    SetElement(index, key, value, valueDesc);
}

template <class T, int32_t M>
void DCArray<T, M>::SetElement(int32_t index, const void*, const void* value, MetaClassDescription*) {
    if (index < 0 || index >= mSize) return;
    if (value) mpStorage[index] = *static_cast<const T*>(value);
    else mpStorage[index] = T();
}

// ---- reflection ----

namespace DCArrayMeta {

template <class A> int Serialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    using T = typename A::value_type;
    auto* a = static_cast<A*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!a || !s) return eMetaOp_Fail;
    const bool writing = s->IsWrite(); // any other mode reads
    int32_t count = writing ? a->mSize : 0;
    if (!ContainerMeta::SerializeCount(s, count)) return eMetaOp_Fail;
    MetaClassDescription* elem = ::GetMetaClassDescription<T>();
    s->BeginObject("DCArray");
    s->SetObjectAsArrayType();
    bool ok = true;
    if (count > 0) {
        MetaOperationFn fn = ContainerMeta::ElementOperation(elem, MetaOperation_Serialize);
        if (writing) {
            for (int32_t i = 0; i < a->mSize; ++i) {
                void* cookie = s->BeginAnonObject(a->mpStorage + i);
                ok &= ContainerMeta::Ok(ContainerMeta::Run(fn, a->mpStorage + i, elem, s));
                s->EndAnonObject(cookie);
            }
        } else if (ContainerMeta::StoresOwnBytes<T>::value && ContainerMeta::ReadsAsOneBlock(s, count, sizeof(T))) {
            // The stored elements are the array's own bytes: one copy a piece instead of a call
            // each, the array growing (doubling) as the pieces arrive.
            const int32_t perPiece = int32_t(std::max<size_t>(1, ContainerMeta::kMaxBlockPiece / sizeof(T)));
            for (int32_t done = 0; ok && done < count;) {
                const int32_t n = std::min(perPiece, count - done);
                if (a->mCapacity - a->mSize < n) ok = a->GrowCapacity(std::max(n, std::min(a->mCapacity, count - done)));
                if (!ok) break;
                ok = s->SerializeBytes(a->mpStorage + a->mSize, uint32_t(size_t(n) * sizeof(T)));
                if (ok) a->mSize += n;
                done += n;
            }
        } else {
            const uint32_t units = ContainerMeta::ElementUnits(s, elem);
            ok = ContainerMeta::CountFits(s, count, units, sizeof(T)) &&
                 a->GrowCapacity(ContainerMeta::ReserveFor(s, count, units));
            // An element is appended once it has read, so the array grows only for elements
            // that really arrived; the first that does not read ends the loop.
            for (int32_t i = 0; ok && i < count; ++i) {
                void* cookie = s->BeginAnonObject(nullptr);
                T e{};
                ok = ContainerMeta::Ok(ContainerMeta::Run(fn, &e, elem, s)) && a->EmplaceBack(std::move(e));
                s->EndAnonObject(cookie);
            }
        }
    }
    s->EndObject("DCArray");
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

template <class A> int ObjectCrc(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* a = static_cast<A*>(obj);
    auto* crc = static_cast<MetaObjectCrcArgs*>(arg);
    if (!a || !crc) return eMetaOp_Fail;
    MetaClassDescription* elem = ::GetMetaClassDescription<typename A::value_type>();
    MetaOperationFn fn = ContainerMeta::ElementOperation(elem, MetaOperation_ObjectCrc);
    bool ok = true;
    for (int32_t i = 0; i < a->mSize; ++i) {
        ok &= ContainerMeta::Ok(ContainerMeta::Run(fn, a->mpStorage + i, elem, arg));
        crc->mCrc += 1;
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

template <class A> int Equivalence(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* a = static_cast<A*>(obj);
    auto* eq = static_cast<MetaEquivalenceArgs*>(arg);
    if (!eq) return eMetaOp_Fail;
    eq->mbEqual = false;
    const auto* b = static_cast<const A*>(eq->mpOther);
    if (!a || !b) return eMetaOp_Fail;
    if (a->mSize != b->mSize) return eMetaOp_Succeed;
    MetaClassDescription* elem = ::GetMetaClassDescription<typename A::value_type>();
    MetaOperationFn fn = ContainerMeta::ElementOperation(elem, MetaOperation_Equivalence);
    for (int32_t i = 0; i < a->mSize; ++i) {
        MetaEquivalenceArgs inner;
        inner.mpOther = b->mpStorage + i;
        ContainerMeta::Run(fn, a->mpStorage + i, elem, &inner);
        if (!inner.mbEqual) return eMetaOp_Succeed;
    }
    eq->mbEqual = true;
    return eMetaOp_Succeed;
}

template <class A> int Preload(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* a = static_cast<A*>(obj);
    if (!a) return eMetaOp_Fail;
    MetaClassDescription* elem = ::GetMetaClassDescription<typename A::value_type>();
    MetaOperationFn fn = ContainerMeta::ElementOperation(elem, MetaOperation_PreloadDependantResources);
    for (int32_t i = 0; fn && i < a->mSize; ++i) fn(a->mpStorage + i, elem, nullptr, arg);
    return eMetaOp_Succeed;
}

} // namespace DCArrayMeta

template <class T, int32_t M> struct MetaClassTraits<DCArray<T, M>> {
    using A = DCArray<T, M>;
    static String Name() { return ContainerMeta::TemplateName("DCArray", {ContainerMeta::NameOf<T>()}); }
    static constexpr uint32_t kFlags = MetaFlag_ContainerType;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) {
        d.AddMember("Baseclass_ContainerInterface", MetaBaseOffset<A, ContainerInterface>(),
                    &::GetMetaClassDescription<ContainerInterface>, MemberFlag_BaseClass);
        d.AddMember("mSize", MetaMemberOffset<A>(&A::mSize), &::GetMetaClassDescription<int32_t>);
        d.AddMember("mCapacity", MetaMemberOffset<A>(&A::mCapacity), &::GetMetaClassDescription<int32_t>);
        d.InstallOperation(MetaOperation_Serialize, &DCArrayMeta::Serialize<A>);
        d.mMinStoredSize = 4; // the count
        d.InstallOperation(MetaOperation_ObjectCrc, &DCArrayMeta::ObjectCrc<A>);
        d.InstallOperation(MetaOperation_Equivalence, &DCArrayMeta::Equivalence<A>);
        d.InstallOperation(MetaOperation_FromString, &ContainerMeta::FromString);
        d.InstallOperation(MetaOperation_ToString, &ContainerMeta::ToString);
        d.InstallOperation(MetaOperation_PreloadDependantResources, &DCArrayMeta::Preload<A>);
    }
};
