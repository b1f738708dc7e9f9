#pragma once
// Acting palette classes: how one kind of character acts and idles. A class owns its
// groups (moods: the idle, talking idle and mumble-mouth animation while the group is
// active, with transition settings) and its palettes (each belonging to one group by id).
// Groups and palettes take their ids from the class's own generator.
//
// Stored form of a class: its members (bases, mName, mAlternateNames,
// mDefaultPaletteGroupID, mFlags, mInstantChange), an int32 palette count and the palettes,
// an int32 group count and the groups (each member by member, its 15 transition slots slot
// by slot). Reading replaces the groups, keeps the stored generator counter, and mends
// missing or bad ids, a missing default group and palettes naming no group (marking the
// stream). Counts the bytes left could not hold fail the read; a nested record that fails
// leaves the answer at success, a stream cut short fails it.
// Main thread only.
#include <cstdint>

#include "anim/AnimOrChore.h"
#include "chore/ActingPalette.h"
#include "core/String.h"
#include "core/UID.h"
#include "meta/DCArray.h"

class ActingPaletteGroup : public UID::Owner {
public:
    struct EnumIdleTransition : EnumBase {
        enum : int32_t { eTransitionLinear = 1, eTransitionEaseInOut = 2, eTransitionUnused = 3 };
        int32_t mVal = eTransitionLinear;
        EnumIdleTransition() = default;
        EnumIdleTransition(int32_t value) : mVal(value) {}
        operator int32_t() const { return mVal; }
        GE_META_CLASS("ActingPaletteGroup::EnumIdleTransition", 0);
    };
    static constexpr int kTransitionSlots = 15;

    ActingPaletteGroup() = default;
    ActingPaletteGroup(const ActingPaletteGroup&) = default;
    ActingPaletteGroup& operator=(const ActingPaletteGroup&) = default;
    virtual ~ActingPaletteGroup() = default;

    virtual MetaClassDescription* GetMetaClassDescription() const;

    String mName = "New Palette Group";
    AnimOrChore mIdle;
    AnimOrChore mTalkingIdle;
    AnimOrChore mMumbleMouth;
    float mWeight = 1.0f;
    float mIdleTransitionTimeOverride = -1.0f; // negative: the preference decides
    EnumIdleTransition mIdleTransitionKind;
    AnimOrChore mTransitionIn;
    AnimOrChore mTransitionOut;
    // Slot n (1..15) is index n - 1; described as mTransitionInN, mTransitionN, ...
    AnimOrChore mTransitionInSlot[kTransitionSlots];
    String mTransitionSlot[kTransitionSlots];
    float mCenterOffsetSlot[kTransitionSlots] = {};
    float mPreDelaySlot[kTransitionSlots] = {};
    float mPostDelaySlot[kTransitionSlots] = {};
    float mRandomAutoMin = 0.0f;
    float mRandomAutoMax = 0.0f;

    GE_META_CLASS("ActingPaletteGroup", 0);
};

template <> struct MetaClassTraits<Ptr<ActingPaletteGroup>> {
    static constexpr const char* kName = "Ptr<ActingPaletteGroup>";
    static constexpr uint32_t kFlags = MetaFlag_NotSerialized;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription&) {}
};

class ActingPaletteClass : public UID::Generator, public UID::Owner, public ActingOverridablePropOwner {
public:
    // Bit 0 of mFlags: set whenever the class is stored or read.
    static constexpr uint32_t kSerialized = 0x1;

    // Runs first in the destructor of every class (ends the playback that refers to it).
    using DestroyHook = void (*)(ActingPaletteClass* dying);
    static void SetDestroyHook(DestroyHook hook);

    // Palette idles playing on agents (chore/ActingPalettePlayback.h).
    class PaletteClassStatus;
    class PaletteClassMonitor;

    // The defaults and one group, "Default", which is the default group.
    ActingPaletteClass();
    // Every member, ids included; palettes and groups are copied, never shared.
    ActingPaletteClass(const ActingPaletteClass& other);
    ActingPaletteClass& operator=(const ActingPaletteClass& other);
    ~ActingPaletteClass() override;

    MetaClassDescription* GetMetaClassDescription() const override;

    DCArray<Ptr<ActingPalette>>& GetPalettes() { return mPalettePtrs; }
    const DCArray<Ptr<ActingPaletteGroup>>& GetGroups() const { return mPaletteGroupPtrs; }
    DCArray<String>& GetAlternateNames() { return mAlternateNames; }

    ActingPalette* FindPalette(int32_t id) const;
    ActingPaletteGroup* FindGroup(int32_t id) const;
    ActingPaletteGroup* FindGroupByName(const String& name) const;
    // The group with mDefaultPaletteGroupID, else the first; null without groups.
    ActingPaletteGroup* GetDefaultGroup() const;
    bool SetDefaultGroup(int32_t id);

    ActingPalette* AddPalette();
    void RemovePalette(int32_t id);
    void RemoveAllPalettes();
    void GetPalettesInGroup(DCArray<Ptr<ActingPalette>>& out, int32_t groupID) const;
    bool HasPlayableResources() const;

    ActingPaletteGroup* AddPaletteGroup(const String& name);
    // AddPaletteGroup, with "New Group n" (the first n no group holds, ignoring case) for
    // an empty name.
    ActingPaletteGroup* CreatePaletteGroup(const String& name);
    ActingPaletteGroup* CreateDefaultGroup();
    // The default group is never removed; the group's palettes are deleted or moved to
    // the default group.
    void RemovePaletteGroup(int32_t id, bool deletePalettes);
    void RemoveAllGroups();

    // A weighted random group (draws from the shared random source); with keep the choice
    // stays for later calls until mChosenGroupID is cleared.
    ActingPaletteGroup* PickGroup(bool keep);
    // The index of the group the walk over the weights chooses for the draw r (0 when
    // none is chosen); -1 without groups.
    int32_t GroupIndexAt(float r) const;

    // dst becomes a copy of this class (group and palette ids and the counter kept) with
    // a new id from generator; its overrides inherit from parent when given.
    void CopyTo(ActingPaletteClass& dst, UID::Generator& generator,
                const Handle<PropertySet>& parent = Handle<PropertySet>()) const;

    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
    static int MetaOperation_LoadDependantResources(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                    void* arg);

    String mName = "please enter class name";
    DCArray<Ptr<ActingPalette>> mPalettePtrs;           // owned
    DCArray<Ptr<ActingPaletteGroup>> mPaletteGroupPtrs; // owned
    DCArray<String> mAlternateNames;
    int32_t mDefaultPaletteGroupID = -1;
    int32_t mChosenGroupID = -1; // run time only
    Flags mFlags;
    bool mInstantChange = false;

    GE_META_CLASS("ActingPaletteClass", 0);

private:
    void CopyAllFrom(const ActingPaletteClass& other);
    // Mends ids and memberships; whether anything changed.
    bool Repair();
    void ReparentPalettes();
};
