#pragma once
// The Dialog script functions that name the dialog UI's script callbacks and switch on
// behaviours; they join the dialogs family's table (dialog/LuaDialogs.cpp) and follow its
// conventions. Each returns no value and none fails. See docs/dialog-resources.md
// ("Dialog script functions").
struct lua_State;

// The dialog UI's callback lists. New choice, dialog begin and dialog end replace the
// list's bindings; the other six append to theirs. A binding keeps the value the global
// of the name has now (a nil one calls nothing).
int luaDialogUISetNewChoiceCallback(lua_State* L);
int luaDialogUISetDlgBeginCallback(lua_State* L);
int luaDialogUISetDlgEndCallback(lua_State* L);
int luaDialogUISetBranchBeginCallback(lua_State* L);
int luaDialogUISetBranchEndCallback(lua_State* L);
int luaDialogUISetItemBeginCallback(lua_State* L);
int luaDialogUISetItemEndCallback(lua_State* L);
int luaDialogUISetExchangeBeginCallback(lua_State* L);
int luaDialogUISetExchangeEndCallback(lua_State* L);
// The test function and the name the manager calls when an exchange repeats.
int luaDialogUISetDlgTestCallback(lua_State* L);
int luaDialogSetExchangeRepeatedCallback(lua_State* L);

// Switches: each sets its bit for the rest of the run (restarts too).
int luaTimedTextUseCreateChores(lua_State* L);
int luaDialogSetBCEnterItemBehavior(lua_State* L);
int luaDialogSetBCItemExecuteBehavior(lua_State* L);
int luaDialogSetBGChoreBehaviorVersion2(lua_State* L);
int luaDialogSetAllowDispTextForEmptyExchangesBehavior(lua_State* L);
// Examines nothing.
int luaDialogSanityCheck(lua_State* L);
