#pragma once
// Ptr<T>: one raw pointer that tells its pointee when it is taken (+1) and let go (-1).
// A type opts in by declaring `void PtrModifyRefCount(T*, int delta)` beside itself
// (found by argument-dependent lookup); without one, Ptr only holds and clears.
// Declare the hook in the header that declares T: a translation unit that sees T
// without it would build a Ptr<T> that does not count. Ptr<const T> uses T's hook.
#include <cstddef>
#include <type_traits>
#include <utility>

template <class T>
concept PtrHasRefCountHook = requires(std::remove_const_t<T>* p) { PtrModifyRefCount(p, 1); };

template <class T> class Ptr {
public:
    Ptr() = default;
    Ptr(std::nullptr_t) {}
    Ptr(T* p) : mpData(p) { Adjust(mpData, 1); }
    Ptr(const Ptr& o) : mpData(o.mpData) { Adjust(mpData, 1); }
    template <class U> Ptr(const Ptr<U>& o) : mpData(o.get()) { Adjust(mpData, 1); }
    Ptr(Ptr&& o) noexcept : mpData(std::exchange(o.mpData, nullptr)) {}
    ~Ptr() { Adjust(std::exchange(mpData, nullptr), -1); }

    Ptr& operator=(const Ptr& o) { return Assign(o.mpData); }
    Ptr& operator=(T* p) { return Assign(p); }
    Ptr& operator=(std::nullptr_t) { return Assign(nullptr); }
    Ptr& operator=(Ptr&& o) noexcept {
        if (this != &o) {
            T* old = mpData;
            mpData = std::exchange(o.mpData, nullptr);
            Adjust(old, -1);
        }
        return *this;
    }

    T* get() const { return mpData; }
    T* operator->() const { return mpData; }
    T& operator*() const { return *mpData; }
    explicit operator bool() const { return mpData != nullptr; }
    friend bool operator==(const Ptr& a, const Ptr& b) { return a.mpData == b.mpData; }
    friend bool operator==(const Ptr& a, std::nullptr_t) { return a.mpData == nullptr; }
    // Compares without making a temporary Ptr, whose +1/-1 could delete an object that
    // no Ptr holds yet.
    friend bool operator==(const Ptr& a, const T* b) { return a.mpData == b; }
    friend bool operator<(const Ptr& a, const Ptr& b) { return a.mpData < b.mpData; }

private:
    static void Adjust(T* p, int delta) {
        if constexpr (PtrHasRefCountHook<T>) {
            if (p) PtrModifyRefCount(const_cast<std::remove_const_t<T>*>(p), delta);
        }
    }
    Ptr& Assign(T* p) {
        // Take the new one before letting go of the old, so self-assignment is safe.
        Adjust(p, 1);
        T* old = mpData;
        mpData = p;
        Adjust(old, -1);
        return *this;
    }

    T* mpData = nullptr;
};

static_assert(sizeof(Ptr<int>) == sizeof(void*), "a Ptr is one pointer");
