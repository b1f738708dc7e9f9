#pragma once
// WeakPtr<T>: a reference to a T (derived from WeakPointerID) that does not keep it
// alive and reads null once it has died. The weak pointers to one object share its
// WeakPointerSlot and count themselves in it.
#include <type_traits>
#include <utility>

#include "core/WeakPointerID.h"
#include "core/WeakPointerSlot.h"

template <class T> class WeakPtr {
public:
    WeakPtr() = default;
    WeakPtr(T* object) { Assign(object); }
    WeakPtr(const WeakPtr& o) : mpSlot(o.mpSlot) {
        if (mpSlot) ++mpSlot->mWeakCount;
    }
    WeakPtr(WeakPtr&& o) noexcept : mpSlot(std::exchange(o.mpSlot, nullptr)) {}
    ~WeakPtr() { Release(); }

    WeakPtr& operator=(const WeakPtr& o) {
        WeakPointerSlot* slot = o.mpSlot;
        if (slot) ++slot->mWeakCount;  // first, so self-assignment keeps the slot
        Release();
        mpSlot = slot;
        return *this;
    }
    WeakPtr& operator=(WeakPtr&& o) noexcept {
        if (this != &o) {
            Release();
            mpSlot = std::exchange(o.mpSlot, nullptr);
        }
        return *this;
    }
    WeakPtr& operator=(T* object) {
        Assign(object);
        return *this;
    }

    // Points at object (null lets go), taking or creating its slot. When no slot can be
    // made the pointer reads null.
    void Assign(T* object) {
        static_assert(std::is_base_of_v<WeakPointerID, T>, "WeakPtr needs a WeakPointerID object");
        WeakPointerSlot* slot = nullptr;
        if (object) {
            WeakPointerID* id = object;
            if (!id->mpWeakPointerSlot) {
                id->mpWeakPointerSlot = WeakPointerSlot::Alloc();
                if (id->mpWeakPointerSlot) id->mpWeakPointerSlot->mpObject = id;
            }
            slot = id->mpWeakPointerSlot;
            if (slot) ++slot->mWeakCount;
        }
        Release();
        mpSlot = slot;
    }

    // The object, or null when none was assigned or it has died.
    T* Get() const { return mpSlot && mpSlot->mpObject ? static_cast<T*>(mpSlot->mpObject) : nullptr; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }

private:
    // Drops this pointer's count; the last one frees the slot of a dead object.
    void Release() {
        WeakPointerSlot* slot = std::exchange(mpSlot, nullptr);
        if (slot && --slot->mWeakCount == 0 && !slot->mpObject) WeakPointerSlot::Free(slot);
    }

    WeakPointerSlot* mpSlot = nullptr;
};
