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
    // Calls the function name names (a global or a dotted path) when it is called.
    explicit LUAFunction(const String& name);
    // Bound to the value at index of L.
    LUAFunction(lua_State* L, int index);
    ~LUAFunction() override;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    // Another plain LUAFunction (not a subclass) calling the same function: the same name,
    // or values that are raw-equal (a name read now); two empty ones are equal.
    bool Equals(const FunctionBase& other) const override;
    // LUAFunction's own description.
    const MetaClassDescription* GetArg1Description() const override;
    // Calls the function with the value (nil for null) as its one argument, as a thread.
    // A name that finds no function is reported ("ScriptError") and nothing is called.
    void Call1(void* value, const MetaClassDescription* description) override;

    // Copies the value at index (moved to the main state when L is another coroutine).
    void SetFunctionFromStack(lua_State* L, int index);
    // Releases the old reference; the function is found by name (a global or a dotted path)
    // each time it is called or compared, so it may be defined later.
    void SetFunctionName(const String& name);
    const String& GetFunctionName() const { return mName; }
    // Drops the reference and the name (-1 afterwards).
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
    // Whether both call the same script function (see Equals).
    bool SameFunction(const LUAFunction& other) const;
    // Pushes the function on L: the referenced value, else the value of the name now. False,
    // nothing pushed, when there is neither; a name that finds no function is reported.
    bool PushFunction(lua_State* L) const;

private:
    // Pushes the referenced value, or the name's value now (nil when it finds nothing).
    void PushValue(lua_State* L) const;

    int mReference = -1;
    String mName; // set by SetFunctionName: looked up when used
    uint64_t mSerial = 0; // creation order in the live list
};


// Makes CallbackList::AddScriptFunction build LUAFunctions; the script manager calls it when
// it starts.
void InstallScriptCallbackMaker();
