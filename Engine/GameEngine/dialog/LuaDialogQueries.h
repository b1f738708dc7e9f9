#pragma once
// The Dialog script functions that read a dialog resource without running it (family
// kFamilyDialogs; dialog/LuaDialogs.cpp lists them): whether a dialog or solo item exists,
// the names of its dialogs, solo items and texts, a text, facts about a solo item and about
// an exchange found by its mUID, the exchanges whose chore is missing, and the two setters
// of a dialog's or branch's background chore (the loaded resource only; nothing is saved).
// The family's conventions hold (dialog/LuaDialogs.h); an exchange uid is read exactly (no
// float step), as scripts get it from the engine. Main thread only. See
// docs/dialog-resources.md ("Resource queries").

struct lua_State;

int luaDialogExists(lua_State* L);
int luaDialogGetAllNames(lua_State* L);
int luaDialogGetText(lua_State* L);
int luaDialogGetSoloItemUserdata(lua_State* L);
int luaDialogGetSoloItemNumExchanges(lua_State* L);
int luaDialogGetSoloItemNotes(lua_State* L);
int luaDialogExchangeGetNumLines(lua_State* L);
int luaDialogExchangeGetChore(lua_State* L);
int luaDialogGetMissingChores(lua_State* L);
int luaDialogSetBranchBackgroundChore(lua_State* L);
int luaDialogSetDialogBackgroundChore(lua_State* L);
