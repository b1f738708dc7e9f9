#include "chore/IdleSlotPreferences.h"

#include "resource/PropertySet.h"

namespace {

IdleSlotDefaults* FindAt(PropertySet& set, Symbol key, PropertySet** outHolder, int depth) {
    if (PropertySet::KeyInfo* own = set.GetKeyInfo(key, PropertySet::eKeyMode_Own)) {
        if (own->mValue.GetDescription() != GetMetaClassDescription<IdleSlotDefaults>()) return nullptr;
        if (outHolder) *outHolder = &set;
        return static_cast<IdleSlotDefaults*>(own->mValue.GetData());
    }
    // A loop between stored sets is not followed for ever.
    if (depth >= PropertySet::kMaxParentDepth) return nullptr;
    // A copy: loading a parent may run callbacks that change the list.
    const std::vector<Handle<PropertySet>> parents = set.GetParentList();
    for (const Handle<PropertySet>& parent : parents)
        if (PropertySet* loaded = parent.GetObject())
            if (IdleSlotDefaults* found = FindAt(*loaded, key, outHolder, depth + 1)) return found;
    return nullptr;
}

} // namespace

IdleSlotDefaults* FindIdleSlotDefaults(PropertySet& set, Symbol key, PropertySet** outHolder) {
    return FindAt(set, key, outHolder, 0);
}

IdleSlotDefaults* GetIdleSlotDefaults(const Handle<PropertySet>& preferences, int kind) {
    if (kind < 1 || kind > 11) return nullptr;
    PropertySet* set = preferences.GetObject();
    return set ? FindIdleSlotDefaults(*set, Symbol(IdleDefaultsKeyName(kind))) : nullptr;
}
