#pragma once
// FunctionImpl<R(*)(A...)>: a callback calling a plain function with up to four arguments
// (CallbackArgs.h says how values become arguments). Its target is null.
#include "meta/CallbackImplBase.h"

#include <typeinfo>

template <class F> class FunctionImpl;

template <class R, class... A> class FunctionImpl<R (*)(A...)> final : public CallbackImplBase<A...> {
public:
    using Function = R (*)(A...);
    explicit FunctionImpl(Function fn) : mpFunction(fn) {}

    bool Equals(const FunctionBase& other) const override {
        return typeid(other) == typeid(*this) &&
               static_cast<const FunctionImpl&>(other).mpFunction == mpFunction;
    }

    Function GetFunction() const { return mpFunction; }

private:
    void Invoke(const CallbackValues& values) override {
        if (mpFunction) CallWithValues<A...>([this](A... args) { mpFunction(std::forward<A>(args)...); }, values);
    }

    Function mpFunction;
};

// A new plain-function callback, owned by the caller (usually handed to a CallbackList).
template <class R, class... A> FunctionImpl<R (*)(A...)>* MakeFunctionCallback(R (*fn)(A...)) {
    return new FunctionImpl<R (*)(A...)>(fn);
}
