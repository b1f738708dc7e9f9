// The resource script functions that act on one resource through its handle: load it
// (answering the proxy of its cache record), preload it, ask whether it is loaded, unload
// it, keep it loaded, save it, and ask its address and name. Each reads its arguments,
// empties the stack, pushes at most one result and never raises a Lua error; a resource
// that cannot be had is reported on "ScriptError" (while a script thread runs).
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "core/EngineConsole.h"
#include "meta/Meta.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ResourceConcreteLocation.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// The resource argument at 1 and, for reports, how the script named it.
struct ResourceArg {
    HandleBase handle;
    String text;
};

ResourceArg ReadResource(lua_State* L) {
    lua_checkstack(L, 2);
    ResourceArg arg;
    arg.handle = ScriptArgToHandleBase(L, 1);
    if (ScriptIsString(L, 1)) {
        lua_pushvalue(L, 1); // converted on a copy: the argument stays a number
        arg.text = ScriptToString(L, -1);
        lua_pop(L, 1);
    } else if (!arg.handle.IsEmpty()) {
        arg.text = arg.handle.GetObjectName().DisplayText(); // for reports only
    }
    return arg;
}

void ReportMissing(const char* function, const ResourceArg& arg) {
    ReportScriptError(String::Format("%s: no resource \"%s\"", function, arg.text.c_str()));
}

int luaLoad(lua_State* L) {
    ResourceArg arg = ReadResource(L);
    lua_settop(L, 0);
    if (!arg.handle.GetObject()) {
        ReportMissing("Load", arg);
        lua_pushnil(L);
        return 1;
    }
    ScriptPushHandle(L, arg.handle);
    return 1;
}

int luaPreLoad(lua_State* L) {
    ResourceArg arg = ReadResource(L);
    lua_settop(L, 0);
    void* object = arg.handle.GetObject();
    if (!object) {
        ReportMissing("PreLoad", arg);
        lua_pushnil(L);
        return 1;
    }
    if (Meta::PerformOperation(&arg.handle, ::GetMetaClassDescription<HandleBase>(), nullptr,
                               MetaOperation_LoadDependantResources, nullptr) == eMetaOp_Fail) {
        String name;
        Meta::PerformOperation(object, arg.handle.GetObjectClass(), nullptr,
                               MetaOperation_GetObjectName, &name);
        ConsolePrintf("\"%s\": Failed to load all dependant resources.\n", name.c_str());
    }
    ScriptPushHandle(L, arg.handle);
    return 1;
}

int luaPreloadAsync(lua_State* L) {
    ResourceArg arg = ReadResource(L);
    const float priority = lua_gettop(L) > 1 ? ScriptArgToFloat(L, 2) : 0.0f;
    lua_settop(L, 0);
    HandleObjectInfo* record = arg.handle.GetHandleObjectInfo();
    lua_pushboolean(L, record && record->Preload(priority));
    return 1;
}

int luaResourceIsLoaded(lua_State* L) {
    ResourceArg arg = ReadResource(L);
    lua_settop(L, 0);
    lua_pushboolean(L, arg.handle.IsLoaded());
    return 1;
}

int luaUnload(lua_State* L) {
    ResourceArg arg = ReadResource(L);
    lua_settop(L, 0);
    if (arg.handle.GetObject())
        arg.handle.GetHandleObjectInfo()->Unload();
    else
        ReportMissing("Unload", arg);
    return 0;
}

int luaResourceSetNonPurgable(lua_State* L) {
    ResourceArg arg = ReadResource(L);
    const bool keep = ScriptArgToBool(L, 2);
    lua_settop(L, 0);
    if (arg.handle.GetObject())
        arg.handle.GetHandleObjectInfo()->SetKeepLoaded(keep);
    else
        ReportMissing("ResourceSetNonPurgable", arg);
    return 0;
}

int luaSave(lua_State* L) {
    ResourceArg arg = ReadResource(L);
    lua_settop(L, 0);
    if (arg.handle.IsEmpty()) {
        ReportMissing("Save", arg);
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_pushboolean(L, arg.handle.GetHandleObjectInfo()->Save());
    return 1;
}

int luaResourceGetURL(lua_State* L) {
    ResourceArg arg = ReadResource(L);
    lua_settop(L, 0);
    if (!arg.handle.GetObject()) {
        ReportMissing("ResourceGetURL", arg);
        lua_pushnil(L);
        return 1;
    }
    ScriptPushString(L, arg.handle.GetHandleObjectInfo()->GetAddress(false).Resolve().AsString());
    return 1;
}

int luaResourceGetName(lua_State* L) {
    ResourceArg arg = ReadResource(L);
    lua_settop(L, 0);
    HandleObjectInfo* record = arg.handle.GetObject() ? arg.handle.GetHandleObjectInfo() : nullptr;
    Ptr<ResourceConcreteLocation> location = record ? record->GetLocation() : nullptr;
    if (!location) {
        ReportMissing("ResourceGetName", arg);
        lua_pushnil(L);
        return 1;
    }
    ScriptPushString(L, location->GetResourceName(record->GetObjectName()));
    return 1;
}

constexpr ScriptFunctionEntry kResourceFunctions[] = {
    {"Load", &luaLoad},
    {"PreLoad", &luaPreLoad},
    {"PreloadAsync", &luaPreloadAsync},
    {"ResourceIsLoaded", &luaResourceIsLoaded},
    {"Unload", &luaUnload},
    {"ResourceSetNonPurgable", &luaResourceSetNonPurgable},
    {"Save", &luaSave},
    {"ResourceGetURL", &luaResourceGetURL},
    {"ResourceGetName", &luaResourceGetName},
};

} // namespace

void AddResourceScriptFunctions() {
    AddScriptFunctions(kFamilyResources, kResourceFunctions, std::size(kResourceFunctions));
}
