#pragma once
// CallbackImplBase<A...>: the part of a typed callback that depends only on its argument
// list: it gathers the (value, description) pairs of a call and hands them to Invoke, and
// answers the arguments' descriptions. FunctionImpl and MethodImplBase build on it.
#include "core/FunctionBase.h"
#include "meta/CallbackArgs.h"

template <class... A> class CallbackImplBase : public FunctionBase {
public:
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

protected:
    virtual void Invoke(const CallbackValues& values) = 0;
};
