#include "anim/AnimationTargets.h"

namespace {

AnimationTargets gBase;
AnimationTargets* gTargets = &gBase;

} // namespace

// The skeleton's own behaviour is not reachable yet: it takes nothing.
bool AnimationTargets::SkeletonAddValue(SkeletonInstance&, PlaybackController&, AnimationValueInterfaceBase&) {
    return false;
}

void AnimationTargets::SkeletonRemoveValues(SkeletonInstance&, PlaybackController&) {}

void AnimationTargets::SkeletonUpdate(SkeletonInstance&) {}

void SetAnimationTargets(AnimationTargets* targets) { gTargets = targets ? targets : &gBase; }

AnimationTargets& GetAnimationTargets() { return *gTargets; }
