#pragma once
// PhonemeKey: one lip-sync key: the phoneme's name, its fade-in, hold and fade-out times
// (seconds) and the contribution it reaches. A new key is "Neutral" with times 0 and
// contribution 1.0. It is animatable (keyframed tracks, a mixer whose result is the
// lowest-priority group reached) but has no arithmetic: a computed key blends into nothing.
// Description "PhonemeKey": members mPhoneme, mFadeInTime, mHoldTime, mFadeOutTime,
// mTargetContribution; operations ToString (no text, 0), FromString ("%255s %f %f %f %f"),
// Equivalence (the Symbol and the four floats as numbers); stored member by member.
#include "core/ComputedValueDerived.h"
#include "core/Symbol.h"
#include "meta/MetaClass.h"

struct PhonemeKey {
    Symbol mPhoneme = Symbol("Neutral");
    float mFadeInTime = 0.0f;
    float mHoldTime = 0.0f;
    float mFadeOutTime = 0.0f;
    float mTargetContribution = 1.0f;

    // The shared default key (the value a new key, an empty track and the keyed cubic give).
    static const PhonemeKey& Default();

    friend bool operator==(const PhonemeKey& a, const PhonemeKey& b) {
        return a.mPhoneme == b.mPhoneme && a.mFadeInTime == b.mFadeInTime && a.mHoldTime == b.mHoldTime &&
               a.mFadeOutTime == b.mFadeOutTime && a.mTargetContribution == b.mTargetContribution;
    }

    GE_META_CLASS("PhonemeKey", 0);
};

// A computed key never changes its target; it only reports whether it contributes.
template <> struct ComputedValueBlend<PhonemeKey> {
    static float Contribution(const ComputedValue<PhonemeKey>& r) { return ComputedValueAnyContribution(r); }
    static void Apply(PhonemeKey&, const ComputedValue<PhonemeKey>&, float) {}
};
