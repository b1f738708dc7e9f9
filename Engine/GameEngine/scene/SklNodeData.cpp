#include "scene/SklNodeData.h"

SklNodeData& SklNodeData::operator=(const SklNodeData& o) {
    mCachedPose = o.mCachedPose;
    mRestXform = o.mRestXform;
    mScale = o.mScale;
    mScaleRotation = o.mScaleRotation;
    mFlags = o.mFlags;
    return *this;
}

void SklNodeData::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER(d, SklNodeData, mNode, 0); }
