#pragma once
// The chore resource's property set an object playing in a chore binds its key callbacks to.
// Held through the set's record, not by address: the chore owning the set may die before
// the object, and the set then reads null instead of freed memory. Main thread only.
#include "resource/Handle.h"

class PropertySet;

class BoundResourceProperties {
public:
    BoundResourceProperties() = default;
    BoundResourceProperties(const BoundResourceProperties&) = delete;
    BoundResourceProperties& operator=(const BoundResourceProperties&) = delete;
    // Removes the bound target's callbacks from the set while it lives.
    ~BoundResourceProperties() { Release(); }

    // The set; null when none is bound or it has died. Never loads.
    PropertySet* Get() const;
    // Removes target's callbacks from the set bound until now and from props, then binds
    // props (null binds nothing) for target.
    void Bind(PropertySet* props, const void* target);
    // Removes the target's callbacks from the set while it lives and binds nothing.
    void Release();

private:
    Handle<PropertySet> mhSet;
    const void* mpTarget = nullptr;
};
