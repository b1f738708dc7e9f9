#pragma once
// Animation: the animation resource ("anm"), a named, timed list of animated values that
// the animation manager binds to an agent, chores play and scripts build or inspect.
//
// Ownership: the animation owns every listed value unless the value carries
// eValueNotOwned (0x20000). Values a version-4 load made live in the value block: they are
// destroyed in place (always: their memory is the animation's, so 0x20000 cannot keep
// them alive); other owned values are deleted through their description (DeleteObject,
// the engine heap), so a value handed to AddValue comes from its description's NewObject
// or carries 0x20000. ClearValues frees both blocks.
//
// Stored form (docs/animation-resource.md): the members mVersion, mFlags, mName, mLength,
// mAdditiveMask, mToolProps, then one block: N, the values by type (version 4: key-data
// size and a type table, the values' key data read into one 32-byte aligned block; versions
// 0 to 3: a type name or Symbol and a count per group), flag words (versions 3 and 4),
// names (versions 2 to 4). Writing stores version 4 with a block holding N alone; a block
// that holds nothing after N reads as an animation without values.
//
// Description "Animation", extension "anm"; members mVersion, mFlags, mName, mLength,
// mAdditiveMask, mValues (flag 0x1: never stored), mToolProps (0x20). Main thread only.
#include <cstdint>

#include "anim/AnimationValueInterface.h"
#include "core/Ptr.h"
#include "core/Symbol.h"
#include "meta/DCArray.h"
#include "meta/Flags.h"
#include "meta/MetaClass.h"
#include "resource/ToolProps.h"

class HandleObjectInfo;
class MetaStreamInterface;
class ResourceConcreteLocation;

// A list entry: the value, uncounted (values have no count of their own).
template <> struct MetaClassTraits<Ptr<AnimationValueInterfaceBase>> {
    static constexpr const char* kName = "Ptr<AnimationValueInterfaceBase>";
    static constexpr uint32_t kFlags = MetaFlag_NotSerialized | MetaFlag_NoObjectCrc;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription&) {}
};

struct AddToChoreContext;

class Animation {
public:
    // Grows by the larger of 10 and its size.
    using ValueList = DCArray<Ptr<AnimationValueInterfaceBase>, 10>;

    // The newest stored version, the one written.
    static constexpr int32_t kCurrentVersion = 4;

    // Empty name, length 0, no values, no blocks.
    Animation() = default;
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;
    // Clears the values (ClearValues), then lets the handle record go.
    virtual ~Animation();

    virtual MetaClassDescription* GetMetaClassDescription() { return ::GetMetaClassDescription<Animation>(); }
    virtual void* GetObjectPtr() { return this; }

    // Takes over name, length, value list and both blocks from source (its own values are
    // released first); source is left without values and without blocks.
    void MoveConstruct(Animation& source);

    // The first listed value named name, skipping values whose GetValueType is not type
    // (when type is given) and values whose class number (high byte of mFlags) is not
    // classNumber (when it is not 0). Null when none.
    Ptr<AnimationValueInterfaceBase> FindValue(Symbol name, MetaClassDescription* type = nullptr,
                                               uint32_t classNumber = 0) const;
    // Appends value (null ignored); the animation owns it unless it carries 0x20000. False
    // when the list cannot grow (the value is then neither listed nor released).
    bool AddValue(AnimationValueInterfaceBase* value);
    // A new KeyframedValue<float> without keys named name, its class number classNumber and
    // flag 0x100000 set, appended to the list; null when the value cannot be made or listed.
    Ptr<AnimationValueInterfaceBase> AddKeyframedFloatValue(Symbol name, uint32_t classNumber);
    // Removes the first entry equal to value (later ones move down), clears the caller's
    // reference and releases the value as under Ownership. Nothing when it is not listed.
    void RemoveValue(Ptr<AnimationValueInterfaceBase>& value);
    // Releases every value, empties the list, frees both blocks, length 0.
    void ClearValues();

    int32_t GetNumValues() const { return mValues.GetSize(); }
    // The value at index; null outside the list.
    AnimationValueInterfaceBase* GetValue(int32_t index) const {
        return index >= 0 && index < mValues.GetSize() ? mValues[index].get() : nullptr;
    }
    const ValueList& GetValues() const { return mValues; }

    // The record MetaOperation_AttachToHandle kept (null when none).
    HandleObjectInfo* GetHandle() const { return mpHandle.get(); }
    void AttachToHandle(HandleObjectInfo* record) { mpHandle = record; }
    // True as soon as a value is additive (0x10000); values visited on the way that carry
    // 0x8000 have their lists sorted.
    bool HasAdditiveValues();
    bool HasValueOfClass(uint32_t classNumber) const;
    // True when every value answers IsConstantValue / IsEmptyValue (true without values).
    bool AreAllValuesConstant() const;
    bool AreAllValuesEmpty() const;

    // Meta operation 3: hands every value to context's chore agent instance, single bones
    // gathered into one compound (AddToChoreGatherer, anim/AddToChore.h); the handle record
    // stays locked on the controller. Answers 1.
    int AddToChore(AddToChoreContext& context);

    // Reads or writes the stored form (the stream's mode decides). Reading, false (and no
    // values) for: a version outside 0 to 4, a type no description of an animated value
    // matches, type counts giving fewer values than N, a value whose load fails, a
    // compressed value in a version without key data, a block the heap cannot supply, or
    // a stream that runs out.
    bool Serialize(MetaStreamInterface& stream);

    // The value block and the key-data block (null when none) and the value block's size.
    const void* GetValueBlock() const { return mpValueBlock; }
    uint32_t GetValueBlockSize() const { return mValueBlockSize; }
    const void* GetKeyDataBlock() const { return mpKeyDataBlock; }

    // The animation module keeps no default keys, yet its file must exist for agents'
    // class sets to name it: creates an empty "module_animation.prop" in location when it
    // is missing and leaves an existing one as it is. False when it could not be written.
    static bool RegisterModuleProperties(const Ptr<ResourceConcreteLocation>& location);

    GE_META_CLASS("Animation", 0);
    static constexpr const char* kMetaExtension = "anm";

    Flags mFlags;
    int32_t mVersion = 0;
    Symbol mName;
    float mLength = 0.0f;
    float mAdditiveMask = 0.0f;
    ToolProps mToolProps;

private:
    bool InValueBlock(const void* object) const;
    // Releases one value that is no longer listed, as under Ownership.
    void ReleaseValue(AnimationValueInterfaceBase* value);
    bool Load(MetaStreamInterface& stream);
    bool LoadBlock(MetaStreamInterface& stream);
    static constexpr const char* kValueBlockName = "mValueBlock";
    static void BeginValueBlock(MetaStreamInterface& stream);
    bool LoadVersion4(MetaStreamInterface& stream, uint32_t count);
    bool LoadGroups(MetaStreamInterface& stream, uint32_t count);
    bool LoadFlagsAndNames(MetaStreamInterface& stream, uint32_t count);
    void FreeBlocks();

    ValueList mValues;
    void* mpValueBlock = nullptr;
    uint32_t mValueBlockSize = 0;
    void* mpKeyDataBlock = nullptr;
    Ptr<HandleObjectInfo> mpHandle; // not counted: the record outlives its object
};
