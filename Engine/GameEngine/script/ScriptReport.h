#pragma once
// Script reports on the engine console. Each is one line at level 0; the channel says
// what it is: "ScriptError" (errors found by engine code and errors raised in threads,
// start functions and callbacks), "ScriptOutput" (print and the failures of whole
// scripts), or none (run-time errors of whole scripts, with Lua's message).
#include "core/String.h"

struct lua_State;

constexpr const char* kScriptErrorChannel = "ScriptError";
constexpr const char* kScriptOutputChannel = "ScriptOutput";

// A "ScriptError" report, made whatever runs: a thread, the main chunk, a callback. An
// error line: echoed even while the console's echo is off.
void ReportScriptError(const String& text);
// "<function>: argument <n>: <what>" on "ScriptError", naming the running script function.
void ReportScriptArgument(lua_State* L, int index, const String& what);
// The kind of value at index as an argument report names it: "nil", "a boolean",
// "a number", "a string", "a plain table", "an engine object", "a function", ...
String ScriptDescribeArgument(lua_State* L, int index);

// An error value as a report shows it: a string (or number) as it is; another value by its
// type and, for a table or userdata, what tostring makes of it. May run __tostring.
String ScriptDescribeError(lua_State* L, int index);
// The Lua frames of L from level up, at most 8: "<file>:<line> in function 'name'" joined
// by "; " (a C frame shows as "[C]"); empty when there are none.
String ScriptTraceback(lua_State* L, int level);
// The report of an error raised where nothing caught it (a thread, a start function, a
// callback): the message (errorIndex on L), then the traceback of stack from level. The
// engine's own interrupt is no script fault and is not reported.
void ReportScriptRaise(lua_State* L, int errorIndex, lua_State* stack, int level);
// The text ReportScriptRaise reports when the traceback is already in the message.
void ReportScriptRaiseText(const String& text);
// True for the error the engine raises to stop a script (quit, call-time limit).
bool IsScriptInterruptError(lua_State* L, int index);
// error: an error line (echoed even while the console's echo is off).
void ReportScriptOutput(const String& text, bool error = false);
// Level 0 without a channel; an error line.
void ReportScriptFailure(const String& text);

// The name of the running script function ("PropertyGet"), for its reports: its registered
// name, else the name Lua called it by; "?" when neither is known.
String ScriptCalledName(lua_State* L);
// A name as reports quote it: in single quotes, cut to its first 64 bytes ("...") so that
// a huge argument cannot flood the console.
String ScriptQuotedName(const String& name);
