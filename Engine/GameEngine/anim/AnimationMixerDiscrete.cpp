#include "anim/AnimationMixerDiscrete.h"

#include "anim/AnimationMixerRules.h"

void AnimationMixerRule<bool>::Mix(AnimationMixerBase& mixer, ComputedValue<bool>& out, float scale) {
    AnimationMixerWalk::Mix<AnimationMixerWalk::DiscreteRule<bool, false>>(mixer, out, scale);
}
void AnimationMixerRule<String>::Mix(AnimationMixerBase& mixer, ComputedValue<String>& out, float scale) {
    AnimationMixerWalk::Mix<AnimationMixerWalk::DiscreteRule<String, false>>(mixer, out, scale);
}
void AnimationMixerRule<ScriptEnum>::Mix(AnimationMixerBase& mixer, ComputedValue<ScriptEnum>& out, float scale) {
    AnimationMixerWalk::Mix<AnimationMixerWalk::DiscreteRule<ScriptEnum, false>>(mixer, out, scale);
}
