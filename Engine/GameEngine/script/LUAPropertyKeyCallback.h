#pragma once
// LUAPropertyKeyCallback: a script function watching one key of one PropertySet. Called
// by the set's key callbacks, it runs the function as a script thread with the key as a
// Symbol proxy and the key's current value in the set (whatever value the caller passed).
// Bound callbacks are listed globally so that a set that is cleared or destroyed first can
// make them forget it. Made with new, it comes from the block pool
// "LUAPropertyKeyCallback"; temporaries for comparison live on the stack. Main thread only.
#include "core/Symbol.h"
#include "script/LUAFunction.h"

class PropertySet;

class LUAPropertyKeyCallback : public LUAFunction {
public:
    LUAPropertyKeyCallback() = default;
    // Leaves the global list; the set is not touched (it is the one deleting us, or
    // forgot us already).
    ~LUAPropertyKeyCallback() override;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    void SetKey(Symbol key) { mKey = key; }
    Symbol GetKey() const { return mKey; }
    // The key's value type when the callback was made (null when the key did not exist).
    void SetValueDescription(MetaClassDescription* description) { mpValueDescription = description; }
    PropertySet* GetPropertySet() const { return mpPropertySet; }

    // Watches set: it gets flag 0x200000 and the callback joins the global list (once).
    // The caller hands the callback to set->AddKeyCallback itself.
    void Bind(PropertySet* set);
    // The set is cleared or destroyed: its flag 0x200000 goes and every callback bound to
    // it forgets it and leaves the global list.
    static void UnbindAll(PropertySet* set);
    static size_t GetBoundCount();

    // Same function (as LUAFunction), same key and same set.
    bool Equals(const FunctionBase& other) const override;
    // The value description given at making.
    const MetaClassDescription* GetArg1Description() const override { return mpValueDescription; }
    // Pushes the function, the key as a new Symbol proxy and the key's current value in
    // the set; value and description are not used. Nothing without a reference.
    void Call1(void* value, const MetaClassDescription* description) override;
    // Drops the reference and leaves the bound set's callbacks for the key, which deletes
    // this callback (at once, or when the set's running walk ends).
    void ReleaseFunction() override;

private:
    void Unlink();

    Symbol mKey;
    MetaClassDescription* mpValueDescription = nullptr;
    PropertySet* mpPropertySet = nullptr;
    bool mbListed = false;
    bool mbMatchSelfOnly = false; // while leaving the set: only this very callback matches
};
