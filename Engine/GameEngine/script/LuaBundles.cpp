// The bundle script functions: put a resource into a bundle, take it out, get one, list
// them. A bundle argument is a name ("bundle" appended when it has none), a Symbol proxy or
// a record proxy. Each reads its arguments, empties the stack, pushes one result and never
// raises a Lua error; a bundle that cannot be had gives nil, false or an empty table.
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "resource/ResourceBundle.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptValues.h"

namespace {

int luaBundleCreateResource(lua_State* L) {
    lua_checkstack(L, 2);
    Handle<ResourceBundle> bundle = ScriptArgToHandle<ResourceBundle>(L, 1);
    const String name = ScriptArgToString(L, 2);
    lua_settop(L, 0);
    MetaClassDescription* type = MetaClassDescription::FindByExtension(name.GetExtension());
    ResourceBundle* object = bundle.GetObject();
    HandleBase entry;
    if (object && type) entry = object->GetOrCreateResource(name, type);
    ScriptPushHandle(L, entry);
    return 1;
}

int luaBundleRemoveResource(lua_State* L) {
    lua_checkstack(L, 2);
    Handle<ResourceBundle> bundle = ScriptArgToHandle<ResourceBundle>(L, 1);
    const Symbol name = ScriptArgToSymbol(L, 2);
    lua_settop(L, 0);
    ResourceBundle* object = bundle.GetObject();
    lua_pushboolean(L, object && object->RemoveResource(name));
    return 1;
}

int luaBundleGetResource(lua_State* L) {
    lua_checkstack(L, 2);
    Handle<ResourceBundle> bundle = ScriptArgToHandle<ResourceBundle>(L, 1);
    const Symbol name = ScriptArgToSymbol(L, 2);
    lua_settop(L, 0);
    ResourceBundle* object = bundle.GetObject();
    HandleBase entry;
    if (object) entry = object->GetResourceHandle(name);
    if (!entry.GetObject()) entry.Clear();
    ScriptPushHandle(L, entry);
    return 1;
}

int luaBundleGetResources(lua_State* L) {
    lua_checkstack(L, 2);
    Handle<ResourceBundle> bundle = ScriptArgToHandle<ResourceBundle>(L, 1);
    MetaClassDescription* filter = nullptr;
    if (lua_gettop(L) >= 2) {
        if (lua_type(L, 2) == LUA_TSTRING) filter = MetaClassDescription::FindByExtension(ScriptToString(L, 2));
        if (!filter) filter = MetaClassDescription::FindBySymbol(ScriptArgToSymbol(L, 2));
    }
    lua_settop(L, 0);
    lua_newtable(L);
    ResourceBundle* object = bundle.GetObject();
    if (!object) return 1;
    Set<Symbol> names;
    object->GetResourceNames(names, filter);
    int index = 1;
    for (const Symbol& name : names) {
        ScriptPushSymbol(L, name);
        lua_rawseti(L, 1, index++);
    }
    return 1;
}

constexpr ScriptFunctionEntry kBundleFunctions[] = {
    {"BundleCreateResource", &luaBundleCreateResource},
    {"BundleRemoveResource", &luaBundleRemoveResource},
    {"BundleGetResource", &luaBundleGetResource},
    {"BundleGetResources", &luaBundleGetResources},
};

} // namespace

void AddBundleScriptFunctions() { AddScriptFunctions(kFamilyBundles, kBundleFunctions, std::size(kBundleFunctions)); }
