// The property-set script functions: keys and values, where a key's value comes from, the
// parents ("globals"), copying keys between sets, the saved-game marks, and script key
// callbacks. A set argument is a resource name ("prop" added to a bare name), a Symbol
// proxy or the proxy of a record, loaded when the function needs the set; a set that
// cannot be had gives the function's failure value (nil, false or nothing). Each function
// reads its arguments, empties the stack, pushes at most one result and never raises a
// Lua error.
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "meta/MetaClassDescription.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourceLogicalRegistry.h"
#include "script/LUAPropertyKeyCallback.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptPropertyValues.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// An argument position counts as given when the call has that many arguments.
bool Given(lua_State* L, int index) { return lua_gettop(L) >= index; }

void Fail(const char* function, const String& why) {
    ReportScriptError(String::Format("%s: %s", function, why.c_str()));
}

// The set argument at index and the set it loads (null when it cannot be had).
struct SetArg {
    Handle<PropertySet> handle;
    PropertySet* set = nullptr;
};

// A plain name (a number counts as its text) that neither the cache nor any location
// knows names no set: it is reported once and makes no cache record, so a script looping
// over bad names cannot fill the cache.
SetArg ReadSet(lua_State* L, int index) {
    SetArg arg;
    if (ScriptIsString(L, index)) {
        String name = ScriptToString(L, index);
        if (!name.empty() && name.GetExtension().empty()) name.SetExtension(PropertySet::kMetaExtension);
        const ResourceAddress address(name);
        ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
        if (address.GetKind() == kAddressLocator && cache && !cache->HasHandleObjectInfo(address) &&
            !IsResourceLocated(address.GetName())) {
            Fail(ScriptCalledName(L).c_str(), "no property set " + ScriptQuotedName(name));
            return arg;
        }
    }
    arg.handle = ScriptArgToHandle<PropertySet>(L, index);
    arg.set = arg.handle.GetObject();
    return arg;
}

// The start of most functions: room, the set at 1 and the key at 2.
struct SetKeyArgs {
    SetArg set;
    Symbol key;
};

SetKeyArgs ReadSetAndKey(lua_State* L) {
    lua_checkstack(L, 2);
    SetKeyArgs args;
    args.set = ReadSet(L, 1);
    args.key = ScriptArgToSymbol(L, 2);
    return args;
}

// Marks a set changed at run time unless it is kept out of saved games.
void MarkChanged(PropertySet& set) {
    if (!(set.mPropertyFlags & PropertySet::eNotInSavedGames)) set.mPropertyFlags |= PropertySet::eChangedAtRuntime;
}

int PushBool(lua_State* L, bool value) {
    lua_settop(L, 0);
    lua_pushboolean(L, value);
    return 1;
}

