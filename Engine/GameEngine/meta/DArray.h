#pragma once
// DArray<T>: the plain growable array of values ({mSize, mCapacity, storage}, no
// ContainerInterface, no virtual functions). Elements are copied bytewise and never
// destroyed one by one, so T must be trivially copyable. Storage comes from the engine
// heap; when full the capacity doubles, or becomes 8 from empty. An allocation the heap
// refuses leaves the array as it was and is reported by the operation's result. The count
// and capacity are public: a record may carry a capacity without storage (see
// docs/scene-data-types.md), and every path that stores an element allocates first.
//
// Reflection: "DArray<T>", no flags, members "mSize", "mCapacity", operations Serialize
// (count, then the elements, with no object levels; reading appends) and ObjectCrc (every
// element's, nothing else).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/EngineHeap.h"
#include "meta/ContainerMeta.h"

template <class T> class DArray {
    static_assert(std::is_trivially_copyable_v<T>, "DArray copies its elements bytewise");

public:
    using value_type = T;

    DArray() = default;
    // Copies size, capacity and elements; a source without elements gives an empty array
    // without storage (its capacity is not kept).
    DArray(const DArray& o) { CopyFrom(o); }
    DArray(DArray&& o) noexcept
        : mSize(std::exchange(o.mSize, 0)), mCapacity(std::exchange(o.mCapacity, 0)),
          mpStorage(std::exchange(o.mpStorage, nullptr)) {}
    DArray& operator=(const DArray& o) {
        if (this != &o) {
            Release();
            CopyFrom(o);
        }
        return *this;
    }
    DArray& operator=(DArray&& o) noexcept {
        if (this != &o) {
            Release();
            mSize = std::exchange(o.mSize, 0);
            mCapacity = std::exchange(o.mCapacity, 0);
            mpStorage = std::exchange(o.mpStorage, nullptr);
        }
        return *this;
    }
    ~DArray() { Release(); }

    int32_t GetSize() const { return mSize; }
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

    // Appends, growing when full; the element's address, or null when refused. An array
    // that carries a capacity without storage (a record copy of an empty array that had
    // reserved room) allocates that capacity first.
    T* PushBack(const T& value) {
        const T copy = value; // the value may live in this array
        if (!mpStorage && mCapacity > mSize) {
            if (!Reallocate(mCapacity)) return nullptr;
        } else if (mSize == mCapacity && !Reallocate(mCapacity ? int64_t(mCapacity) * 2 : 8)) {
            return nullptr;
        }
        mpStorage[mSize] = copy;
        return &mpStorage[mSize++];
    }
    // Capacity += n exactly, keeping the elements (reading a stored count does this
    // before appending). False when refused or n < 0.
    bool GrowCapacity(int32_t n) { return n >= 0 && (n == 0 || Reallocate(int64_t(mCapacity) + n)); }
    // Count := 0; the storage stays.
    void Clear() { mSize = 0; }

    // The copy of the records that hold a DArray (docs/scene-data-types.md), into an array
    // without storage: o's count and capacity (a negative one counts as 0), with storage
    // of that capacity only when o has elements. False when the heap refuses the block
    // (this array then holds no elements).
    bool CopyAsRecord(const DArray& o) {
        Release();
        if (o.mSize > 0) {
            if (!Reallocate(std::max(o.mCapacity, o.mSize))) return false;
            std::memcpy(mpStorage, o.mpStorage, size_t(o.mSize) * sizeof(T));
            mSize = o.mSize;
        }
        mCapacity = std::max(o.mCapacity, mSize);
        return true;
    }
    // The records' assignment: the storage is kept when its capacity is at least o's,
    // else freed; the capacity becomes the larger of both; storage is allocated only when
    // o has elements and there is none. False when the heap refuses the block (no
    // elements are then held).
    bool AssignAsRecord(const DArray& o) {
        if (this == &o) return true;
        mSize = 0;
        const int32_t needed = std::max(o.mCapacity, o.mSize);
        if (mpStorage && mCapacity < needed) {
            EngineHeap::Free(mpStorage);
            mpStorage = nullptr;
        }
        const int32_t capacity = std::max(mCapacity, needed);
        if (o.mSize > 0 && !mpStorage) {
            mCapacity = 0;
            if (!Reallocate(capacity)) return false;
        }
        mCapacity = capacity;
        if (o.mSize > 0) std::memcpy(mpStorage, o.mpStorage, size_t(o.mSize) * sizeof(T));
        mSize = std::max(o.mSize, 0);
        return true;
    }

    int32_t mSize = 0;
    int32_t mCapacity = 0;
    T* mpStorage = nullptr;

private:
    bool Reallocate(int64_t capacity) {
        if (capacity <= 0 || capacity > INT32_MAX || uint64_t(capacity) * sizeof(T) > 0xFFFFFFFFull)
            return false;
        T* block = static_cast<T*>(EngineHeap::Alloc(size_t(capacity) * sizeof(T), alignof(T)));
        if (!block) return false;
        const int32_t kept = int32_t(std::min<int64_t>(mSize, capacity));
        if (kept) std::memcpy(block, mpStorage, size_t(kept) * sizeof(T));
        EngineHeap::Free(mpStorage);
        mpStorage = block;
        mSize = kept;
        mCapacity = int32_t(capacity);
        return true;
    }
    void CopyFrom(const DArray& o) {
        if (o.mSize <= 0 || !Reallocate(o.mCapacity)) return;
        std::memcpy(mpStorage, o.mpStorage, size_t(o.mSize) * sizeof(T));
        mSize = o.mSize;
    }
    void Release() {
        EngineHeap::Free(mpStorage);
        mpStorage = nullptr;
        mSize = mCapacity = 0;
    }
};

