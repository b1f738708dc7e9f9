#pragma once
// Script reports on the engine console. Each is one line at level 0; the channel says
// what it is: "ScriptError" (errors found by engine code), "ScriptOutput" (print and the
// failures of whole scripts), or none (run-time errors of whole scripts, with Lua's
// message). No call-stack text is ever printed.
#include "core/String.h"

struct lua_State;

constexpr const char* kScriptErrorChannel = "ScriptError";
constexpr const char* kScriptOutputChannel = "ScriptOutput";

// A "ScriptError" report, made only while a script thread runs (outside threads the
// readers and script functions stay silent).
void ReportScriptError(const String& text);
// A "ScriptError" report whatever runs (the script's own error and _ALERT calls, stubs).
void ReportScriptErrorAlways(const String& text);
void ReportScriptOutput(const String& text);
// Level 0 without a channel.
void ReportScriptFailure(const String& text);

// The name the running script function was called by ("PropertyGet"), for its reports;
// "?" when Lua cannot tell.
String ScriptCalledName(lua_State* L);
// A name as reports quote it: in single quotes, cut to its first 64 bytes ("...") so that
// a huge argument cannot flood the console.
String ScriptQuotedName(const String& name);

// The location prefix of error reports: always empty.
String ScriptErrorPrefix();
