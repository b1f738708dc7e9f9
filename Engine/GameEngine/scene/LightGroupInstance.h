#pragma once
// LightGroupInstance: how one light group lights one render object: four per-pixel light
// slots, the spherical-harmonic lights, its name ("default" when new), the bounds its
// textures add up to (a new one is inverted: minimum at the largest float, maximum at the
// most negative) and flag bytes. It sits in the instance list of the light group that
// holds it and leaves that list when it dies.
//
// A copy or an assignment takes the values and the SH arrays, never the source's list links
// and group: a copy is in no group; an assigned-to instance keeps its own.
//
// Descriptions: "LightGroupInstance" (flags 0, no members, no operations; Delete and
// Destroy through the virtual destructor) and "LightGroupInstance::SHLightEntry" (plain,
// no members).
#include <cstdint>

#include "core/BoundingBox.h"
#include "core/IntrusiveList.h"
#include "core/Symbol.h"
#include "meta/DCArray.h"
#include "meta/MetaClass.h"

struct LightGroupInstanceSHLightEntry {
    int32_t mLight = 0;
    float mIntensity = 0.0f;
    bool mbEnabled = false;

    GE_META_CLASS("LightGroupInstance::SHLightEntry", 0) { (void)d; }
};

class LightGroupInstance : public ListNode<LightGroupInstance, 0> {
public:
    using SHLightEntry = LightGroupInstanceSHLightEntry;
    using GroupList = IntrusiveList<LightGroupInstance, 0>;
    static constexpr int32_t kLightSlots = 4;

    struct LightSlot {
        int32_t mLight = 0;
        float mIntensity = 0.0f;
        float mRange = 0.0f;
        bool mbEnabled = false;
    };

    LightGroupInstance();
    LightGroupInstance(const LightGroupInstance& o);
    LightGroupInstance& operator=(const LightGroupInstance& o);
    // Leaves the group's list when it is in one.
    virtual ~LightGroupInstance();

    // Puts the instance in group's list (null: in none), leaving the one it was in.
    void SetGroup(GroupList* group);
    GroupList* GetGroup() const { return mpGroup; }

    LightSlot mLightSlots[kLightSlots];
    DCArray<SHLightEntry> mSHLights;
    DCArray<SHLightEntry> mSHLightsAdded;
    int32_t mLightGroupKey = 0;
    Symbol mName{"default"};
    float mFactors[4] = {};
    BoundingBox mBoundingBox;
    int32_t mDirty = 0;
    bool mFlags[4] = {false, true, false, false};
    int32_t mFrame = 0;

    GE_META_CLASS("LightGroupInstance", 0) { (void)d; }

private:
    void CopyValues(const LightGroupInstance& o);

    GroupList* mpGroup = nullptr; // the list of the group that holds this instance
};