namespace DArrayMeta {

template <class A> int Serialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    using T = typename A::value_type;
    auto* a = static_cast<A*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!a || !s) return eMetaOp_Fail;
    const bool writing = s->IsWrite();
    int32_t count = writing ? a->mSize : 0;
    if (!ContainerMeta::SerializeCount(s, count)) return eMetaOp_Fail;
    if (count <= 0) return eMetaOp_Succeed;
    MetaClassDescription* elem = ::GetMetaClassDescription<T>();
    MetaOperationFn fn = ContainerMeta::ElementOperation(elem, MetaOperation_Serialize);
    bool ok = true;
    if (writing) {
        for (int32_t i = 0; i < a->mSize; ++i) ok &= ContainerMeta::Ok(ContainerMeta::Run(fn, a->mpStorage + i, elem, s));
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    const uint32_t units = ContainerMeta::ElementUnits(s, elem);
    if (!ContainerMeta::CountFits(s, count, units, sizeof(T)) || !a->GrowCapacity(ContainerMeta::ReserveFor(s, count, units)))
        return eMetaOp_Fail;
    // Grows only for elements that read; stops at the first that does not.
    for (int32_t i = 0; i < count; ++i) {
        T e{};
        if (!ContainerMeta::Ok(ContainerMeta::Run(fn, &e, elem, s)) || !a->PushBack(std::move(e))) return eMetaOp_Fail;
    }
    return eMetaOp_Succeed;
}

template <class A> int ObjectCrc(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* a = static_cast<A*>(obj);
    if (!a || !arg) return eMetaOp_Fail;
    MetaClassDescription* elem = ::GetMetaClassDescription<typename A::value_type>();
    MetaOperationFn fn = ContainerMeta::ElementOperation(elem, MetaOperation_ObjectCrc);
    bool ok = true;
    for (int32_t i = 0; i < a->mSize; ++i) ok &= ContainerMeta::Ok(ContainerMeta::Run(fn, a->mpStorage + i, elem, arg));
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

} // namespace DArrayMeta

template <class T> struct MetaClassTraits<DArray<T>> {
    using A = DArray<T>;
    static String Name() { return ContainerMeta::TemplateName("DArray", {ContainerMeta::NameOf<T>()}); }
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) {
        d.AddMember("mSize", MetaMemberOffset<A>(&A::mSize), &::GetMetaClassDescription<int32_t>);
        d.AddMember("mCapacity", MetaMemberOffset<A>(&A::mCapacity), &::GetMetaClassDescription<int32_t>);
        d.InstallOperation(MetaOperation_Serialize, &DArrayMeta::Serialize<A>);
        d.mMinStoredSize = 4; // the count
        d.InstallOperation(MetaOperation_ObjectCrc, &DArrayMeta::ObjectCrc<A>);
    }
};
