#pragma once
// ScriptCallbackMaker: makes the callbacks that call a script function, for
// CallbackList::AddScriptFunction. Core cannot name the script library's callback type, so
// the script manager installs its maker when it starts (InstallScriptCallbackMaker). Main
// thread only.
class FunctionBase;
class String;

class ScriptCallbackMaker {
public:
    virtual ~ScriptCallbackMaker() = default;
    // A callback calling the script function name names, looked up each time it runs.
    virtual FunctionBase* MakeNamed(const String& name) = 0;
    // A callback bound to the value at stackIndex of the main script state.
    virtual FunctionBase* MakeFromStack(int stackIndex) = 0;
};

// Installs maker (null: none). The caller keeps ownership.
void SetScriptCallbackMaker(ScriptCallbackMaker* maker);
// Null until a script manager has started: script callbacks cannot be made then.
ScriptCallbackMaker* GetScriptCallbackMaker();
