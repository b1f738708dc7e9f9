#pragma once
// A property-key callback of the mesh renderer: a function taking (target, value) bound to
// one target (a mesh render object or one of its instances), so that
// PropertySet::RemoveAllCallbacks(target) finds it. Values of another type than T reach
// nothing (TypedValueCallback).
#include <typeinfo>

#include "meta/TypedValueCallback.h"
#include "resource/PropertySet.h"

template <class Target, class T> class MeshKeyCallback final : public TypedValueCallback<T> {
public:
    using Function = void (*)(Target&, const T&);
    MeshKeyCallback(Target* target, Function fn) : mpTarget(target), mFunction(fn) {}

    bool Equals(const FunctionBase& other) const override {
        if (typeid(other) != typeid(*this)) return false;
        const auto& o = static_cast<const MeshKeyCallback&>(other);
        return o.mpTarget == mpTarget && o.mFunction == mFunction;
    }
    void* GetTarget() const override { return mpTarget; }

protected:
    void OnValue(const T& value) override {
        if (mpTarget && mFunction) mFunction(*mpTarget, value);
    }

private:
    Target* mpTarget;
    Function mFunction;
};

// Adds a callback of fn bound to target on key of set.
template <class Target, class T>
bool AddMeshKeyCallback(PropertySet& set, Symbol key, Target* target, void (*fn)(Target&, const T&)) {
    return set.AddKeyCallback(key, new MeshKeyCallback<Target, T>(target, fn));
}
