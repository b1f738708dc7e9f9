#pragma once
// Handle mixers: AnimationMixer<Handle<T>> takes the handle of the highest-priority group
// that kept a member, whatever its contribution. Handles in the walk's records hold one
// reference each and nothing else: mixing never loads, locks or touches a resource.
// InstallHandleMixer<T> puts operation 7 on Handle<T>'s description (T's and Handle<T>'s
// descriptions are built first); operation 48 comes with every Handle<T> description.
#include "anim/AnimationMixer.h"
#include "anim/AnimationMixerDiscrete.h"
#include "resource/Handle.h"

template <class T> struct AnimationMixerRule<Handle<T>> {
    static void Mix(AnimationMixerBase& mixer, ComputedValue<Handle<T>>& out, float scale) {
        AnimationMixerWalk::Mix<AnimationMixerWalk::DiscreteRule<Handle<T>, AnimationMixerWalk::ePickHighest>>(mixer, out, scale);
    }
};

template <class T> void InstallHandleMixer() {
    ::GetMetaClassDescription<T>();
    AnimationMixerMeta::InstallMixer<Handle<T>>();
}

// The handle mixers of the resource types at or below anim (20 of the 30). The ten whose
// types live above anim (SoundData, Dlg, DialogResource, AgentMap, ActorAgentMapper,
// PhonemeTable, InputMapper, EventStorage, K3EffectBinary, BlendMode) are installed by the
// application's registration.
void InstallHandleMixerOperations();
