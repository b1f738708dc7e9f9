#pragma once
// The Dialog script functions over the older dialogs (family kFamilyDialogs): start a
// dialog or solo item of a dialog resource by name, wait for it, steer and stop running
// instances by id, ask about them and their choices; name the dialog UI's script
// callbacks and switch on behaviours (dialog/LuaDialogUI.h).
//
// Shared conventions: a number argument is the script's number truncated toward zero (a
// numeric string converts; anything else, or a missing one, reads 0); a string argument is
// the text of a string or number and "" otherwise; a boolean is false only for nil, a
// missing argument and false; a resource is a name (".dlg" appended when it has none), a
// Symbol proxy or a record's proxy. Every function empties the stack before its work and
// leaves one result or none; none raises a script error. DialogRunAndWait,
// DialogContinueAndWait and DialogWait suspend the calling engine script thread until the
// instance ends (script/ScriptDialogHost.h); outside one they arm nothing and return at
// once. Main thread only. See
// docs/dialog-resources.md ("Dialog script functions").

#include "core/String.h"

struct lua_State;

// Adds the functions to the dialogs family (for the program's family table).
void AddDialogScriptFunctions();

// For the family's files: every function starts with DialogScriptBegin (room for its
// result and a scratch value). DialogScriptDisplayText is the display-text rule of the
// choice and resource texts: "[...]" and "{...}" spans are stripped unless the engine
// preferences hold "Strip director's comments" as the bool false.
void DialogScriptBegin(lua_State* L);
String DialogScriptDisplayText(String text);
