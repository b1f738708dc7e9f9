// The resource-address script functions: where a named resource lives, what its resource
// name is, whether it exists, and the listings of resource names. Listings are fresh
// tables 1..n in ascending order (Symbols by their 64-bit values, names byte by byte).
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "stream/ResourceAddress.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourceLogicalRegistry.h"
#include "script/ScriptObject.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// The name Symbol of the concrete location holding the resource (resolved first when the
// address is not concrete), or nil.
int luaResourceResolveAddressToConcreteLocationID(lua_State* L) {
    lua_checkstack(L, 2);
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    ResourceAddress address(name);
    if (!address.IsConcrete()) address = address.Resolve();
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::FindHolderOf(address);
    if (!location) {
        ReportScriptError("ResourceResolveAddressToConcreteLocationID: no location holds " + name);
        lua_pushnil(L);
        return 1;
    }
    ScriptPushSymbol(L, location->GetName());
    return 1;
}

// The text after any location or archive prefix, or nil when there is none.
int luaResourceAddressGetResourceName(lua_State* L) {
    lua_checkstack(L, 2);
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    const String resource = ResourceAddressString(name).GetResourceName();
    if (resource.empty()) {
        ReportScriptError("ResourceAddressGetResourceName: no resource name in " + name);
        lua_pushnil(L);
        return 1;
    }
    ScriptPushString(L, resource);
    return 1;
}

// The concrete location of the address's resolved location holds its resource.
bool LocationHolds(const ResourceAddress& address) {
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::FindHolderOf(address);
    return location && location->HasResource(address.GetResourceName());
}

// A live proxy; a name held by its location, by the object cache alone for "qmcache:"
// names, or, for a script name ending in ".lua", its enciphered ".lenc" form.
int luaResourceExists(lua_State* L) {
    lua_checkstack(L, 2);
    bool exists = false;
    if (lua_istable(L, 1)) {
        exists = ScriptArgToObject(L, 1) != nullptr;
    } else if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
        const ResourceAddressString parsed(ScriptArgToString(L, 1));
        const ResourceAddress address(parsed);
        if (address.GetKind() == kAddressCache) {
            ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
            exists = cache && cache->HasHandleObjectInfo(address);
        } else if (address.GetKind() != kAddressEmpty) {
            exists = LocationHolds(address);
            String name = parsed.GetResourceName();
            if (!exists && name.EndsWith(".lua")) {
                name.ReplaceAll(".lua", ".lenc");
                exists = LocationHolds(ResourceAddress(name));
            }
        }
    }
    lua_settop(L, 0);
    lua_pushboolean(L, exists);
    return 1;
}

int luaResourceResolveURLToConcrete(lua_State* L) {
    lua_checkstack(L, 2);
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    const ResourceAddress resolved = ResourceAddress(name).Resolve();
    if (resolved.GetKind() == kAddressEmpty) {
        ReportScriptError("ResourceResolveURLToConcrete: nothing holds " + name);
        lua_pushnil(L);
        return 1;
    }
    ScriptPushString(L, resolved.AsString());
    return 1;
}

void PushNames(lua_State* L, const Set<String>& names) {
    lua_createtable(L, int(names.size()), 0);
    int i = 0;
    for (const String& name : names) {
        ScriptPushString(L, name);
        lua_rawseti(L, -2, ++i);
    }
}

int luaResourceGetSymbols(lua_State* L) {
    lua_checkstack(L, 2);
    const String pattern = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    Set<Symbol> symbols;
    EnumerateResourceSymbols(symbols, &pattern);
    ScriptPushSymbolList(L, symbols);
    return 1;
}

int luaResourceGetNames(lua_State* L) {
    lua_checkstack(L, 2);
    const String pattern = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    Set<String> names;
    EnumerateResourceNameStrings(names, &pattern);
    PushNames(L, names);
    return 1;
}

// The logical location named by argument 1; null after a report.
Ptr<ResourceLogicalLocation> LogicalArg(lua_State* L, const char* function) {
    const Symbol name = ScriptArgToSymbol(L, 1);
    Ptr<ResourceLogicalLocation> location = ResourceLogicalLocation::Find(name);
    if (!location) ReportScriptError(String::Format("%s: no location %s", function, name.DisplayText().c_str()));
    return location;
}

int luaResourceLocationGetSymbols(lua_State* L) {
    lua_checkstack(L, 2);
    Ptr<ResourceLogicalLocation> location = LogicalArg(L, "ResourceLocationGetSymbols");
    const String pattern = ScriptArgToString(L, 2);
    lua_settop(L, 0);
    if (!location) {
        lua_pushnil(L);
        return 1;
    }
    Set<Symbol> symbols;
    location->GetResourceNames(symbols, &pattern);
    ScriptPushSymbolList(L, symbols);
    return 1;
}

int luaResourceLocationGetNames(lua_State* L) {
    lua_checkstack(L, 2);
    Ptr<ResourceLogicalLocation> location = LogicalArg(L, "ResourceLocationGetNames");
    const String pattern = ScriptArgToString(L, 2);
    lua_settop(L, 0);
    if (!location) {
        lua_pushnil(L);
        return 1;
    }
    Set<String> names;
    location->GetResourceNameStrings(names, &pattern);
    PushNames(L, names);
    return 1;
}

constexpr ScriptFunctionEntry kResourceAddressFunctions[] = {
    {"ResourceResolveAddressToConcreteLocationID", &luaResourceResolveAddressToConcreteLocationID},
    {"ResourceAddressGetResourceName", &luaResourceAddressGetResourceName},
    {"ResourceExists", &luaResourceExists},
    {"ResourceResolveURLToConcrete", &luaResourceResolveURLToConcrete},
    {"ResourceGetSymbols", &luaResourceGetSymbols},
    {"ResourceGetNames", &luaResourceGetNames},
    {"ResourceLocationGetSymbols", &luaResourceLocationGetSymbols},
    {"ResourceLocationGetNames", &luaResourceLocationGetNames},
};

} // namespace

void AddResourceAddressScriptFunctions() {
    AddScriptFunctions(kFamilyResources, kResourceAddressFunctions, std::size(kResourceAddressFunctions));
}
