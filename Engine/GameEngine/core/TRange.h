#pragma once
// A closed range of values; TRange<float> is the reflected instance. Default (0, 0).

template <class T>
struct TRange {
    T min{};
    T max{};

    constexpr TRange() = default;
    constexpr TRange(T lo, T hi) : min(lo), max(hi) {}

    constexpr bool Contains(T v) const { return !(v < min) && !(max < v); }
    friend constexpr bool operator==(const TRange& a, const TRange& b) = default;
};
