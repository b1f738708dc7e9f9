#pragma once
// LUAFunction: a callback (FunctionBase) that calls a script function, as a new script
// thread, so the called script may wait. It keeps a reference to the function in the
// main state's globals table; every live LUAFunction is released before a state closes,
// after which it does nothing when called. Made with new, it comes from the block pool
// "LUAFunction" (new answers null when the pool cannot grow). Main thread only.
#include <cstddef>
#include <cstdint>

#include "core/FunctionBase.h"
#include "core/String.h"
#include "meta/MetaClass.h"

struct lua_State;

class LUAFunction : public FunctionBase {
public:
    LUAFunction();
    // Bound to the current value of the global name (nothing when it is nil).
    explicit LUAFunction(const String& name);
    // Bound to the value at index of L.
    LUAFunction(lua_State* L, int index);
    ~LUAFunction() override;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    // Another plain LUAFunction (not a subclass) with the same reference, or whose
    // referenced value is raw-equal (two references of -1 are equal: both call nothing).
    bool Equals(const FunctionBase& other) const override;
    // LUAFunction's own description.
    const MetaClassDescription* GetArg1Description() const override;
    // Calls the function with the value (nil for null) as its one argument, as a thread.
    void Call1(void* value, const MetaClassDescription* description) override;

    // Copies the value at index (moved to the main state when L is another coroutine).
    void SetFunctionFromStack(lua_State* L, int index);
    // Releases the old reference; a non-empty name references the global's current value
    // (-1 when it is nil).
    void SetFunctionName(const String& name);
    // Drops the reference (-1 afterwards).
    virtual void ReleaseFunction();
    int GetReference() const { return mReference; }

    // Releases every live LUAFunction's reference in creation order. A release may delete
    // other LUAFunctions (a key callback leaves its set's list); those are skipped.
    static void ReleaseAll();
    static bool IsReleasingAll();
    // The one being released by ReleaseAll; null otherwise.
    static LUAFunction* GetReleasingCurrent();
    static size_t GetLiveCount();

    GE_META_CLASS("LUAFunction", MetaFlag_NotSerialized);

protected:
    // luaL_unref and -1; never leaves any list.
    void DropReference();
    // Whether both reference the same script value (see Equals).
    bool SameFunction(const LUAFunction& other) const;

private:
    int mReference = -1;
    uint64_t mSerial = 0; // creation order in the live list
};

