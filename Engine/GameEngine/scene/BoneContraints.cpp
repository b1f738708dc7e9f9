#include "scene/BoneContraints.h"

#include <algorithm>

#include "meta/IntrinsicTypes.h"

void BoneContraints::SetAxisRange(int32_t axis, float a, float b) {
    if (axis < 0 || axis >= 3) return;
    mAxisRange[axis] = TRange<float>(std::min(a, b), std::max(a, b));
}

void BoneContraints::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER_AS(d, BoneContraints, mBoneType, int32_t, MemberFlag_EnumIntValue)
        .AddEnum("eBoneType_Hinge", eBoneType_Hinge)
        .AddEnum("eBoneType_Ball", eBoneType_Ball);
    GE_META_MEMBER(d, BoneContraints, mHingeAxis, 0);
    GE_META_MEMBER(d, BoneContraints, mAxisRange, 0);
}
