#include "resource/PropertyKeyFunction.h"

#include <typeinfo>

bool PropertyKeyFunction::Equals(const FunctionBase& other) const {
    if (typeid(other) != typeid(*this)) return false;
    const auto& o = static_cast<const PropertyKeyFunction&>(other);
    return mhSet.GetHandleObjectInfo() == o.mhSet.GetHandleObjectInfo() && mKey == o.mKey;
}

void PropertyKeyFunction::Call1(void* value, const MetaClassDescription* description) {
    PropertySet* set = mhSet.GetObject();
    if (!set || !value || !description) return;
    PropertySet::KeyInfo* key = set->GetKeyInfo(mKey, PropertySet::eKeyMode_Own);
    if (!key) return;
    key->SetValue(set, value, const_cast<MetaClassDescription*>(description));
}
