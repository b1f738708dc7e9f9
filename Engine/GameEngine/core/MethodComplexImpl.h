#pragma once
// MethodComplexImpl<C, R(*)(A...)>: a callback calling a member function that C inherits
// from a base at a non-zero offset. g++'s member-function pointers carry the this
// adjustment themselves, so the record holds the same data as MethodOptimizedImpl; it
// stays a class of its own because Equals compares record classes.
#include "core/MethodImplBase.h"

struct MethodComplexKind {};

template <class C, class F> class MethodComplexImpl final : public MethodBoundImpl<C, F, MethodComplexKind> {
public:
    using MethodBoundImpl<C, F, MethodComplexKind>::MethodBoundImpl;
};

// The member may be declared in any base B of C; it is called on the B inside target.
template <class C, class B, class R, class... A>
    requires std::is_base_of_v<B, C>
MethodComplexImpl<C, R (*)(A...)>* MakeBaseMethodCallback(C* target, R (B::*member)(A...)) {
    return new MethodComplexImpl<C, R (*)(A...)>(target, static_cast<R (C::*)(A...)>(member));
}
