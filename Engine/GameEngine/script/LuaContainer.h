#pragma once
// The container family of script functions and the two container metatables. Engine
// containers reach scripts as proxies (description ContainerInterface); a proxy of a
// resource record whose object is a container also serves. Elements are addressed by
// 0-based position (numbers truncated toward zero) or, for keyed containers, by key text.
// Bad arguments give nil, "" or 0 and a "ScriptError" report (while a thread runs), never
// a Lua error. Main thread only.
struct lua_State;

// Adds or replaces one element from script values: the container at containerIndex; the
// position at positionIndex (-1: append); the value at valueIndex (nil or absent: the
// element type's default); the key text at keyIndex (-1: none). The value is converted by
// element type (String, Vector3, Color, float, int, bool; other types take a proxy of
// that type, or a resource-record proxy for handle and PropertySet elements). A position
// outside 0 .. size-1, a value that does not convert or a key the key type cannot read
// is reported and changes nothing.
void InsertElementFromScript(lua_State* L, int containerIndex, int positionIndex, int valueIndex, int keyIndex);

// Give the metatable on top of L its methods (called when the state makes it).
void FillContainerMetaTable(lua_State* L);
void FillContainerIteratorMetaTable(lua_State* L);
