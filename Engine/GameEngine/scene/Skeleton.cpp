#include "scene/Skeleton.h"

#include "meta/IntrinsicTypes.h"
#include "meta/ValueTypes.h"

int32_t Skeleton::FindEntryIndex(Symbol name) const {
    for (int32_t i = 0; i < mEntries.GetSize(); ++i)
        if (mEntries[i].mJointName == name) return i;
    return -1;
}

void Skeleton::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER(d, Skeleton, mEntries, 0); }

void Skeleton::Entry::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Entry, mJointName, 0);
    GE_META_MEMBER(d, Entry, mParentName, 0);
    GE_META_MEMBER(d, Entry, mParentIndex, 0);
    GE_META_MEMBER(d, Entry, mBoneLength, MetaFlag_NotSerialized);
    GE_META_MEMBER(d, Entry, mLocalPos, 0);
    GE_META_MEMBER(d, Entry, mLocalQuat, 0);
    GE_META_MEMBER(d, Entry, mRestXform, 0);
    GE_META_MEMBER(d, Entry, mGlobalTranslationScale, 0);
    GE_META_MEMBER(d, Entry, mLocalTranslationScale, 0);
    GE_META_MEMBER(d, Entry, mAnimTranslationScale, 0);
    GE_META_MEMBER(d, Entry, mResourceGroupMembership, 0);
    GE_META_MEMBER(d, Entry, mConstraints, 0);
    GE_META_MEMBER(d, Entry, mFlags, 0);
}
