#pragma once
// MethodOptimizedImpl<C, R(*)(A...)>: a callback calling a member function of C (declared
// in C or in a base at offset 0) on one target object.
#include "meta/MethodImplBase.h"

struct MethodOptimizedKind {};

template <class C, class F> class MethodOptimizedImpl final : public MethodBoundImpl<C, F, MethodOptimizedKind, C> {
public:
    using MethodBoundImpl<C, F, MethodOptimizedKind, C>::MethodBoundImpl;
};

// A new member-function callback, owned by the caller (usually handed to a CallbackList).
template <class C, class R, class... A>
MethodOptimizedImpl<C, R (*)(A...)>* MakeMethodCallback(C* target, R (C::*member)(A...)) {
    return new MethodOptimizedImpl<C, R (*)(A...)>(target, member);
}
