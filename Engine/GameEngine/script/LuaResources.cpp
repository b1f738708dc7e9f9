// The resource script functions that act on one resource: load it (answering the proxy
// of its cache record), preload it, ask whether it is loaded, unload it, keep it loaded,
// save, create, delete, revert and copy it, ask its address and name, and set the cache's
// loading call. Each reads its arguments, empties the stack, pushes at most one result and
// never raises a Lua error; a failure is reported on "ScriptError" (while a script thread
// runs).
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "core/EngineConsole.h"
#include "core/ReportText.h"
#include "meta/Meta.h"
#include "stream/DataStream.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourceDirectory.h"
#include "script/ScriptEngineHost.h"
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
    ReportScriptError(String::Format("%s: no resource \"%s\"", function, ReportText(arg.text).c_str()));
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

int luaUnloadAll(lua_State* L) {
    lua_settop(L, 0);
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) cache->Flush();
    return 0;
}

int luaSavePrefs(lua_State* L) {
    lua_checkstack(L, 2);
    lua_settop(L, 0);
    lua_pushboolean(L, GetScriptEngineHost().SavePrefs());
    return 1;
}

void Fail(const char* function, const String& why) {
    ReportScriptError(String::Format("%s: %s", function, why.c_str()));
}

// A bare name is made in the object cache only; a name in a location is also written
// there. False, with no record made, for a cached name, a plain or empty name, an
// extension of no known type, or no location; a location that cannot write keeps the new
// object in its record and answers false.
bool CreateResource(const String& text) {
    const char* const self = "Create";
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    const ResourceAddressString parsed(text, kAddressCache);
    const String name = parsed.GetResourceName();
    const ResourceAddress address(parsed);
    if (!cache) return false;
    if (cache->HasHandleObjectInfo(address)) {
        Fail(self, "\"" + text + "\" exists already");
        return false;
    }
    if (address.GetKind() == kAddressEmpty || address.GetKind() == kAddressLocator) {
        Fail(self, "\"" + text + "\" names no place to make it");
        return false;
    }
    const String extension = name.GetExtension();
    MetaClassDescription* desc = extension.empty() ? nullptr : MetaClassDescription::FindByExtension(extension);
    if (!desc) {
        Fail(self, "no type has the extension of \"" + text + "\"");
        return false;
    }
    void* object = desc->NewObject();
    if (!object) {
        Fail(self, "\"" + text + "\" cannot be made");
        return false;
    }
    String objectName = name;
    Meta::PerformOperation(object, desc, nullptr, MetaOperation_SetObjectName, &objectName);
    if (address.GetKind() == kAddressCache) {
        Ptr<HandleObjectInfo> record = cache->CreateHandleObjectInfo(address, object, desc);
        if (!record || record.get() == cache->GetEmptyRecord()) {
            desc->DeleteObject(object);
            return false;
        }
        record->SetKeepLoaded(true);
        return true;
    }
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::FindHolderOf(address);
    if (!location) {
        Fail(self, "no location holds \"" + text + "\"");
        desc->DeleteObject(object);
        return false;
    }
    const bool writable = location->CreateResource(name, kResourceModeWrite) != nullptr;
    Ptr<HandleObjectInfo> record = cache->CreateHandleObjectInfo(address, object, desc);
    if (!record || record.get() == cache->GetEmptyRecord()) {
        desc->DeleteObject(object);
        return false;
    }
    if (!writable) {
        Fail(self, "the location of \"" + text + "\" cannot write it");
        return false;
    }
    return HandleBase(record.get()).Save();
}

int luaCreate(lua_State* L) {
    lua_checkstack(L, 2);
    const String text = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, CreateResource(text));
    return 1;
}

