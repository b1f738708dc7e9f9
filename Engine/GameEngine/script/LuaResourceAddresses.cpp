// The resource-address script functions: where a named resource lives and what its
// resource name is. The rest of the resource family is still registered as stubs.
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "stream/ResourceAddress.h"
#include "resource/ResourceConcreteLocation.h"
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
    const ResourceAddress* folder = address.GetResolvedLocation();
    Ptr<ResourceConcreteLocation> location =
        folder && !folder->IsEmpty() ? ResourceConcreteLocation::FindByAddress(*folder) : nullptr;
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

constexpr ScriptFunctionEntry kResourceAddressFunctions[] = {
    {"ResourceResolveAddressToConcreteLocationID", &luaResourceResolveAddressToConcreteLocationID},
    {"ResourceAddressGetResourceName", &luaResourceAddressGetResourceName},
};

} // namespace

void AddResourceAddressScriptFunctions() {
    AddScriptFunctions(kFamilyResources, kResourceAddressFunctions, std::size(kResourceAddressFunctions));
}
