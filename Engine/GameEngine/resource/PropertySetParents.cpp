#include "resource/PropertySet.h"

#include <algorithm>

#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"

size_t PropertySet::ParentCount() const { return 0; }
PropertySet* PropertySet::ParentAt(size_t, bool) { return nullptr; }
PropertySet* PropertySet::ForwardTarget() { return this; }
void PropertySet::CopyParentsFrom(const PropertySet&) {}
void PropertySet::ClearParents() {}

void PropertySet::DetachFromFamily() {
    for (PropertySet* child : mChildren) (void)child;
    mChildren.clear();
}

void PropertySet::MergeFrom(PropertySet& source, bool, bool, PropertySet* reference, MergeFilter filter) {
    MergeKeysFrom(source, reference, filter);
}

bool PropertySet::SameParents(const PropertySet&) const { return true; }
void PropertySet::InstallHandleOperations(MetaClassDescription&) {}

bool PropertySet::SerializeParents(MetaStreamInterface* s) {
    uint32_t count = 0;
    return s->Serialize4Bytes(&count) && count == 0;
}

void PropertySet::PreloadDependants(void* arg) {
    for (auto& [key, info] : mKeyMap)
        if (info->mValue.HasValue())
            Meta::PerformOperation(info->mValue.GetData(), info->mValue.GetDescription(), nullptr,
                                   MetaOperation_PreloadDependantResources, arg);
}
