#pragma once
// ChoreResource: one track of a chore. It names the object it plays (an animation, a sound,
// a nested chore ...) by handle or holds it embedded in the chore file, keeps the time
// blocks in which it plays, the control animation whose curves ("time", "contribution",
// ...) drive its playback and its resource-group weights.
//
// Description "ChoreResource": members mpChore (never stored), mVersion, mResName,
// mResLength, mPriority, mFlags, mResourceGroup, mhObject, mControlAnimation, mBlocks,
// mbNoPose, mbEmbedded, mbEnabled, mbIsAgentResource, the four view switches,
// mResourceProperties, mResourceGroupInclude, mAAStatus. Serialize writes mVersion 1 and
// an embedded resource without object as not embedded; after the members an embedded
// resource stores its object's type and the handle's type (Symbols from version 1, type
// name Strings in version 0), then the object. Reading makes the object a record of its
// own under the resource's name ("qmcache:" kind), kept loaded. An agent resource keeps
// no handle. Embedded chores nest at most kMaxEmbeddedDepth deep.
//
// A resource lives as long as a chore keeps it (a copied chore shares its resources:
// mChoreOwners counts the chores); the back pointer carries no count and names the chore
// that made it, or nothing once that chore is gone. Not copyable. Main thread only.
#include <cstdint>

#include "anim/Animation.h"
#include "anim/KeyframedValue.h"
#include "anim/ResourceStandIns.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "meta/DCArray.h"
#include "meta/Flags.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

class MetaStreamInterface;

// The back pointer of resources and agents: uncounted, never stored, no part of a value.
template <> struct MetaClassTraits<Ptr<Chore>> {
    static constexpr const char* kName = "Ptr<Chore>";
    static constexpr uint32_t kFlags = MetaFlag_NotSerialized | MetaFlag_NoObjectCrc;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription&) {}
};

class ChoreResource {
public:
    struct Block {
        float mStartTime = 0.0f;
        float mEndTime = 0.0f;
        bool mbLoopingBlock = false;
        float mScale = 1.0f;
        bool mbSelected = false; // editor selection, never stored

        GE_META_CLASS("ChoreResource::Block", 0);
    };
    // Blocks are few: the list grows by the larger of 4 and its size.
    using BlockList = DCArray<Block, 4>;

    // Flags of mFlags.
    enum : uint32_t {
        eSkipNodeTransforms = 0x1,
        eControllerFlag = 0x4, // the resource's controller gets its flag 0x10000
    };

    // The deepest nesting of embedded objects a chore file may hold.
    static constexpr int kMaxEmbeddedDepth = 16;

    ChoreResource();
    ChoreResource(const ChoreResource&) = delete;
    ChoreResource& operator=(const ChoreResource&) = delete;
    // Lets the object go (ReleaseObject) before the members.
    ~ChoreResource();

    void SetChore(Chore* chore) { mpChore = chore; }
    Chore* GetChore() const { return mpChore.get(); }
    void SetEnabled(bool on) { mbEnabled = on; }
    void SetPriority(int32_t priority) { mPriority = priority; }
    void SetIsAgentResource(bool on) { mbIsAgentResource = on; }
    Animation* GetControlAnimation() { return &mControlAnimation; }

    // The first block's start when there is a block and it is positive; else 0.
    float GetStartTime() const;
    // The control value named name of class classNumber (0: any class); null when none.
    Ptr<AnimationValueInterfaceBase> FindControlValue(Symbol name, uint32_t classNumber = 0) const;
    // The control value named name when it is exactly a KeyframedValue<T> (T: bool or
    // float); null otherwise.
    template <class T> KeyframedValue<T>* GetControlKeyframedValue(Symbol name, uint32_t classNumber = 0) const;

    // Starts the preload of the object's record, due at GetStartTime() + offset, for an
    // enabled resource that is not embedded.
    void Preload(float offset);
    // An enabled resource whose handle yields an object: the object is loaded and then
    // loads its own dependants.
    void LoadDependants();
    // Nothing for an agent resource. Otherwise deletes an embedded object only this handle
    // refers to, then empties the handle.
    void ReleaseObject();
    // Binds the resource to the object name of class type and sets it up from it (its
    // length, its control curves); an object that does not load gives length 0 and the
    // default curves. An agent resource keeps no handle. An embedded object's record takes
    // the new name.
    void SetResource(Symbol name, MetaClassDescription* type);

    // Meta operation 2 without a body of the type's own: adds the "time" (class 1, 0 to
    // mResLength) and "contribution" (class 2, 0 to 1) curves the control animation lacks.
    // arg is the ChoreResource. Always 1.
    static int SetupChoreResourceDefault(void* obj, MetaClassDescription* desc, MetaMemberDescription* member,
                                         void* arg);
    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* member,
                                       void* arg);

    GE_META_CLASS("ChoreResource", 0);

    Ptr<Chore> mpChore;
    int32_t mVersion = 0;
    Symbol mResName;
    float mResLength = 2.0f;
    int32_t mPriority = 1;
    Flags mFlags;
    String mResourceGroup;
    HandleBase mhObject;
    Animation mControlAnimation;
    BlockList mBlocks;
    bool mbNoPose = false;
    bool mbEmbedded = false;
    bool mbEnabled = true;
    bool mbIsAgentResource = false;
    bool mbViewGraphs = false;
    bool mbViewEmptyGraphs = true;
    bool mbViewProperties = false;
    bool mbViewResourceGroups = false;
    PropertySet mResourceProperties;
    Map<String, float> mResourceGroupInclude;
    int32_t mAAStatus = 0;
    // The chores that hold this resource; kept by Chore, never stored.
    int32_t mChoreOwners = 1;

private:
    bool SerializeEmbedded(MetaStreamInterface& stream);
    // Lets go of the handle, deleting an embedded object no other handle holds.
    void DropHandle();
};

template <class T> KeyframedValue<T>* ChoreResource::GetControlKeyframedValue(Symbol name, uint32_t classNumber) const {
    Ptr<AnimationValueInterfaceBase> value = FindControlValue(name, classNumber);
    if (!value || value->GetMetaClassDescription() != ::GetMetaClassDescription<KeyframedValue<T>>()) return nullptr;
    return static_cast<KeyframedValue<T>*>(value.get());
}

extern template KeyframedValue<bool>* ChoreResource::GetControlKeyframedValue<bool>(Symbol, uint32_t) const;
extern template KeyframedValue<float>* ChoreResource::GetControlKeyframedValue<float>(Symbol, uint32_t) const;
