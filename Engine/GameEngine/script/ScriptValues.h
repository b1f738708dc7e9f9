#pragma once
// The conversions between Lua values and engine values that every script function uses.
// Script numbers cross as 32-bit floats: a number read becomes a float (whole numbers
// are truncated toward zero), and a float pushed is widened to a Lua number. Readers
// never raise Lua errors and never create proxies: a value of the wrong kind gives the
// empty result and a "ScriptError" report naming the function and the argument
// ("SoundSetPitch: argument 1: expected an object, got a boolean").
// Pushers answer the new stack top. Main thread only.
#include <cstdint>

#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/TRange.h"
#include "meta/Set.h"

struct lua_State;
class MetaClassDescription;
class ScriptObject;
struct Vector2;
struct Vector3;
struct Quaternion;
struct Color;
struct Polar;

// --- Plain arguments (missing or mistyped: 0, "", false).
// A Lua number as the engine reads it: NaN and numbers outside float range read 0.
float ScriptNumberToFloat(double number);
float ScriptArgToFloat(lua_State* L, int index);
// A number as a whole 32-bit value, truncated toward zero; false (out untouched) for NaN,
// infinities and values outside the int range. Every number an engine function turns into
// an integer goes through here: a bare cast of such a value is undefined behaviour.
bool ScriptNumberToInt(double number, int32_t& out);
// As ScriptNumberToInt, but a number beyond the int range stops at its nearer end; NaN reads 0.
int32_t ScriptNumberToIntClamped(double number);
// The argument read as a float (ScriptArgToFloat), then as a whole number; 0 when it has none.
int32_t ScriptArgToInt(lua_State* L, int index);
// As ScriptArgToInt, but a missing or non-number argument reads fallback, and a number
// without a whole value in range (NaN, infinities, +-1e308) reads fallback after one
// "ScriptError" report naming the function and the value.
int32_t ScriptArgToIntOrReport(lua_State* L, int index, const char* function, int32_t fallback = 0);
// The same reading without a fallback value, for callers to which every int is a valid value:
// true with out set, or false (out untouched) for a missing or non-number argument, and after
// the report for a number without a whole value in range.
bool ScriptArgToIntChecked(lua_State* L, int index, const char* function, int32_t& out);
bool ScriptArgToBool(lua_State* L, int index);
String ScriptArgToString(lua_State* L, int index);
int ScriptPushNumber(lua_State* L, float value);
// For a script function's return: pushes nil and answers 1 (one result).
int ScriptReturnNil(lua_State* L);
// The text with its length, so embedded zeros survive.
int ScriptPushString(lua_State* L, const String& text);

// --- Small stack operations.
bool ScriptIsString(lua_State* L, int index);
String ScriptToString(lua_State* L, int index);
// Moves n values from the top of from to to (room checked on to).
void ScriptMoveValues(lua_State* from, lua_State* to, int n);
// Pushes the cached key "__ScriptObject" on L.
void ScriptPushProxyKey(lua_State* L);

// --- Proxies.
// The proxy of the table at index with one reference for the caller. Null: for nil
// (silent), a non-table (report), a table whose "__ScriptObject" is not one of our
// proxy userdata (report), a table without the field (report unless quiet).
Ptr<ScriptObject> ScriptArgToObject(lua_State* L, int index, bool quiet = false);
// A table whose "__ScriptObject" field is a userdata.
bool ScriptIsObjectProxy(lua_State* L, int index);
// A string (hashed) or a Symbol proxy; the empty Symbol with a report otherwise.
Symbol ScriptArgToSymbol(lua_State* L, int index);
// "dlg_id: <decimal>" gives the id (every prefix occurrence removed); another string or
// a Symbol proxy gives the Symbol; anything else the empty Symbol.
void ScriptArgToDlgIdOrName(lua_State* L, int index, uint64_t& id, Symbol& name);

// --- Value tables (missing keys read 0; a non-table leaves the value after a report).
// Vector3 and Quaternion also take their text form.
void ScriptArgToVector2(lua_State* L, int index, Vector2& out);
void ScriptArgToVector3(lua_State* L, int index, Vector3& out);
// A vector table's x, y and z as the script holds them (NaN, infinities and numbers beyond
// float range kept); false, without a report, when the value is no table.
bool ScriptArgToRawVector3(lua_State* L, int index, double (&out)[3]);
// A position: a vector table (missing keys read 0) or its text form, every number finite and
// within float range. Anything else, nil included, is refused with a report naming the
// function and the argument: false, out untouched, and the caller does nothing.
bool ScriptArgToPosition(lua_State* L, int index, Vector3& out);
void ScriptArgToQuaternion(lua_State* L, int index, Quaternion& out);
void ScriptArgToColor(lua_State* L, int index, Color& out);
void ScriptArgToPolar(lua_State* L, int index, Polar& out);
void ScriptArgToRange(lua_State* L, int index, TRange<float>& out);

int ScriptPushVector2(lua_State* L, const Vector2& v);
int ScriptPushVector3(lua_State* L, const Vector3& v);
int ScriptPushQuaternion(lua_State* L, const Quaternion& q);
int ScriptPushColor(lua_State* L, const Color& c);
int ScriptPushPolar(lua_State* L, const Polar& p);
int ScriptPushRange(lua_State* L, const TRange<float>& r);

// Any reflected value: nil for null; plain types as Lua values; the value tables
// (Quaternion included); a property set as the proxy of its resource record; a new
// Symbol proxy every time (owned by scripts); a container's proxy (owned by scripts); a
// string-like type as its text; a handle as its record's proxy when the resource is
// there or loads now, else nil; otherwise the object's one proxy (found or made). Answers
// the proxy it made or found (null for plain values); drop a released proxy's reference
// before the collector can run.
Ptr<ScriptObject> ScriptPushValue(lua_State* L, void* value, MetaClassDescription* description);
int ScriptPushSymbol(lua_State* L, Symbol symbol);
// A fresh table 1..n of the symbols (new Symbol proxies) in the set's order.
void ScriptPushSymbolList(lua_State* L, const Set<Symbol>& symbols);
int ScriptPushDlgId(lua_State* L, uint64_t id);
// A float description reads the top value into out and pops it; other types do nothing.
void ScriptPopTypedValue(lua_State* L, MetaClassDescription* description, void* out);
