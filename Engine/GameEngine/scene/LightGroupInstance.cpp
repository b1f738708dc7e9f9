#include "scene/LightGroupInstance.h"

#include <limits>

LightGroupInstance::LightGroupInstance() {
    constexpr float kMax = std::numeric_limits<float>::max();
    mBoundingBox = BoundingBox({kMax, kMax, kMax}, {-kMax, -kMax, -kMax});
}

LightGroupInstance::LightGroupInstance(const LightGroupInstance& o)
    : ListNode<LightGroupInstance, 0>(o), mSHLights(o.mSHLights), mSHLightsAdded(o.mSHLightsAdded) {
    CopyValues(o);
}

LightGroupInstance& LightGroupInstance::operator=(const LightGroupInstance& o) {
    if (this == &o) return *this;
    mSHLights = o.mSHLights;
    mSHLightsAdded = o.mSHLightsAdded;
    CopyValues(o);
    return *this;
}

LightGroupInstance::~LightGroupInstance() { SetGroup(nullptr); }

void LightGroupInstance::CopyValues(const LightGroupInstance& o) {
    for (int32_t i = 0; i < kLightSlots; ++i) mLightSlots[i] = o.mLightSlots[i];
    mLightGroupKey = o.mLightGroupKey;
    mName = o.mName;
    for (int i = 0; i < 4; ++i) mFactors[i] = o.mFactors[i];
    mBoundingBox = o.mBoundingBox;
    mDirty = o.mDirty;
    for (int i = 0; i < 4; ++i) mFlags[i] = o.mFlags[i];
    mFrame = o.mFrame;
}

void LightGroupInstance::SetGroup(GroupList* group) {
    if (group == mpGroup) return;
    if (mpGroup) mpGroup->Remove(this);
    mpGroup = group;
    if (mpGroup) mpGroup->PushBack(this);
}
