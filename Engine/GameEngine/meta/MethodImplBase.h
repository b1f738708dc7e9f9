#pragma once
// MethodImplBase<R(*)(A...)>: the part of a member-function callback that depends only on
// the argument list; MethodOptimizedImpl and MethodComplexImpl bind it to a target.
//
// The target is held as a plain pointer, unless the target class opts in to being kept
// alive by its callbacks (CallbackHoldsReference<C>, which needs C's Ptr count hook):
// then the callback holds a Ptr<C> and releases it when it is deleted.
#include "meta/CallbackImplBase.h"
#include "core/Ptr.h"

#include <functional>
#include <type_traits>
#include <typeinfo>

template <class C> struct CallbackHoldsReference : std::false_type {};

template <class F> class MethodImplBase;

template <class R, class... A> class MethodImplBase<R (*)(A...)> : public CallbackImplBase<A...> {};

// A member function R (B::*)(A...) called on the B inside one target object of class C.
// Kind only separates the record classes that Equals tells apart.
template <class C, class F, class Kind, class B> class MethodBoundImpl;

template <class C, class R, class... A, class Kind, class B>
class MethodBoundImpl<C, R (*)(A...), Kind, B> : public MethodImplBase<R (*)(A...)> {
public:
    static_assert(std::is_base_of_v<B, C>);
    using Member = R (B::*)(A...);
    static_assert(!CallbackHoldsReference<C>::value || PtrHasRefCountHook<C>,
                  "a callback can only hold a reference to a class with a Ptr count hook");
    using TargetRef = std::conditional_t<CallbackHoldsReference<C>::value, Ptr<C>, C*>;

    MethodBoundImpl(C* target, Member member) : mTarget(target), mMember(member) {}

    bool Equals(const FunctionBase& other) const override {
        if (typeid(other) != typeid(*this)) return false;
        const auto& o = static_cast<const MethodBoundImpl&>(other);
        return Target() == o.Target() && mMember == o.mMember;
    }
    void* GetTarget() const override { return Target(); }

    C* Target() const {
        if constexpr (CallbackHoldsReference<C>::value)
            return mTarget.get();
        else
            return mTarget;
    }
    Member GetMember() const { return mMember; }

protected:
    void Invoke(const CallbackValues& values) override {
        B* target = Target();
        if (!target || !mMember) return;
        const Member member = mMember;
        CallWithValues<A...>([target, member](A... args) { std::invoke(member, target, std::forward<A>(args)...); },
                             values);
    }

private:
    TargetRef mTarget;
    Member mMember;
};
