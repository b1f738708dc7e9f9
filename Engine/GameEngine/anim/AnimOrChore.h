#pragma once
// AnimOrChore: names what to play, an animation or a chore. Normally one handle is set;
// when both are, the animation serves while it is usable (it has its object, is loaded,
// unloaded or preloading, or has not failed and its resource exists). The value may hold
// one lock on each handle's record (Lock), released by Clear or destruction.
//
// Locks belong to the value that took them: a copy starts unlocked, and assigning into a
// locked value moves its locks from its old records to the new ones (the source's lock
// state is never copied), so no value ever releases a lock it did not take
// (docs/keyframed-values.md). Values kept in property sets and sample arrays are never
// locked.
//
// Description "AnimOrChore" (a value type, flag 0x4): members mhAnim, mhChore (the lock
// flag is not reflected); operations ConvertFrom (a Handle<Animation> or Handle<Chore>),
// ToString (the name), FromString (by extension, "anm" or "chore"), Equivalence (the
// addresses), LoadDependantResources and PreloadDependantResources. Main thread only.
#include "anim/Animation.h"
#include "anim/ResourceStandIns.h"
#include "core/ComputedValueDerived.h"
#include "resource/Handle.h"

class AnimOrChore {
public:
    using Chore = ResourceStandIn::Chore;

    AnimOrChore() = default;
    AnimOrChore(const AnimOrChore& other) : mhAnim(other.mhAnim), mhChore(other.mhChore) {}
    AnimOrChore& operator=(const AnimOrChore& other);
    ~AnimOrChore();

    // Drops the locks (when held) and empties both handles.
    void Clear();
    // One lock on each set handle's record; a second call does nothing.
    void Lock();
    bool IsLocked() const { return mbLocked; }

    // Empties both handles and points one of them at record; locks are not touched.
    void SetAnimation(HandleObjectInfo* record);
    void SetChore(HandleObjectInfo* record);
    // Clear, then the record of address in the object cache as desc's handle: Animation's
    // or Chore's description picks the handle, any other leaves the value empty.
    void SetFromAddress(const ResourceAddress& address, MetaClassDescription* desc);
    // The resource name of text, typed by its extension ("anm", "chore").
    void SetFromString(const String& text);

    // mhAnim's name when set, else mhChore's, else the empty name.
    Symbol GetName() const;
    ResourceAddress GetAddress() const;
    // Whether neither handle yields an object (asking loads on demand).
    bool IsEmpty() const { return !HasObject(); }
    bool HasObject() const { return GetObject() != nullptr; }
    void* GetObject() const;
    HandleBase GetHandle() const;
    MetaClassDescription* GetHeldType() const;
    // The animation's length, else the chore's (ChoreLengthHook), else 0.
    float GetLength() const;
    // An asynchronous preload of the usable animation, else of the chore; false when the
    // chosen handle is empty.
    bool Preload(float priority) const;
    // The animation test described above.
    bool IsAnimationUsable() const;

    // The chore layer (above anim) tells a chore's length; 0 until it does.
    using ChoreLengthHook = float (*)(Chore* chore);
    static void SetChoreLengthHook(ChoreLengthHook hook);

    friend bool operator==(const AnimOrChore& a, const AnimOrChore& b) { return a.GetAddress() == b.GetAddress(); }

    Handle<Animation> mhAnim;
    Handle<Chore> mhChore;

    GE_META_CLASS("AnimOrChore", MetaFlag_ValueType);

private:
    void Unlock();
    void LockRecords(int32_t delta) const;

    bool mbLocked = false;
};

// A computed AnimOrChore steps like a String: the value once it carries half the weight.
template <> struct ComputedValueBlend<AnimOrChore> : ComputedValueStepBlend<AnimOrChore> {};
