#pragma once
// MethodComplexImpl<C, R(*)(A...), B>: a callback calling a member function that C
// inherits from its base B, which may sit at a non-zero offset inside C. The target is
// kept as the C it was bound to (that is what GetTarget answers and RemoveForObject
// compares); the call goes to the B inside it.
#include "meta/MethodImplBase.h"

struct MethodComplexKind {};

template <class C, class F, class B>
class MethodComplexImpl final : public MethodBoundImpl<C, F, MethodComplexKind, B> {
public:
    using MethodBoundImpl<C, F, MethodComplexKind, B>::MethodBoundImpl;
};

// A new base-member callback, owned by the caller (usually handed to a CallbackList).
template <class C, class B, class R, class... A>
    requires std::is_base_of_v<B, C>
MethodComplexImpl<C, R (*)(A...), B>* MakeBaseMethodCallback(C* target, R (B::*member)(A...)) {
    return new MethodComplexImpl<C, R (*)(A...), B>(target, member);
}
