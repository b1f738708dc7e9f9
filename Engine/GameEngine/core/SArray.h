#pragma once
// SArray<T,N>: exactly N elements of T in place, element 0 first, and nothing else (no
// count, no heap block, no ContainerInterface). Default construction value-initialises
// every element, so plain elements start as zero.
#include <cstddef>
#include <cstdint>

template <class T, int32_t N> struct SArray {
    static_assert(N > 0, "an SArray holds at least one element");
    using value_type = T;

    static constexpr int32_t GetSize() { return N; }
    T& operator[](int32_t i) { return mData[i]; }
    const T& operator[](int32_t i) const { return mData[i]; }
    T* GetData() { return mData; }
    const T* GetData() const { return mData; }
    T* begin() { return mData; }
    T* end() { return mData + N; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + N; }

    friend bool operator==(const SArray& a, const SArray& b) {
        for (int32_t i = 0; i < N; ++i)
            if (!(a.mData[i] == b.mData[i])) return false;
        return true;
    }

    T mData[N]{};
};
