#pragma once
// PropertyKeyFunction: a callback bound to one key of one property set. Called with a
// value and its description, it stores the value in the set's own key of that name (the
// key's change is queued as any store's). A key the set no longer holds itself is left
// alone: the callback never makes a key, so a key removed after binding stays removed.
// Two are equal when bound to the same set record and key. Main thread only.
#include "core/FunctionBase.h"
#include "core/Symbol.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

class PropertyKeyFunction final : public FunctionBase {
public:
    PropertyKeyFunction(const Handle<PropertySet>& set, Symbol key) : mhSet(set), mKey(key) {}

    bool Equals(const FunctionBase& other) const override;
    void* GetTarget() const override { return mhSet.GetObject(); }
    void Call1(void* value, const MetaClassDescription* description) override;

    const Handle<PropertySet>& GetSet() const { return mhSet; }
    Symbol GetKey() const { return mKey; }

private:
    Handle<PropertySet> mhSet;
    Symbol mKey;
};