int luaResourceDelete(lua_State* L) {
    ResourceArg arg = ReadResource(L);
    lua_settop(L, 0);
    HandleObjectInfo* record = arg.handle.GetHandleObjectInfo();
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    const bool there =
        record && (record->GetObject() ||
                   record->HasFlags(HandleObjectInfo::Loaded | HandleObjectInfo::Unloaded | HandleObjectInfo::Preloading) ||
                   (!record->HasFlags(HandleObjectInfo::LoadFailed) && record->ResourceExists()));
    if (!there || !cache) {
        ReportMissing("ResourceDelete", arg);
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_pushboolean(L, cache->DeleteResource(arg.handle));
    return 1;
}

// Reverts when no location is named, or when a concrete location has exactly the named
// address; plain, cache and unreadable location names give false.
int luaRevert(lua_State* L) {
    lua_checkstack(L, 2);
    const String where = lua_gettop(L) == 2 ? ScriptArgToString(L, 2) : String();
    ResourceArg arg = ReadResource(L);
    lua_settop(L, 0);
    HandleObjectInfo* record = arg.handle.GetHandleObjectInfo();
    if (!record) {
        ReportMissing("Revert", arg);
        lua_pushboolean(L, 0);
        return 1;
    }
    bool revert = where.empty();
    if (!revert) {
        const ResourceAddress location(where);
        const int32_t kind = location.GetKind();
        revert = kind != kAddressEmpty && kind != kAddressLocator && kind != kAddressCache &&
                 ResourceConcreteLocation::FindByAddress(location) != nullptr;
    }
    if (revert) record->Reload();
    lua_pushboolean(L, revert);
    return 1;
}

// Copies the bytes of the source resource into a new destination resource. The same
// resource in the same location copies nothing: making the destination would empty it
// before it is read.
bool CopyBytes(const ResourceAddress& source, const ResourceAddressString& dest) {
    Ptr<ResourceConcreteLocation> from = ResourceConcreteLocation::FindHolderOf(source);
    Ptr<ResourceConcreteLocation> to = ResourceConcreteLocation::FindHolderOf(ResourceAddress(dest));
    if (!from || !to || dest.mKind == kAddressCache) return false;
    const Symbol sourceName = source.GetResourceName();
    const String destName = dest.GetResourceName();
    if (from == to && sourceName == Symbol(destName)) return false;
    Ptr<DataStream> in = from->OpenResource(sourceName, kResourceModeRead, 0);
    if (!in) return false;
    Ptr<DataStream> out = to->CreateResource(destName, kResourceModeWrite);
    if (!out) return false;
    return in->CopyToStream(out, 0, 0, 0) != 0;
}

int luaResourceCopy(lua_State* L) {
    lua_checkstack(L, 2);
    const String sourceText = ScriptArgToString(L, 1);
    const String destText = ScriptArgToString(L, 2);
    lua_settop(L, 0);
    const ResourceAddress source(sourceText);
    const String extension = sourceText.GetExtension();
    bool copied;
    if (!extension.empty() && MetaClassDescription::FindByExtension(extension)) {
        ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
        copied = cache && cache->CopyResourceByAddress(source, destText);
    } else {
        copied = CopyBytes(source, ResourceAddressString(destText));
    }
    lua_pushboolean(L, copied);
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

int luaResourceSetLoadingCall(lua_State* L) {
    lua_checkstack(L, 2);
    const String text = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) cache->SetLoadingCall(text);
    return 0;
}

int luaResourceGetLoadingCall(lua_State* L) {
    lua_checkstack(L, 2);
    lua_settop(L, 0);
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    ScriptPushString(L, cache ? cache->GetLoadingCall() : String());
    return 1;
}

// Functions of other editions: a fixed nil, or nothing.
int luaResourceGetURLAsLocal(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

int luaDoesNothing(lua_State* L) {
    lua_settop(L, 0);
    return 0;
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
    {"UnloadAll", &luaUnloadAll},
    {"SavePrefs", &luaSavePrefs},
    {"Create", &luaCreate},
    {"ResourceDelete", &luaResourceDelete},
    {"Revert", &luaRevert},
    {"ResourceCopy", &luaResourceCopy},
    {"ResourceSetLoadingCall", &luaResourceSetLoadingCall},
    {"ResourceGetLoadingCall", &luaResourceGetLoadingCall},
    {"ResourceGetURLAsLocal", &luaResourceGetURLAsLocal},
    {"ResourceOpenUser", &luaDoesNothing},
    {"ResourceSaveManifest", &luaDoesNothing},
    {"ResourceLoadManifest", &luaDoesNothing},
};

} // namespace

void AddResourceScriptFunctions() {
    AddScriptFunctions(kFamilyResources, kResourceFunctions, std::size(kResourceFunctions));
}
