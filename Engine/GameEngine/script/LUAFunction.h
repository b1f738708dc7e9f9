#pragma once
// LUAFunction: a callback (FunctionBase) that calls a script function, as a new script
// thread, so the called script may wait. It keeps a reference to the function in the
// main state's globals table; every live LUAFunction is released before a state closes,
// after which it does nothing when called. Main thread only.
#include "core/FunctionBase.h"
#include "core/String.h"

struct lua_State;

class LUAFunction : public FunctionBase {
public:
    LUAFunction();
    // Bound to the current value of the global name (nothing when it is nil).
    explicit LUAFunction(const String& name);
    // Bound to the value at index of L.
    LUAFunction(lua_State* L, int index);
    ~LUAFunction() override;

    // Another LUAFunction with the same reference, or whose function is raw-equal.
    bool Equals(const FunctionBase& other) const override;
    const MetaClassDescription* GetArg1Description() const override { return nullptr; }
    // Calls the function with the value (nil for null) as its one argument, as a thread.
    void Call1(void* value, const MetaClassDescription* description) override;

    // Copies the value at index (moved to the main state when L is another coroutine).
    void SetFunctionFromStack(lua_State* L, int index);
    void SetFunctionName(const String& name);
    void ReleaseFunction();
    int GetReference() const { return mReference; }

    // Releases every live LUAFunction's reference, oldest first.
    static void ReleaseAll();
    static bool IsReleasingAll();

private:
    int mReference = -1;
};
