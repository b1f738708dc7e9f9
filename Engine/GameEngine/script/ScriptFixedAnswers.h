#pragma once
// Script functions with one fixed answer, for the functions only other platforms give
// meaning (storage devices, friends, mail, on-screen keyboards): each clears the stack,
// reads nothing it needs, pushes its answer and counts it.
struct lua_State;

int ScriptAnswerNothing(lua_State* L);
int ScriptAnswerTrue(lua_State* L);
int ScriptAnswerFalse(lua_State* L);
int ScriptAnswerNil(lua_State* L);
int ScriptAnswerZero(lua_State* L);
int ScriptAnswerEmptyString(lua_State* L);
// A new empty table each call.
int ScriptAnswerEmptyTable(lua_State* L);
