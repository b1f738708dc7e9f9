#pragma once
// Script values as JSON text and back, for the HttpToJson and HttpParseJson script
// functions. Numbers pass through the script's float. Engine proxies travel as marker
// strings: a Symbol as "#symbol:" and its 16 upper-case hex digits (read back as the
// Symbol), any other proxy as "#scriptObject:" and a kind character (never read back).
// The text written is always valid JSON; nesting is bounded both ways. Main thread only.
#include <cstddef>

#include "core/String.h"

struct lua_State;

// Tables and arrays nest at most this deep; a deeper table is written as null, a deeper
// document is refused.
constexpr int kScriptJsonMaxDepth = 127;

// The value at index as compact JSON: non-finite numbers, functions, userdata, a table met
// a second time in one conversion and a table nested too deep are null; a sequence is an
// array; object keys are strings, numbers in their "%g" text or true/false (other keys drop
// their pair).
String ScriptJsonWrite(lua_State* L, int index);

// Parses text (comments allowed, UTF-8 checked) and pushes the one value it holds. False,
// with the stack as it was and error set, for bad, empty or too deeply nested text or a
// Lua stack that cannot grow.
bool ScriptJsonRead(lua_State* L, const char* text, size_t n, String* error);

// The script functions.
int luaHttpToJson(lua_State* L);
int luaHttpParseJson(lua_State* L);
