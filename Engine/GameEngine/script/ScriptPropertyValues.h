#pragma once
// Property-set values as script values: reading a key's value to a script, writing a
// script value into an existing key, and the metamethods of "PropertySetMetaTable" that
// let scripts write `props.key` and `props.key = value` on the proxy of a property set's
// resource record. Main thread only.
#include "core/Symbol.h"
#include "resource/Handle.h"

struct lua_State;
class PropertySet;

// Stores the Lua value at index into key of set, typed by the key's current value (own
// or inherited; an inherited key gets an own value in set). Keys are never made here: a
// missing key is reported (level 0) and nothing is stored. The set is marked changed at
// run time (flag 0x100) unless it is flagged 0x200, 0x80 or 0x10.
//   nil: nothing. A number: a float, int (truncated) or String key. A boolean: stored as
//   a bool. A string: parsed by the key type's FromString. A table: the value tables of
//   Vector2, Vector3, Quaternion, Color, Polar and TRange<float>; for a handle key the
//   proxy of a record or a Symbol proxy (a name); for a Symbol key a Symbol proxy; for a
//   String key the proxy's object as text.
// Anything else is refused with a "ScriptError" report. Every store runs the key's
// change callbacks. True when a value was stored.
bool ScriptArgToTypedValue(PropertySet* set, Symbol key, lua_State* L, int index);
// The same on the set that handle loads; false when it cannot be loaded.
bool ScriptArgToTypedValueFromHandle(const Handle<PropertySet>& handle, Symbol key, lua_State* L,
                                     int index);

// Pushes the key's value (own, else the parents') as ScriptPushValue does; nil when the
// key is missing, with a "ScriptOutput" report when reportMissing. A container value's
// proxy keeps the set that holds the key loaded (locked) until scripts let it go.
// Answers the new top.
int ScriptPushPropertyValue(lua_State* L, PropertySet* set, Symbol key, bool reportMissing);
// The same on the set that handle loads; nil when it cannot be loaded.
int ScriptPushPropertyValueFromHandle(lua_State* L, const Handle<PropertySet>& handle, Symbol key,
                                      bool reportMissing);

// "PropertySetMetaTable": __index (table, key) gives the key's value (nil with a report
// when missing); __newindex (table, key, value) stores into an existing key and never
// makes a raw field. A proxy whose record is not a property set gives nothing.
int ScriptPropertySetIndex(lua_State* L);
int ScriptPropertySetNewIndex(lua_State* L);
