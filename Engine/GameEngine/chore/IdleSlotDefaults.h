#pragma once
// The default settings of an idle slot, as the preferences store them (one value per slot
// kind, under the keys of IdleDefaultsKeyName): how idles fade in, change and fade out,
// the slot's base priority and its display name. Plain reflected value records: the idle
// manager reads them, scripts change them through their proxies.
#include <cstdint>

#include "core/Symbol.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaClass.h"

struct IdleTransitionSettings {
    enum Style : int32_t {
        eStyleInherit = 1, // idle instance settings only: take the slot's value
        eStyleImmediate = 2,
        eStyleLinear = 3,
        eStyleEase = 4,
    };

    float mTransitionTime = 0.25f;   // seconds
    int32_t mTransitionStyle = eStyleEase; // not a member: stored through the dummy word
    int32_t mTransitionStyleDummy = 0;

    // Stores the style through mTransitionStyleDummy: the style is copied into it, the
    // members are serialised, and the dummy word is copied back (reading sets the style
    // from the stored word). 1 unless the member-wise serialise failed.
    static int Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg);
    // Folds the style (as an int) and then the time (as a float) into the running CRC; the
    // dummy word does not take part. 1.
    static int ObjectCrc(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg);

    GE_META_CLASS("IdleTransitionSettings", 0);
};

struct IdleSlotDefaults {
    IdleTransitionSettings mTransitionInDefault;
    IdleTransitionSettings mTransitionDefault;
    IdleTransitionSettings mTransitionOutDefault;
    int32_t mBasePriority = 100;
    Symbol mSlotFriendlyName;

    // The inherit markers of idle instance settings: every time -1, every style
    // eStyleInherit, base priority -99999; the name and the dummy words stay.
    void SetInherit();

    GE_META_CLASS("IdleSlotDefaults", 0);
};

// The preference key of a slot kind: 1 "Idle Defaults: Background Slot", 2 to 11
// "Idle Defaults: Idle Slot 1" to "... 10"; empty for any other kind.
const char* IdleDefaultsKeyName(int kind);
