#include "audio/AssetCollection.h"

#include "meta/IntrinsicTypes.h"

AssetCollection::AssetCollection(const AssetCollection& other)
    : mIncludeMasks(other.mIncludeMasks), mExcludeMasks(other.mExcludeMasks), mPreFilter(other.mPreFilter) {}

AssetCollection& AssetCollection::operator=(const AssetCollection& other) {
    if (this == &other) return *this;
    mIncludeMasks = other.mIncludeMasks;
    mExcludeMasks = other.mExcludeMasks;
    mPreFilter = other.mPreFilter;
    return *this;
}

void AssetCollection::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, AssetCollection, mIncludeMasks, 0);
    GE_META_MEMBER(d, AssetCollection, mExcludeMasks, 0);
    GE_META_MEMBER(d, AssetCollection, mPreFilter, MemberFlag_NoEquivalence);
}
