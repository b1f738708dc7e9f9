#pragma once
// How a callback turns the (value pointer, description) pairs it is called with into the
// typed arguments of the function it wraps.
//   - a pointer argument T* receives the value pointer itself (null passes null);
//   - any other argument (T, T&, const T&) reads the T the value pointer points to,
//     so a null value cannot be passed and the call is skipped.
// The descriptions are not consulted: the caller vouches for the value's type.
#include <cstddef>
#include <type_traits>
#include <utility>

#include "meta/IntrinsicTypes.h"
#include "meta/MetaClass.h"
#include "meta/ValueTypes.h"

template <class A> struct CallbackArg {
    using Plain = std::remove_reference_t<A>;
    static bool Accepts(void* v) { return std::is_pointer_v<A> || v != nullptr; }
    static A From(void* v) {
        if constexpr (std::is_pointer_v<A>)
            return static_cast<A>(v);
        else if constexpr (std::is_rvalue_reference_v<A>)
            return std::move(*static_cast<Plain*>(v));
        else
            return *static_cast<std::remove_const_t<Plain>*>(v);
    }
};

// The first values given to a call and their descriptions, missing ones null.
struct CallbackValues {
    void* v[4] = {nullptr, nullptr, nullptr, nullptr};
    const MetaClassDescription* d[4] = {nullptr, nullptr, nullptr, nullptr};
};

// True when a value of description d may be read as A: either side unknown, or the same type.
template <class A> bool CallbackArgTypeMatches(const MetaClassDescription* d) {
    if (!d) return true;
    const MetaClassDescription* expected =
        GetMetaClassDescriptionOrNull<std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<A>>>>();
    return !expected || expected == d;
}

// Calls fn with the first sizeof...(A) values converted to A...; false (and no call)
// when a value cannot be passed.
template <class... A, class Fn> bool CallWithValues(Fn&& fn, const CallbackValues& values) {
    static_assert(sizeof...(A) <= 4, "callbacks take at most four arguments");
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        if (!((CallbackArg<A>::Accepts(values.v[I]) && CallbackArgTypeMatches<A>(values.d[I])) && ...))
            return false;
        fn(CallbackArg<A>::From(values.v[I])...);
        return true;
    }(std::index_sequence_for<A...>{});
}

// The description of the type behind argument i of A... (T for T, T&, const T& and T*),
// null past the last argument or for a type without a description.
template <class... A> const MetaClassDescription* CallbackArgDescription(std::size_t i) {
    const MetaClassDescription* descs[] = {
        GetMetaClassDescriptionOrNull<std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<A>>>>()...,
        nullptr};
    return i < sizeof...(A) ? descs[i] : nullptr;
}
