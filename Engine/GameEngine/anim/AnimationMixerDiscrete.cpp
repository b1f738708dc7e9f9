#include "anim/AnimationMixerDiscrete.h"

#include "anim/AnimationMixerRules.h"

using AnimationMixerWalk::DiscreteRule;
using AnimationMixerWalk::ePickHalf;
using AnimationMixerWalk::ePickLowest;

void AnimationMixerRule<bool>::Mix(AnimationMixerBase& mixer, ComputedValue<bool>& out, float scale) {
    AnimationMixerWalk::Mix<DiscreteRule<bool, ePickHalf>>(mixer, out, scale);
}
void AnimationMixerRule<String>::Mix(AnimationMixerBase& mixer, ComputedValue<String>& out, float scale) {
    AnimationMixerWalk::Mix<DiscreteRule<String, ePickHalf>>(mixer, out, scale);
}
void AnimationMixerRule<ScriptEnum>::Mix(AnimationMixerBase& mixer, ComputedValue<ScriptEnum>& out, float scale) {
    AnimationMixerWalk::Mix<DiscreteRule<ScriptEnum, ePickHalf>>(mixer, out, scale);
}
void AnimationMixerRule<AnimOrChore>::Mix(AnimationMixerBase& mixer, ComputedValue<AnimOrChore>& out, float scale) {
    AnimationMixerWalk::Mix<DiscreteRule<AnimOrChore, ePickHalf>>(mixer, out, scale);
}
void AnimationMixerRule<PhonemeKey>::Mix(AnimationMixerBase& mixer, ComputedValue<PhonemeKey>& out, float scale) {
    AnimationMixerWalk::Mix<DiscreteRule<PhonemeKey, ePickLowest>>(mixer, out, scale);
}