int PushNil(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

// --- Keys and values.

int luaPropertyCreate(lua_State* L) {
    SetKeyArgs a = ReadSetAndKey(L);
    const String typeName = ScriptArgToString(L, 3);
    MetaClassDescription* type = typeName.empty() ? nullptr : MetaClassDescription::FindBySymbol(Symbol(typeName));
    if (!type) {
        Fail("PropertyCreate", "no type \"" + typeName + "\"");
    } else if (!type->mLifecycle.mpConstruct || !type->mLifecycle.mpCopyConstruct) {
        Fail("PropertyCreate", "a " + type->GetTypeName() + " cannot be built in a property set");
    } else if (a.set.set) {
        a.set.set->AddKey(a.key, type);
        if (Given(L, 4)) ScriptArgToTypedValue(a.set.set, a.key, L, 4);
    }
    lua_settop(L, 0);
    return 0;
}

int luaPropertyGet(lua_State* L) {
    SetKeyArgs a = ReadSetAndKey(L);
    lua_settop(L, 0);
    if (!a.set.set) return PushNil(L);
    ScriptPushPropertyValue(L, a.set.set, a.key, true);
    return 1;
}

int luaPropertySet(lua_State* L) {
    SetKeyArgs a = ReadSetAndKey(L);
    if (a.set.set) ScriptArgToTypedValue(a.set.set, a.key, L, 3);
    lua_settop(L, 0);
    return 0;
}

int luaPropertyExists(lua_State* L) {
    SetKeyArgs a = ReadSetAndKey(L);
    const bool withParents = Given(L, 3) ? ScriptArgToBool(L, 3) : true;
    return PushBool(L, a.set.set && a.set.set->HasKey(a.key, withParents));
}

int luaPropertyRemove(lua_State* L) {
    SetKeyArgs a = ReadSetAndKey(L);
    lua_settop(L, 0);
    if (a.set.set) a.set.set->RemoveKey(a.key);
    return 0;
}

int luaPropertyClearKeys(lua_State* L) {
    lua_checkstack(L, 2);
    SetArg a = ReadSet(L, 1);
    lua_settop(L, 0);
    if (a.set) a.set->ClearKeys(true);
    return 0;
}

int luaPropertyGetKeyType(lua_State* L) {
    SetKeyArgs a = ReadSetAndKey(L);
    lua_settop(L, 0);
    MetaClassDescription* type = a.set.set ? a.set.set->GetKeyMetaClassDescription(a.key) : nullptr;
    if (!type) return PushNil(L);
    ScriptPushSymbol(L, Symbol(type->GetTypeName()));
    return 1;
}

int luaPropertyNumKeys(lua_State* L) {
    lua_checkstack(L, 2);
    SetArg a = ReadSet(L, 1);
    const bool withParents = ScriptArgToBool(L, 2);
    lua_settop(L, 0);
    if (!a.set) return PushNil(L);
    ScriptPushNumber(L, float(a.set->GetNumKeys(withParents)));
    return 1;
}

int PushKeys(lua_State* L, const char* function, bool report) {
    lua_checkstack(L, 2);
    SetArg a = ReadSet(L, 1);
    lua_settop(L, 0);
    if (!a.set) {
        if (report) Fail(function, "no property set");
        return PushNil(L);
    }
    Set<Symbol> keys;
    a.set->GetKeys(keys, true);
    ScriptPushSymbolList(L, keys);
    return 1;
}

int luaPropertyGetKeys(lua_State* L) { return PushKeys(L, "PropertyGetKeys", false); }
int luaPropertyKeys(lua_State* L) { return PushKeys(L, "PropertyKeys", true); }

int luaPropertyIsLocal(lua_State* L) {
    SetKeyArgs a = ReadSetAndKey(L);
    return PushBool(L, a.set.set && a.set.set->GetKeyOwnerHandle(a.key).IsSameObject(a.set.handle));
}

int luaPropertyMakeLocal(lua_State* L) {
    SetKeyArgs a = ReadSetAndKey(L);
    lua_settop(L, 0);
    if (!a.set.set) return PushBool(L, false);
    const Handle<PropertySet> holder = a.set.set->GetKeyOwnerHandle(a.key);
    if (!holder.GetObject()) {
        Fail("PropertyMakeLocal", "no key " + a.key.DisplayText());
        return PushBool(L, false);
    }
    if (holder.IsSameObject(a.set.handle)) return PushBool(L, false);
    const bool made = a.set.set->MakeKeyLocal(a.key) != nullptr;
    if (made) MarkChanged(*a.set.set);
    return PushBool(L, made);
}

int PushHolder(lua_State* L, bool defining) {
    SetKeyArgs a = ReadSetAndKey(L);
    lua_settop(L, 0);
    if (!a.set.set) return PushNil(L);
    const Handle<PropertySet> holder =
        defining ? a.set.set->GetKeyDefiningHandle(a.key) : a.set.set->GetKeyOwnerHandle(a.key);
    ScriptPushPropertySetHandle(L, holder);
    return 1;
}

int luaPropertyGetValuePropertySet(lua_State* L) { return PushHolder(L, false); }
int luaPropertyGetKeyPropertySet(lua_State* L) { return PushHolder(L, true); }

// --- Parents.

// The set at 1 and the parent at 2, both loaded; false when either cannot be had.
bool ReadSetAndParent(lua_State* L, SetArg& set, SetArg& parent) {
    lua_checkstack(L, 2);
    set = ReadSet(L, 1);
    parent = ReadSet(L, 2);
    return set.set && parent.set;
}

int luaPropertyAddGlobal(lua_State* L) {
    SetArg set, parent;
    if (ReadSetAndParent(L, set, parent)) set.set->AddParent(parent.handle, true);
    lua_settop(L, 0);
    return 0;
}

// Script mode 1 only unlinks; 2, and no mode, also drop the own keys the parent defines.
int luaPropertyRemoveGlobal(lua_State* L) {
    SetArg set, parent;
    const bool both = ReadSetAndParent(L, set, parent);
    const int32_t mode = Given(L, 3) ? ScriptArgToIntOrReport(L, 3, "PropertyRemoveGlobal") : -1;
    lua_settop(L, 0);
    if (both) set.set->RemoveParent(parent.handle, mode == 1 ? 0 : mode == 2 ? 1 : 2);
    return 0;
}

int luaPropertyHasGlobal(lua_State* L) {
    SetArg set, parent;
    const bool both = ReadSetAndParent(L, set, parent);
    const bool recursive = Given(L, 3) ? ScriptArgToBool(L, 3) : true;
    return PushBool(L, both && set.set->IsParentOrSelf(parent.handle, recursive));
}

int luaPropertyMoveGlobalToFront(lua_State* L) {
    SetArg set, parent;
    if (ReadSetAndParent(L, set, parent) && set.set != parent.set && set.set->IsParentOrSelf(parent.handle, false))
        set.set->MoveParentToFront(parent.handle);
    lua_settop(L, 0);
    return 0;
}

int luaPropertyClearGlobals(lua_State* L) {
    lua_checkstack(L, 2);
    SetArg a = ReadSet(L, 1);
    lua_settop(L, 0);
    if (a.set) a.set->ClearParents();
    return 0;
}

int luaPropertyGetGlobals(lua_State* L) {
    lua_checkstack(L, 2);
    SetArg a = ReadSet(L, 1);
    lua_settop(L, 0);
    if (!a.set) {
        Fail("PropertyGetGlobals", "no property set");
        return 0;
    }
    Set<Handle<PropertySet>> parents;
    a.set->GetParents(parents, false);
    lua_createtable(L, int(parents.size()), 0);
    int i = 0;
    for (const Handle<PropertySet>& parent : parents) {
        lua_checkstack(L, 2);
        if (ScriptPushRecordProxy(L, parent) == 1) lua_rawseti(L, -2, ++i);
    }
    return 1;
}

// --- Copying, saving, change notices.

int Import(lua_State* L, bool withParents) {
    lua_checkstack(L, 2);
    SetArg dest = ReadSet(L, 1);
    SetArg source = ReadSet(L, 2);
    SetArg reference;
    if (Given(L, 3)) reference = ReadSet(L, 3);
    lua_settop(L, 0);
    if (dest.set && source.set)
        dest.set->MergeFrom(*source.set, withParents, withParents, reference.set,
                            PropertySet::eMerge_SkipKeysInReference);
    return 0;
}

int luaPropertyImportKeyValues(lua_State* L) { return Import(L, true); }
int luaPropertyImportLocalKeyValues(lua_State* L) { return Import(L, false); }

int luaPropertyDontSaveInSaveGames(lua_State* L) {
    lua_checkstack(L, 2);
    SetArg a = ReadSet(L, 1);
    lua_settop(L, 0);
    if (a.set)
        a.set->mPropertyFlags = (a.set->mPropertyFlags & ~uint32_t(PropertySet::eChangedAtRuntime)) |
                                PropertySet::eNotInSavedGames;
    return 0;
}

int luaPropertySetIsRuntime(lua_State* L) {
    lua_checkstack(L, 2);
    SetArg a = ReadSet(L, 1);
    lua_settop(L, 0);
    if (!a.set || !(a.set->mPropertyFlags & PropertySet::eRuntimeSet)) return PushNil(L);
    ScriptPushPropertySetHandle(L, a.handle);
    return 1;
}

int luaPropertySetModified(lua_State* L) {
    lua_checkstack(L, 2);
    SetArg a = ReadSet(L, 1);
    lua_settop(L, 0);
    if (!a.set) return 0;
    MarkChanged(*a.set);
    a.set->PropagateChange(PropertySet::eChange_Value, a.set, nullptr);
    return 0;
}

// --- Key callbacks.

// Gives callback the script function at index (a string names a global function), the key,
// the set it watches and the key's value type now.
void MakeKeyCallback(LUAPropertyKeyCallback& callback, lua_State* L, int index, PropertySet* set, Symbol key) {
    if (lua_type(L, index) == LUA_TSTRING) callback.SetFunctionName(ScriptArgToString(L, index));
    else callback.SetFunctionFromStack(L, index);
    callback.SetKey(key);
    callback.Bind(set);
    callback.SetValueDescription(set->GetKeyMetaClassDescription(key));
}

// A new callback for key unless an equal one is there; false (reported) when none is added.
bool AddKeyCallback(lua_State* L, int index, PropertySet* set, Symbol key) {
    auto* callback = new LUAPropertyKeyCallback();
    if (!callback) return false;
    MakeKeyCallback(*callback, L, index, set, key);
    if (set->HasKeyCallback(key, callback)) {
        delete callback;
        return false;
    }
    return set->AddKeyCallback(key, callback); // the set owns it, also when this fails
}

int luaPropertyAddKeyCallback(lua_State* L) {
    SetKeyArgs a = ReadSetAndKey(L);
    if (a.set.set) AddKeyCallback(L, 3, a.set.set, a.key);
    lua_settop(L, 0);
    return 0;
}

int luaPropertyHasKeyCallback(lua_State* L) {
    SetKeyArgs a = ReadSetAndKey(L);
    bool has = false;
    if (a.set.set && !Given(L, 3)) {
        has = a.set.set->HasKeyCallback(a.key);
    } else if (a.set.set) {
        LUAPropertyKeyCallback probe;
        MakeKeyCallback(probe, L, 3, a.set.set, a.key);
        has = a.set.set->HasKeyCallback(a.key, &probe);
    }
    return PushBool(L, has);
}

bool RemoveKeyCallback(lua_State* L, int index, PropertySet* set, Symbol key) {
    LUAPropertyKeyCallback probe;
    MakeKeyCallback(probe, L, index, set, key);
    return set->RemoveKeyCallback(key, probe);
}

int luaPropertyRemoveKeyCallback(lua_State* L) {
    SetKeyArgs a = ReadSetAndKey(L);
    if (a.set.set && !RemoveKeyCallback(L, 3, a.set.set, a.key))
        Fail("PropertyRemoveKeyCallback", "no such callback on " + a.key.DisplayText());
    lua_settop(L, 0);
    return 0;
}

// The keys of the key-source set at 2 (when given and loaded), else of the set at 1; own
// keys only when argument 4 is false.
bool ReadMultiKeys(lua_State* L, SetArg& set, Set<Symbol>& keys) {
    lua_checkstack(L, 2);
    set = ReadSet(L, 1);
    SetArg source;
    if (!lua_isnoneornil(L, 2)) source = ReadSet(L, 2);
    const bool withParents = Given(L, 4) ? ScriptArgToBool(L, 4) : true;
    if (!set.set) return false;
    (source.set ? source.set : set.set)->GetKeys(keys, withParents);
    return true;
}

int luaPropertyAddMultiKeyCallback(lua_State* L) {
    SetArg set;
    Set<Symbol> keys;
    if (ReadMultiKeys(L, set, keys))
        for (const Symbol& key : keys)
            if (!AddKeyCallback(L, 3, set.set, key))
                Fail("PropertyAddMultiKeyCallback", "not added to " + key.DisplayText());
    lua_settop(L, 0);
    return 0;
}

int luaPropertyRemoveMultiKeyCallback(lua_State* L) {
    SetArg set;
    Set<Symbol> keys;
    if (ReadMultiKeys(L, set, keys))
        for (const Symbol& key : keys)
            if (!RemoveKeyCallback(L, 3, set.set, key))
                Fail("PropertyRemoveMultiKeyCallback", "no such callback on " + key.DisplayText());
    lua_settop(L, 0);
    return 0;
}

int luaPropertyClearKeyCallbacks(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

constexpr ScriptFunctionEntry kPropertyFunctions[] = {
    {"PropertyCreate", &luaPropertyCreate},
    {"PropertyGet", &luaPropertyGet},
    {"PropertySet", &luaPropertySet},
    {"PropertyExists", &luaPropertyExists},
    {"PropertyRemove", &luaPropertyRemove},
    {"PropertyClearKeys", &luaPropertyClearKeys},
    {"PropertyGetKeyType", &luaPropertyGetKeyType},
    {"PropertyNumKeys", &luaPropertyNumKeys},
    {"PropertyGetKeys", &luaPropertyGetKeys},
    {"PropertyKeys", &luaPropertyKeys},
    {"PropertyIsLocal", &luaPropertyIsLocal},
    {"PropertyMakeLocal", &luaPropertyMakeLocal},
    {"PropertyGetKeyPropertySet", &luaPropertyGetKeyPropertySet},
    {"PropertyGetValuePropertySet", &luaPropertyGetValuePropertySet},
    {"PropertyAddGlobal", &luaPropertyAddGlobal},
    {"PropertyRemoveGlobal", &luaPropertyRemoveGlobal},
    {"PropertyHasGlobal", &luaPropertyHasGlobal},
    {"PropertyMoveGlobalToFront", &luaPropertyMoveGlobalToFront},
    {"PropertyClearGlobals", &luaPropertyClearGlobals},
    {"PropertyGetGlobals", &luaPropertyGetGlobals},
    {"PropertyImportKeyValues", &luaPropertyImportKeyValues},
    {"PropertyImportLocalKeyValues", &luaPropertyImportLocalKeyValues},
    {"PropertyDontSaveInSaveGames", &luaPropertyDontSaveInSaveGames},
    {"PropertySetIsRuntime", &luaPropertySetIsRuntime},
    {"PropertySetModified", &luaPropertySetModified},
    {"PropertyAddKeyCallback", &luaPropertyAddKeyCallback},
    {"PropertyHasKeyCallback", &luaPropertyHasKeyCallback},
    {"PropertyRemoveKeyCallback", &luaPropertyRemoveKeyCallback},
    {"PropertyAddMultiKeyCallback", &luaPropertyAddMultiKeyCallback},
    {"PropertyRemoveMultiKeyCallback", &luaPropertyRemoveMultiKeyCallback},
    {"PropertyClearKeyCallbacks", &luaPropertyClearKeyCallbacks},
};

} // namespace

void AddPropertyScriptFunctions() {
    AddScriptFunctions(kFamilyProperties, kPropertyFunctions, std::size(kPropertyFunctions));
}
