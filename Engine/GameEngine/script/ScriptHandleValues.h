#pragma once
// Resource handles as script values. Scripts name a resource by its text, by a Symbol
// proxy of its name, or hand back the proxy of its cache record (what the engine pushes
// for a handle). Readers never load the resource and never report except through
// ScriptArgToObject (a value that is neither nil, a string nor a proxy table); the object
// cache's shared empty record counts as an empty handle. Main thread only.
#include "core/Ptr.h"
#include "resource/Handle.h"

struct lua_State;
class MetaClassDescription;
class PropertySet;
class ScriptObject;

// The cache's record for address, made with desc when missing; empty for an empty name,
// a class clash, or without an object cache.
HandleBase HandleFromResourceAddress(const ResourceAddress& address, MetaClassDescription* desc);

// A resource address text (the record found or made with the class its extension names;
// no known class gives an empty handle), a Symbol proxy (the existing record of that
// name only) or the proxy of a record (that record). Anything else: empty.
HandleBase ScriptArgToHandleBase(lua_State* L, int index);

// A resource name (elementClass's extension appended when the name has none; an empty
// name gives an empty handle) or a Symbol proxy (a plain name): the record found or made
// with elementClass. The proxy of a record gives that record when its class is
// elementClass or not known. A name whose extension belongs to another class, or the
// record of another class, gives an empty handle after a "ScriptError" naming the called
// function and the argument (no record is made: the name stays its own class's).
// Anything else: empty.
HandleBase ScriptArgToHandleOfClass(lua_State* L, int index, MetaClassDescription* elementClass);

template <class T> Handle<T> ScriptArgToHandle(lua_State* L, int index) {
    return Handle<T>(
        ScriptArgToHandleOfClass(L, index, ::GetMetaClassDescription<T>()).GetHandleObjectInfo());
}

// For callers that take the class from the name: a resource name (no extension added; the
// record found, or made with the class its extension names; a name whose extension names
// no class finds only an existing record) or the proxy of a record. Anything else (a
// Symbol proxy too): null.
Ptr<HandleObjectInfo> ScriptArgToHandleObjectInfo(lua_State* L, int index);

// The proxy of handle's record (found or made; one reference for the caller); null for an
// empty handle.
Ptr<ScriptObject> ScriptObjectFromHandle(const HandleBase& handle);
// Pushes the proxy of handle's record, or nil for an empty handle. Answers the new top.
int ScriptPushHandle(lua_State* L, const HandleBase& handle);
// Pushes the proxy of handle's record, or nothing for an empty handle. Answers how many
// values it pushed (1 or 0).
int ScriptPushRecordProxy(lua_State* L, const HandleBase& handle);
// Pushes a property set's handle as ScriptPushValue pushes a handle value: its record's
// proxy when the set is there or loads now, else nil. Answers the new top.
int ScriptPushPropertySetHandle(lua_State* L, const Handle<PropertySet>& handle);
