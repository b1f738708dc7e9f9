#pragma once
// AnimationValueInterfaceBase: everything that produces an animated value (keyframed and
// compressed values, single values, mixers, procedural and script values). A consumer asks
// a value for its result at a controller's time with ComputeValue; the high byte of
// mFlags names the consumer class the animation manager routes the value to, the low 24
// bits are behaviour bits (eValue*). AnimatedValueInterface<T> is the typed layer that
// names T. Descriptions: "AnimationValueInterfaceBase" (members mName, mFlags; it creates
// no object) and "AnimatedValueInterface<T>". Main thread only.
#include <cstdint>

#include "core/Symbol.h"
#include "meta/MetaClass.h"
#include "meta/Set.h"

class AnimationMixerBase;
class MetaStreamInterface;
struct KeyDataLoadContext;
class PlaybackController;

class AnimationValueInterfaceBase {
public:
    enum Flag : uint32_t {
        eValueDisabled = 0x1,           // contributes nothing; a mixer with no active entry
        eValueHomogenous = 0x200,       // skeleton data in unit bone directions; no name collected
        eValueStyle = 0x1000,           // goes to the agent's style module
        eValueMixerChanged = 0x2000,    // a mixer whose value is written even when equal
        eValueOwnedByMixer = 0x4000,    // the holder deletes the value when it lets it go
        eValueListDirty = 0x8000,       // a mixer whose lists must be sorted before use
        eValueAdditive = 0x10000,       // the result goes to the additive part
        eValueNotOwned = 0x20000,       // not deleted with the animation that lists it
        eMixerSkipPaused = 0x40000,     // a mixer that skips entries of paused controllers
        eValueRuntimeProperty = 0x80000,
        eValueTransientProperty = 0x100000,
    };
    static constexpr uint32_t kBehaviourMask = 0x00FFFFFF;

    AnimationValueInterfaceBase() = default;
    AnimationValueInterfaceBase(const AnimationValueInterfaceBase&) = default;
    AnimationValueInterfaceBase& operator=(const AnimationValueInterfaceBase&) = default;
    virtual ~AnimationValueInterfaceBase() = default;

    // 10000 and 0: a value without keys never widens a range taken over several values.
    virtual float GetFirstKeyTime() { return 10000.0f; }
    virtual float GetLastKeyTime() { return 0.0f; }
    // The value as a mixer, or null.
    virtual AnimationMixerBase* GetMixer() { return nullptr; }
    // Adds mName unless eValueHomogenous is set (a set: a name enters once).
    virtual void CollectNames(Set<Symbol>& names);
    // The description of the value type T.
    virtual MetaClassDescription* GetValueType() = 0;
    // Serialises the complete object with its own class's operation; param is unused.
    virtual int Serialize(MetaStreamInterface* stream, uint16_t param);
    // The load of the compressed values, which read their keys into the animation's
    // key-data block through context instead of Serialize (param is unused). False for a
    // value without such a load, and when the stored keys are refused.
    virtual bool LoadKeyData(KeyDataLoadContext& /*context*/, uint16_t /*param*/) { return false; }
    // True for the values an animation loads through LoadKeyData (their keys go into its
    // key-data block); the others load through Serialize.
    virtual bool ReadsKeyData() const { return false; }
    // Writes the value at time into result (a ComputedValue<T>); an additive value writes
    // the additive part and contribution 0. contribution points to the caller's weight.
    virtual void ComputeValue(void* result, PlaybackController* controller, float time,
                              const float* contribution) = 0;
    // Mixers take a contribution (controller, value, weights); extra is ignored.
    virtual void AddValue(PlaybackController* /*controller*/, AnimationValueInterfaceBase* /*value*/,
                          const float* /*weights*/, int /*extra*/) {}
    // Removes every contribution of controller; true when any was removed.
    virtual bool RemoveValues(PlaybackController* /*controller*/) { return false; }
    virtual bool IsConstantValue() { return false; }
    virtual bool IsEmptyValue() { return false; }
    // Fills the caller's arrays (times, tangent modes, values of T; any may be null) with
    // the samples; answers the sample count.
    virtual int GetSampleData(float* /*times*/, int32_t* /*tangentModes*/, void* /*values*/) { return 0; }
    virtual MetaClassDescription* GetMetaClassDescription();
    virtual void* GetObjectPtr() { return this; }

    Symbol GetName() const { return mName; }
    void SetName(Symbol name) { mName = name; }
    uint32_t GetFlags() const { return mFlags; }
    // Asks for the value's first two lines (its table, name and flags, and a derived
    // value's first members), ahead of a mixer's ComputeValue.
    void PrefetchHead() const {
        __builtin_prefetch(this);
        __builtin_prefetch(reinterpret_cast<const char*>(this) + 64);
    }
    bool HasFlags(uint32_t mask) const { return (mFlags & mask) != 0; }
    void SetFlags(uint32_t mask) { mFlags |= mask; }
    void ClearFlags(uint32_t mask) { mFlags &= ~mask; }
    void SetFlagsHighByte(uint32_t number) { mFlags = (mFlags & kBehaviourMask) | (number << 24); }
    uint32_t GetFlagsHighByte() const { return mFlags >> 24; }

    Symbol mName;
    uint32_t mFlags = 0;

    GE_META_CLASS("AnimationValueInterfaceBase", 0);
};

template <class T> class AnimatedValueInterface : public AnimationValueInterfaceBase {
public:
    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<T>(); }
    MetaClassDescription* GetMetaClassDescription() override {
        return ::GetMetaClassDescription<AnimatedValueInterface<T>>();
    }
    // The typed layer computes nothing; its subclasses do.
    void ComputeValue(void*, PlaybackController*, float, const float*) override {}
    // A hook no class gives a behaviour.
    virtual void TypedHook() {}
};

template <class T> struct MetaClassTraits<AnimatedValueInterface<T>> {
    static String Name() { return "AnimatedValueInterface<" + ::GetMetaClassDescription<T>()->GetTypeName() + ">"; }
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) {
        GE_META_BASE(d, AnimatedValueInterface<T>, AnimationValueInterfaceBase);
    }
};
