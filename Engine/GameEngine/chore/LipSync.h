#pragma once
// LipSync: the agent module that moves an agent's mouth from phoneme keys written into its
// properties. A key in "Phoneme" or "Phoneme Override" plays the key's phoneme from the
// table named by "Phoneme Table" on a controller of its own, whose contribution follows the
// key's fade-in, hold and fade-out (uniform Catmull-Rom segments through 0, 0, m, m, 0, 0, one
// per phase; the hold peaks at 1.125 m). "Phoneme Enable" switches the effect on and off.
//
// One table entry per table in use: a master controller (named after the table, length 1,
// looping, priority 11000, contribution 1 or 0 by "Phoneme Enable") and one Animation of
// mixers, one per value (name, type, class) the table's phonemes drive; single bones gather
// into one "SkeletonPose" compound per phoneme (AddToChoreGatherer). That Animation is applied
// to the agent (skeleton and mesh) under the master. Each phoneme playback is a record with a
// looping child controller of the master: idle records sit at priority 11000 and contribution
// 0; a starting one takes the next priority (11100, then 100 more each, back to 11100 once
// nothing plays). An entry that is no longer current lives until its phonemes have ended.
//
// Entries are counted: a copy of a LipSync shares its entries, and an entry is destroyed once,
// when its last holder lets it go (its master and phoneme controllers killed, then released).
// A copy binds no callbacks; it only plays on with what it shares.
// Key times that are negative or not finite count as 0, so every envelope ends.
//
// Set-up: an agent whose property set is or inherits "module_lipsync.prop" gets one on its
// node under the empty Symbol (InstallLipSyncModule fills the attach slot and the defaults
// writer). A LipSync is a Periodic: the frame's Periodic step advances the envelopes by the
// frame's game-time step. Description "LipSync": members mAgent, mCurrentTable (both as
// Ptr<PtrBase>), mCurrentKey. Main thread only.
#include <cstdint>
#include <map>

#include "anim/Animation.h"
#include "anim/PhonemeKey.h"
#include "chore/PhonemeTable.h"
#include "core/IntrusiveList.h"
#include "core/Periodic.h"
#include "core/Ptr.h"
#include "core/Symbol.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

class Agent;
class PlaybackController;
class ResourceConcreteLocation;

// One phoneme instance: its controller (a child of the entry's master) and its envelope.
struct LipSyncPhonemePlayback : ListNode<LipSyncPhonemePlayback, 0> {
    Ptr<PlaybackController> mpController;
    Symbol mPhoneme;
    float mElapsed = 0.0f;
    float mFadeInTime = 0.0f;
    float mHoldTime = 0.0f;
    float mFadeOutTime = 0.0f;
    float mTargetContribution = 0.0f;
};

// One phoneme table in use by one agent (see the class comment of LipSync).
class LipSyncTableEntry {
public:
    static constexpr int32_t kIdlePriority = 11000;

    LipSyncTableEntry() = default;
    LipSyncTableEntry(const LipSyncTableEntry&) = delete;
    LipSyncTableEntry& operator=(const LipSyncTableEntry&) = delete;
    // Kills and releases the master and every phoneme controller not driven by its owner,
    // frees the records, the mixers and the table's lock.
    ~LipSyncTableEntry();

    // The agent's animation manager (made when missing) applies the mixers under the master
    // (skeleton and mesh), which then plays.
    void AttachToAgent(Agent* agent);
    // A new idle record for phoneme: a controller under the master and the phoneme's values
    // in the mixers. Null when the table has no name for it or its animation cannot be made.
    LipSyncPhonemePlayback* CreatePhoneme(Symbol phoneme, Agent* agent);
    // An idle record of phoneme (built when none is idle), playing and appended to the active
    // list; null when none can be built.
    LipSyncPhonemePlayback* AcquirePhoneme(Symbol phoneme, Agent* agent);
    // Steps every active envelope by the frame's game-time step; ended ones go idle.
    void UpdatePhonemes();
    void RetirePhoneme(LipSyncPhonemePlayback* record);

    int32_t GetActiveCount() const { return mActivePhonemes.GetCount(); }
    const IntrusiveList<LipSyncPhonemePlayback, 0>& GetActivePhonemes() const { return mActivePhonemes; }
    const std::multimap<Symbol, LipSyncPhonemePlayback*>& GetIdlePhonemes() const { return mIdlePhonemes; }

    HandleLock<PhonemeTable> mhTable;
    Animation mMixerAnimation;
    Ptr<PlaybackController> mpController;
    int32_t mRefCount = 0;

private:
    void AddToMixer(PlaybackController* controller, AnimationValueInterfaceBase* value);
    friend class LipSyncMixerRouter;
    friend class LipSync;

    std::multimap<Symbol, LipSyncPhonemePlayback*> mIdlePhonemes;
    IntrusiveList<LipSyncPhonemePlayback, 0> mActivePhonemes;
};

// Entries are shared by count; the last release destroys one.
void PtrModifyRefCount(LipSyncTableEntry* entry, int delta);

class LipSync : public Periodic {
public:
    using TableEntry = LipSyncTableEntry;
    using PhonemePlayback = LipSyncPhonemePlayback;

    static constexpr int32_t kFirstPhonemePriority = 11100;
    static constexpr int32_t kPriorityStep = 100;
    static constexpr const char* kModulePropsName = "module_lipsync.prop";

    LipSync() = default;
    // Shares the source's entries (and its current one), key, priority and switch; binds no
    // callbacks of its own.
    LipSync(const LipSync& other);
    LipSync& operator=(const LipSync&) = delete;
    // Lets every entry go, drops the callbacks, then reclaims released controllers.
    ~LipSync() override;

    // "module_lipsync.prop": the six keys and their defaults.
    static bool RegisterModuleProperties(const Ptr<ResourceConcreteLocation>& location);
    // The attach step: a new LipSync for an agent using moduleFile.
    static void AttachToAgent(Agent* agent, const Handle<PropertySet>& moduleFile);
    // The LipSync on the agent's node, or null.
    static LipSync* Get(Agent* agent);

    // Binds the four key callbacks and runs them once with the current values.
    void SetAgent(Agent* agent);
    void DetachAgent();

    void OnPhonemeChanged(const PhonemeKey& key);
    void OnPhonemeTableChanged(const Handle<PhonemeTable>& table);
    void OnPhonemeEnableChanged(const bool& enabled);

    void Update() override;

    TableEntry* GetCurrentTable() const { return mCurrentTable; }
    const std::map<Symbol, Ptr<TableEntry>>& GetTables() const { return mTables; }
    int32_t GetNextPriority() const { return mNextPriority; }
    const PhonemeKey& GetCurrentKey() const { return mCurrentKey; }
    bool IsEnabled() const { return mbEnabled; }

    Ptr<Agent> mAgent; // not counted
    TableEntry* mCurrentTable = nullptr;
    PhonemeKey mCurrentKey;

    GE_META_CLASS("LipSync", 0);

private:
    Ptr<TableEntry> CreateTableEntry(const Handle<PhonemeTable>& table);

    std::map<Symbol, Ptr<TableEntry>> mTables;
    int32_t mNextPriority = kFirstPhonemePriority;
    bool mbEnabled = true;
    // Whether this object bound the agent's callbacks (a copy binds none, so it never asks
    // an agent that may be gone for its properties).
    bool mbCallbacksBound = false;
};

// Fills the lip-sync attach slot and the writer of "module_lipsync.prop"'s defaults.
void InstallLipSyncModule();
