#include "dialog/LuaDialogUI.h"

extern "C" {
#include <lua.h>
}

#include "core/CallbackList.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogUI.h"
#include "dialog/TimedText.h"
#include "script/ScriptValues.h"

namespace {

// Reads the function-name argument ("" when it is no string or number) and empties the
// stack.
String DialogUIScriptReadName(lua_State* L) {
    lua_checkstack(L, 2);
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    return name;
}

// The functions without arguments ignore any they get.
void DialogUIScriptNoArgs(lua_State* L) {
    lua_checkstack(L, 2);
    lua_settop(L, 0);
}

// The name is resolved now: a global defined later needs the setter again.
int DialogUIScriptAppend(lua_State* L, CallbackList& list) {
    const String name = DialogUIScriptReadName(L);
    list.AddScriptFunction(name);
    return 0;
}

int DialogUIScriptReplace(lua_State* L, CallbackList& list) {
    const String name = DialogUIScriptReadName(L);
    list.DeleteAll();
    list.AddScriptFunction(name);
    return 0;
}

// Bits are only ever set: a game switches on what it was written for.
int DialogUIScriptSetBehavior(lua_State* L, uint32_t bit) {
    DialogUIScriptNoArgs(L);
    GetDialogManager().mBehaviorFlags |= bit;
    return 0;
}

} // namespace

// ---- Callbacks.

int luaDialogUISetNewChoiceCallback(lua_State* L) {
    return DialogUIScriptReplace(L, GetDialogUI().mNewChoiceCallbacks);
}
int luaDialogUISetDlgBeginCallback(lua_State* L) {
    return DialogUIScriptReplace(L, GetDialogUI().mDlgBeginCallbacks);
}
int luaDialogUISetDlgEndCallback(lua_State* L) {
    return DialogUIScriptReplace(L, GetDialogUI().mDlgEndCallbacks);
}
int luaDialogUISetBranchBeginCallback(lua_State* L) {
    return DialogUIScriptAppend(L, GetDialogUI().mBranchBeginCallbacks);
}
int luaDialogUISetBranchEndCallback(lua_State* L) {
    return DialogUIScriptAppend(L, GetDialogUI().mBranchEndCallbacks);
}
int luaDialogUISetItemBeginCallback(lua_State* L) {
    return DialogUIScriptAppend(L, GetDialogUI().mItemBeginCallbacks);
}
int luaDialogUISetItemEndCallback(lua_State* L) {
    return DialogUIScriptAppend(L, GetDialogUI().mItemEndCallbacks);
}
int luaDialogUISetExchangeBeginCallback(lua_State* L) {
    return DialogUIScriptAppend(L, GetDialogUI().mExchangeBeginCallbacks);
}
int luaDialogUISetExchangeEndCallback(lua_State* L) {
    return DialogUIScriptAppend(L, GetDialogUI().mExchangeEndCallbacks);
}

// The reference lookup reports a non-empty name whose global is nil or no function; for
// nil it also clears the test function.
int luaDialogUISetDlgTestCallback(lua_State* L) {
    GetDialogUI().SetDlgTestCallback(DialogUIScriptReadName(L));
    return 0;
}

// Kept as a name: the manager runs "<name>(<uid>)" as script text, so a field ("T.f") works.
int luaDialogSetExchangeRepeatedCallback(lua_State* L) {
    GetDialogManager().SetExchangeRepeatedCallback(DialogUIScriptReadName(L));
    return 0;
}

// ---- Switches.

int luaTimedTextUseCreateChores(lua_State* L) {
    DialogUIScriptNoArgs(L);
    TimedText::UseCreateChores();
    return 0;
}

int luaDialogSetBCEnterItemBehavior(lua_State* L) {
    return DialogUIScriptSetBehavior(L, DialogManager::eBCEnterItem);
}
int luaDialogSetBCItemExecuteBehavior(lua_State* L) {
    return DialogUIScriptSetBehavior(L, DialogManager::eBCItemExecute);
}
int luaDialogSetBGChoreBehaviorVersion2(lua_State* L) {
    return DialogUIScriptSetBehavior(L, DialogManager::eBGChoreVersion2);
}
int luaDialogSetAllowDispTextForEmptyExchangesBehavior(lua_State* L) {
    return DialogUIScriptSetBehavior(L, DialogManager::eAllowDispTextForEmptyExchanges);
}

int luaDialogSanityCheck(lua_State* L) {
    DialogUIScriptNoArgs(L);
    (void)DialogResource::SanityCheck();
    return 0;
}
