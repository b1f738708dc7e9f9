#pragma once
// Engine-side reads of script globals. A game may give the globals table a metatable whose
// __index raises (a "strict" mode for undeclared names); outside a script such an error would
// have no handler and end the process, so the engine reads globals only through these: a raw
// read where no metamethod can run, else a protected call. Main thread only.
struct lua_State;
class String;

// Pushes the global name on L, through the globals table's metamethods. When the lookup raises,
// nil is pushed instead and the error is reported once per name and state on "ScriptError".
// Answers the pushed value's Lua type.
int ScriptGetGlobal(lua_State* L, const char* name);

// Pushes the value name names: a global or a dotted path of fields ("Ui.Begin"), the fields
// read without metamethods past the global. False, with nothing pushed, when name is no such
// path (an empty part, or a part that is no Lua name): names never run as script text.
bool ScriptPushNamePath(lua_State* L, const String& name);

// Forgets which failed lookups were reported (a new state).
void ResetScriptGlobalReports();
