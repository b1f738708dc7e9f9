#pragma once
// The acting properties that style guides, palette classes, palettes and the resources of a
// palette share: each level keeps its own overrides in an optional property set whose parent
// is the set of the level above, so a key left unset at one level is found further up.
//
// Stored form of an owner: u32 0xBEEFF00D, the 32-bit mSerializationFlags and, when its bit
// 0 is clear, the override set (without its parent). Data of the older layout is the set
// alone; reading recognises it by the missing marker.
//
// Descriptions: "ActingOverridablePropOwner" (member mSerializationFlags, its own serialise),
// "ResourceGroups" (member mGroups, operation 4 succeeding), "EnumeTangentModes".
// Main thread only (property sets take no locks).
#include <cstdint>

#include "core/Symbol.h"
#include "core/TRange.h"
#include "meta/EnumBase.h"
#include "meta/Flags.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

// The tangent of a blend, the type of the acting key "Blending".
struct EnumeTangentModes : EnumBase {
    enum : int32_t { eTangentUnknown = 0, eTangentStepped = 1, eTangentKnot = 2, eTangentSmooth = 3, eTangentFlat = 4 };
    int32_t mVal = eTangentUnknown;

    EnumeTangentModes() = default;
    EnumeTangentModes(int32_t value) : mVal(value) {}
    operator int32_t() const { return mVal; }

    GE_META_CLASS("EnumeTangentModes", 0);
};

// Resource-group name to weight, the type of the acting key "Resource Groups".
struct ResourceGroups {
    Map<String, float> mGroups;

    GE_META_CLASS("ResourceGroups", 0);
};

// Keys of the override sets and the project-wide auto-acting preference keys.
namespace ActingKeys {
const Symbol& Priority();
const Symbol& FadeTime();
const Symbol& PreDelay();
const Symbol& PostDelay();
const Symbol& Blending();
const Symbol& ScaleRange();
const Symbol& ContributionRange();
const Symbol& ResourceGroups();

const Symbol& AutoFadeTimeDefault();          // float, read as 0.25 when missing
const Symbol& AutoPreDelayDefault();          // float, 0
const Symbol& AutoPostDelayDefault();         // float, 0
const Symbol& AutoPriorityDefault();          // int32, 30
const Symbol& AutoBlendingDefault();          // EnumeTangentModes, 4
const Symbol& AutoScaleRangeDefault();        // TRange<float>, 1 to 1
const Symbol& AutoContributionRangeDefault(); // TRange<float>, 1 to 1
const Symbol& FirstGestureMinDelay();         // float, a new palette's first-action delay
const Symbol& FirstGestureMaxDelay();         // float
const Symbol& StyleIdleTransitionTime();      // float, 0.5
const Symbol& StyleIdleTransitionInTime();    // float, -1
const Symbol& StyleIdleTransitionOutTime();   // float, -1
const Symbol& StyleBaseIdleTransitionTime();  // float, 0.5 fading in, 1.5 fading out
const Symbol& TalkingIdleTransitionTime();    // float, 0.1
} // namespace ActingKeys

class ActingOverridablePropOwner {
public:
    // Bit 0 of mSerializationFlags: nothing to store beyond the flags.
    static constexpr uint32_t kNoOverrides = 0x1;
    static constexpr uint32_t kStoredMarker = 0xBEEFF00Du;

    ActingOverridablePropOwner() = default;
    explicit ActingOverridablePropOwner(const Handle<PropertySet>& parent) : mhParentProps(parent) {}
    // Flags 0, the same parent, and a new override set holding the source's keys when the
    // source has one.
    ActingOverridablePropOwner(const ActingOverridablePropOwner& other);
    // CopyOverridesFrom without a parent record.
    ActingOverridablePropOwner& operator=(const ActingOverridablePropOwner& other);
    virtual ~ActingOverridablePropOwner() = 0;

    virtual MetaClassDescription* GetMetaClassDescription() const;

    // The override set, made when absent and linked to the parent.
    PropertySet* EnsureOverrideProps();
    PropertySet* GetOverrideProps() const { return mpOverrideProps.get(); }
    // Unlinks every parent of the override set, then links this one.
    void SetParentProps(const Handle<PropertySet>& parent);
    const Handle<PropertySet>& GetParentProps() const { return mhParentProps; }
    // The record holding the override set (made on first need); what the level below
    // takes as its parent.
    Handle<PropertySet> GetOverridePropsHandle();

    void SetPriority(int32_t value);
    void SetFadeTime(float value);
    void SetPreDelay(float value);
    void SetPostDelay(float value);
    void SetBlending(int32_t value);
    // The value seen through the chain; added to the own set with (0, 0) when no level
    // holds it.
    TRange<float>* GetScaleRange();
    TRange<float>* GetContributionRange();
    // The eight override keys, each with its type's default.
    void AddDefaultKeys();

    // Makes dst's overrides a copy of src's. dst keeps parent when it yields a set, else
    // its own single parent; several parents are all dropped.
    static void CopyOverridesFrom(const ActingOverridablePropOwner& src, ActingOverridablePropOwner& dst,
                                  const Handle<PropertySet>& parent = Handle<PropertySet>());

    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

    Flags mSerializationFlags;

    GE_META_CLASS("ActingOverridablePropOwner", 0);

private:
    void DestroyOverrideProps();
    void LinkParent();

    Ptr<PropertySet> mpOverrideProps; // owned; from the "PropertySet" pool
    Handle<PropertySet> mhParentProps;
};

// Copies every own key of from into to (values copied, existing keys overwritten).
void ActingCopyOwnKeys(PropertySet& from, PropertySet& to);
