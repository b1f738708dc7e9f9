#include "anim/BoundResourceProperties.h"

#include "resource/HandleObjectInfo.h"
#include "resource/PropertySet.h"

PropertySet* BoundResourceProperties::Get() const {
    // Not GetObject: a set that went away stays gone rather than being loaded again.
    HandleObjectInfo* record = mhSet.GetHandleObjectInfo();
    return record ? static_cast<PropertySet*>(record->GetObject()) : nullptr;
}

void BoundResourceProperties::Bind(PropertySet* props, const void* target) {
    Release();
    if (!props) return;
    props->RemoveAllCallbacks(target);
    mhSet = props->GetOwnerHandle();
    mpTarget = target;
}

void BoundResourceProperties::Release() {
    if (PropertySet* props = Get()) props->RemoveAllCallbacks(mpTarget);
    mhSet.Clear();
    mpTarget = nullptr;
}
