#pragma once
// FunctionImpl<R(*)(A...)>: a callback calling a plain function with up to four arguments
// (CallbackArgs.h says how values become arguments). Its target is null.
#include "meta/CallbackArgs.h"
#include "core/FunctionBase.h"

#include <typeinfo>

template <class F> class FunctionImpl;

template <class R, class... A> class FunctionImpl<R (*)(A...)> final : public FunctionBase {
public:
    using Function = R (*)(A...);
    explicit FunctionImpl(Function fn) : mpFunction(fn) {}

    bool Equals(const FunctionBase& other) const override {
        return typeid(other) == typeid(*this) &&
               static_cast<const FunctionImpl&>(other).mpFunction == mpFunction;
    }

    void Call4(void* v1, const MetaClassDescription* d1, void* v2, const MetaClassDescription* d2, void* v3,
               const MetaClassDescription* d3, void* v4, const MetaClassDescription* d4) override {
        Invoke({{v1, v2, v3, v4}, {d1, d2, d3, d4}});
    }
    void Call3(void* v1, const MetaClassDescription* d1, void* v2, const MetaClassDescription* d2, void* v3,
               const MetaClassDescription* d3) override {
        Invoke({{v1, v2, v3, nullptr}, {d1, d2, d3, nullptr}});
    }
    void Call2(void* v1, const MetaClassDescription* d1, void* v2, const MetaClassDescription* d2) override {
        Invoke({{v1, v2, nullptr, nullptr}, {d1, d2, nullptr, nullptr}});
    }
    void Call1(void* v1, const MetaClassDescription* d1) override {
        Invoke({{v1, nullptr, nullptr, nullptr}, {d1, nullptr, nullptr, nullptr}});
    }

    const MetaClassDescription* GetArg1Description() const override { return CallbackArgDescription<A...>(0); }
    const MetaClassDescription* GetArg2Description() const override { return CallbackArgDescription<A...>(1); }
    const MetaClassDescription* GetArg3Description() const override { return CallbackArgDescription<A...>(2); }
    const MetaClassDescription* GetArg4Description() const override { return CallbackArgDescription<A...>(3); }

    Function GetFunction() const { return mpFunction; }

private:
    void Invoke(const CallbackValues& values) {
        if (mpFunction) CallWithValues<A...>([this](A... args) { mpFunction(std::forward<A>(args)...); }, values);
    }

    Function mpFunction;
};

// A new plain-function callback, owned by the caller (usually handed to a CallbackList).
template <class R, class... A> FunctionImpl<R (*)(A...)>* MakeFunctionCallback(R (*fn)(A...)) {
    return new FunctionImpl<R (*)(A...)>(fn);
}
