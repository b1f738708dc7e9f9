#pragma once
// PhonemeTable: the resource ("ptable") that says how an agent pronounces. For each phoneme
// (keyed by the Symbol of its name) it names the animation or chore showing that mouth shape,
// with a contribution factor and a time factor. The lip-sync modules read it; the scripts
// change it in memory through the setters.
//
// A new table holds one default entry (empty, scalars 1.0) for each of "AA", "EE", "I", "O",
// "U", "MM", "FV", "TH", "LL", "NN", "SH" and "Default".
//
// Descriptions (stored member by member):
//   "PhonemeTable"               extension "ptable"; mName (0x20: left out of equivalence),
//                                mContributionScaler, mAnimations; operations Serialize (the
//                                member-wise form; a read replaces the whole map), SetObjectName
//                                (mName becomes the resource name), LoadDependantResources and
//                                PreloadDependantResources (every entry's object is fetched,
//                                which loads it)
//   "PhonemeTable::PhonemeEntry" mAnimation, mContributionScalar, mTimeScalar
// Main thread only.
#include "anim/AnimOrChore.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "meta/Set.h"
#include "resource/Handle.h"

class Agent;
class Animation;
class Chore;
class PlaybackController;

class PhonemeTable {
public:
    struct PhonemeEntry {
        AnimOrChore mAnimation;
        float mContributionScalar = 1.0f;
        float mTimeScalar = 1.0f;

        GE_META_CLASS("PhonemeTable::PhonemeEntry", 0);
    };

    // The twelve phonemes of a new table, in their order.
    static constexpr int kDefaultPhonemeCount = 12;
    static const char* const kDefaultPhonemes[kDefaultPhonemeCount];

    PhonemeTable();

    // The name of the phoneme's animation or chore; the empty Symbol without an entry.
    Symbol GetPhonemeName(Symbol phoneme) const;
    // The length of the phoneme's animation or chore; 0 without an entry.
    float GetPhonemeLength(Symbol phoneme) const;
    // Inserts every phoneme whose entry holds an object that can be obtained (loading it).
    void CollectPlayablePhonemes(Set<Symbol>& out) const;
    // The phoneme's entry (a default one is inserted when missing) then plays only the given
    // animation, respectively chore; its scalars stay as they were.
    void SetPhonemeAnimation(Symbol phoneme, const Handle<Animation>& animation);
    void SetPhonemeChore(Symbol phoneme, const Handle<Chore>& chore);
    // The animation that plays the phoneme on agent under controller, or null. An animation
    // is locked on the controller for its life. A chore gets a ChoreInst owned by the
    // controller; the answer is the values it drives on agent (its chore agent named like
    // agent, else "default"); without such a chore agent, null, and the instance stays.
    Ptr<Animation> CreatePhonemeAnimation(Symbol phoneme, Agent* agent, PlaybackController* controller);

    String mName;
    float mContributionScaler = 1.0f;
    Map<Symbol, PhonemeEntry> mAnimations;

    GE_META_CLASS("PhonemeTable", 0);
    static constexpr const char* kMetaExtension = "ptable";
};
