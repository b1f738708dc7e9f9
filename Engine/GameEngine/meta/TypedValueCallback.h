#pragma once
// TypedValueCallback<T>: a callback for values of exactly T, such as a property key's
// callback. A value of another type is ignored, so a hand-edited file cannot feed an
// int to a bool. Calls with more arguments pass only their first.
#include "core/FunctionBase.h"
#include "meta/MetaClass.h"

template <class T> class TypedValueCallback : public FunctionBase {
public:
    const MetaClassDescription* GetArg1Description() const override { return GetMetaClassDescription<T>(); }
    void Call1(void* value, const MetaClassDescription* desc) override {
        if (value && desc == GetMetaClassDescription<T>())
            OnValue(*static_cast<const T*>(value));
    }
    void Call2(void* v1, const MetaClassDescription* d1, void*, const MetaClassDescription*) override { Call1(v1, d1); }
    void Call3(void* v1, const MetaClassDescription* d1, void*, const MetaClassDescription*, void*,
               const MetaClassDescription*) override {
        Call1(v1, d1);
    }
    void Call4(void* v1, const MetaClassDescription* d1, void*, const MetaClassDescription*, void*,
               const MetaClassDescription*, void*, const MetaClassDescription*) override {
        Call1(v1, d1);
    }

protected:
    virtual void OnValue(const T& value) = 0;
};
