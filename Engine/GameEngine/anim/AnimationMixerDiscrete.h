#pragma once
// Values without arithmetic (bool, String, ScriptEnum, AnimOrChore, PhonemeKey, Handle<T>):
// a group's value is its last kept member's; the result is the highest-priority group
// whose contribution is at least half the strongest group's (ePickHalf), for handles
// simply the highest group that kept a member (ePickHighest), for phoneme keys the
// lowest-priority group the walk reached (ePickLowest). Nothing additive is summed; the
// additive part is the default value.
#include <algorithm>

#include "anim/AnimationMixerWalk.h"
#include "core/ComputedValueDerived.h"

namespace AnimationMixerWalk {

enum DiscretePick { ePickHalf, ePickHighest, ePickLowest };

template <class T, DiscretePick kPick> struct DiscreteRule : SingleContribution<T> {
    using Rec = ComputedValue<T>;
    struct Acc {};
    static Acc AdditiveIdentity() { return {}; }
    static void AddAdditive(Acc&, const Rec&, float) {}
    // Weights would scale values that do not scale: the last kept member stands.
    static void CloseGroup(Rec* members, int k, float, Rec& group) {
        float g = 0.0f;
        for (int i = 0; i < k; ++i) g = std::max(g, members[i].mContribution);
        group.mValue = members[k - 1].mValue;
        group.mAdditiveValue = T();
        group.mContribution = g;
        group.mAdditivePassThrough = 1.0f;
    }
    static void Finish(Rec* groups, int n, Rec& out, const Acc&, float passThrough) {
        const float M = SingleContribution<T>::Strongest(groups, n);
        if (n >= 1 && M > 0.0f) {
            int winner = n - 1;
            if constexpr (kPick == ePickHighest) {
                winner = 0;
            } else if constexpr (kPick == ePickHalf) {
                const float D = std::max(M, kFloor);
                for (int i = n - 2; i >= 0; --i)
                    if (groups[i].mContribution / D >= 0.5f) winner = i;
            }
            out.mValue = groups[winner].mValue;
        }
        out.mContribution = M;
        out.mAdditiveValue = T();
        out.mAdditivePassThrough = passThrough;
    }
};

} // namespace AnimationMixerWalk
