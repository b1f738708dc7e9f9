#include "anim/AnimationTargets.h"

#include "anim/SkeletonInstanceAnim.h"

namespace {

AnimationTargets gBase;
AnimationTargets* gTargets = &gBase;

} // namespace

// The skeleton lives in this folder: the base reaches the instance itself.
bool AnimationTargets::SkeletonAddValue(SkeletonInstance& skeleton, PlaybackController& controller,
                                        AnimationValueInterfaceBase& value) {
    return SkeletonInstanceAnim::AddValue(skeleton, &controller, &value);
}

void AnimationTargets::SkeletonRemoveValues(SkeletonInstance& skeleton, PlaybackController& controller) {
    SkeletonInstanceAnim::RemoveValues(skeleton, &controller);
}

void AnimationTargets::SkeletonUpdate(SkeletonInstance& skeleton) { SkeletonInstanceAnim::Update(skeleton); }

void SetAnimationTargets(AnimationTargets* targets) { gTargets = targets ? targets : &gBase; }

AnimationTargets& GetAnimationTargets() { return *gTargets; }
