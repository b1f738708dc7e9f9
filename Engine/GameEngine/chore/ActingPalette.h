#pragma once
// Acting palettes: named sets of gestures (ActingResource, an animation or chore with its
// own acting overrides) with the timing ranges the acting system uses. A palette owns its
// resources; each resource's overrides inherit from the palette's, which inherit from the
// palette class above.
//
// Stored form of a resource: its ActingOverridablePropOwner part, then its AnimOrChore.
// Stored form of a palette: its members in their description order (the resource list
// excepted), a u32 resource count, then each resource. Reading refuses a count the bytes
// left could not hold; a resource that fails to read leaves the palette's answer at
// success, a stream cut short fails it.
// Main thread only.
#include <cstdint>

#include "anim/AnimOrChore.h"
#include "chore/ActingOverridablePropOwner.h"
#include "core/String.h"
#include "core/UID.h"
#include "meta/DCArray.h"

class ActingResource : public ActingOverridablePropOwner {
public:
    ActingResource() = default;
    explicit ActingResource(const Handle<PropertySet>& parent) : ActingOverridablePropOwner(parent) {}
    ActingResource(const ActingResource& other) = default;
    ActingResource& operator=(const ActingResource& other) = default;
    ~ActingResource() override = default;

    MetaClassDescription* GetMetaClassDescription() const override;

    // dst's overrides become a copy of this one's (keeping parent when given), then its
    // resource a copy of this one's.
    void CopyTo(ActingResource& dst, const Handle<PropertySet>& parent = Handle<PropertySet>()) const;

    AnimOrChore mResource;
    uint32_t mResourceFlags = 0; // copied with the resource; nothing else reads it

    GE_META_CLASS("ActingResource", 0);
};

template <> struct MetaClassTraits<Ptr<ActingResource>> {
    static constexpr const char* kName = "Ptr<ActingResource>";
    static constexpr uint32_t kFlags = MetaFlag_NotSerialized;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription&) {}
};
// The resource list grows by its size, at least by 10.
template <> struct DCArrayGrowth<Ptr<ActingResource>> {
    static constexpr int32_t kMinimum = 10;
};

class ActingPalette : public ActingOverridablePropOwner, public UID::Owner {
public:
    struct EnumActiveDuring : EnumBase {
        enum : int32_t { eAlways = 1, eTalking = 2, eListening = 3 };
        int32_t mVal = eTalking;
        EnumActiveDuring() = default;
        EnumActiveDuring(int32_t value) : mVal(value) {}
        operator int32_t() const { return mVal; }
        GE_META_CLASS("ActingPalette::EnumActiveDuring", 0);
    };
    struct EnumEndRelativeTo : EnumBase {
        enum : int32_t { eBeginning = 1, eEnd = 2, eTransition = 3 };
        int32_t mVal = eBeginning;
        EnumEndRelativeTo() = default;
        EnumEndRelativeTo(int32_t value) : mVal(value) {}
        operator int32_t() const { return mVal; }
        GE_META_CLASS("ActingPalette::EnumEndRelativeTo", 0);
    };

    // Bit 0 of mFlags: set whenever the palette is stored or read.
    static constexpr uint32_t kSerialized = 0x1;

    ActingPalette() : ActingPalette(UID::Generator::InvalidID()) {}
    explicit ActingPalette(int32_t groupMembershipID);
    // Every setting, the id and the overrides; the resources are copied, never shared.
    ActingPalette(const ActingPalette& other);
    ActingPalette& operator=(const ActingPalette& other);
    ~ActingPalette() override;

    MetaClassDescription* GetMetaClassDescription() const override;

    void SetDefaults();
    // A new resource inheriting from this palette's overrides, holding name as an animation
    // or a chore by type (empty for an empty name or no type).
    ActingResource* AddResource(Symbol name, MetaClassDescription* type);
    // Deletes every resource naming name; the others keep their order.
    void RemoveResource(Symbol name);
    void RemoveAllResources();
    const DCArray<Ptr<ActingResource>>& GetResources() const { return mResourcePtrs; }
    // dst becomes a copy of this palette with a new id from generator; dst keeps its flags,
    // overrun, act and junket settings.
    void CopyTo(ActingPalette& dst, UID::Generator& generator,
                const Handle<PropertySet>& parent = Handle<PropertySet>()) const;

    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
    static int MetaOperation_LoadDependantResources(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                    void* arg);

    TRange<float> mTimeBetweenActions;
    String mName;
    TRange<float> mFirstActionDelayRange;
    TRange<float> mSpilloutBufPreRange;
    TRange<float> mSpilloutBufPostRange;
    EnumEndRelativeTo mFirstActionEndRel{0};
    int32_t mLastResourceIndex = -1; // run time only
    EnumActiveDuring mActiveDuring;
    DCArray<Ptr<ActingResource>> mResourcePtrs; // owned
    int32_t mGroupMembershipUID = -1;
    Flags mFlags;
    int32_t mOverrunAllowed = 1;
    int32_t mDisableAct = 0;
    int32_t mJunket = 1;

    GE_META_CLASS("ActingPalette", 0);

private:
    void CopySettingsFrom(const ActingPalette& other);
    void CopyResourcesFrom(const ActingPalette& other);
    void ReparentResources();
};

template <> struct MetaClassTraits<Ptr<ActingPalette>> {
    static constexpr const char* kName = "Ptr<ActingPalette>";
    static constexpr uint32_t kFlags = MetaFlag_NotSerialized;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription&) {}
};

// Whether stream (being read) has run out of data or failed for good.
bool ActingStreamFailed(MetaStreamInterface* stream);
