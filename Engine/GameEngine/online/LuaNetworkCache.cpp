#include "online/LuaNetworkCache.h"

extern "C" {
#include <lua.h>
}

#include "online/NetworkCacheMgr.h"
#include "resource/Handle.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourceConcreteLocation.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"
#include "stream/DataStream.h"

namespace {

void NetworkScriptError(lua_State* L, const String& text) {
    ReportScriptError(ScriptCalledName(L) + ": " + text);
}

} // namespace

int luaDownloadDocumentsFromServer(lua_State* L) {
    lua_checkstack(L, 2);
    const int n = lua_gettop(L);
    const String callback = ScriptArgToString(L, 1);
    Set<String> names;
    if (n >= 2) {
        if (!lua_istable(L, 2)) {
            NetworkScriptError(L, "argument 2 is not a table of document names");
            lua_settop(L, 0);
            return 0;
        }
        // The values as texts (neither a string nor a number: ""); keys are ignored.
        lua_pushnil(L);
        while (lua_next(L, 2)) {
            names.insert(ScriptArgToString(L, -1));
            lua_pop(L, 1);
        }
    }
    lua_settop(L, 0);
    if (NetworkCacheMgr* cache = NetworkCacheMgr::Get()) cache->DownloadDocuments(callback, &names);
    return 0;
}

int luaDownloadDocumentRetrieve(lua_State* L) {
    lua_checkstack(L, 2);
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    String text;
    NetworkCacheMgr* cache = NetworkCacheMgr::Get();
    if (!cache || !cache->RetrieveDownloadedDocument(name, text)) {
        NetworkScriptError(L, "no downloaded document " + ScriptQuotedName(name));
        return ScriptReturnNil(L);
    }
    return ScriptPushString(L, text);
}

int luaSerializeDownloadedObject(lua_State* L) {
    lua_checkstack(L, 2);
    const HandleBase resource = ScriptArgToHandleBase(L, 1);
    const String name = ScriptArgToString(L, 2);
    lua_settop(L, 0);
    NetworkCacheMgr* cache = NetworkCacheMgr::Get();
    if (!cache || !cache->SerializeDownloadedObject(resource, name))
        NetworkScriptError(L, "the downloaded document " + ScriptQuotedName(name) + " was not read");
    return 0;
}

namespace {

// The set read from the document becomes the target's resource: kept loaded in memory for
// a "qmcache" target, written to its folder otherwise.
void NetworkSaveAsPropertySet(lua_State* L, NetworkCacheMgr& cache, const String& name, const String& targetText) {
    const ResourceAddressString target(targetText, kAddressCache);
    const String resourceName = target.GetResourceName();
    if (target.mKind == kAddressEmpty || target.mKind == kAddressLocator) {
        ReportScriptError(ScriptCalledName(L) + ": the target " + ScriptQuotedName(targetText) +
                          " names no place to keep a property set");
        return;
    }
    if (!cache.HasDownloadedDocument(name)) {
        NetworkScriptError(L, "no downloaded document " + ScriptQuotedName(name));
        return;
    }
    ResourceAddress documentAddress;
    if (!cache.GetDownloadedDocumentAddress(documentAddress, name)) return;
    Ptr<ResourceConcreteLocation> holder = ResourceConcreteLocation::FindHolderOf(documentAddress);
    Ptr<DataStream> document = holder ? holder->OpenResource(documentAddress.GetResourceName(), 1, 0) : nullptr;
    if (!document) return;
    const ResourceAddress address(target);
    ObjCacheMgr* objects = ObjCacheMgr::GetInstance();
    if (!objects) return;
    if (Ptr<HandleObjectInfo> old = objects->FindHandleObjectInfo(address);
        old && old->HasFlags(HandleObjectInfo::InCache))
        objects->ReleaseHandleObjectInfo(old.get());
    MetaClassDescription* desc = GetMetaClassDescription<PropertySet>();
    auto* set = new PropertySet();
    String setName = resourceName;
    Meta::PerformOperation(set, desc, nullptr, MetaOperation_SetObjectName, &setName);
    set->ReadJSON(document); // an unreadable document leaves the set empty or partly filled
    if (target.mKind == kAddressCache) {
        Ptr<HandleObjectInfo> record = objects->CreateHandleObjectInfo(address, set, desc);
        if (!record || !record->HasFlags(HandleObjectInfo::InCache)) {
            delete set;
            return;
        }
        record->SetKeepLoaded(true);
        return;
    }
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::FindHolderOf(address);
    if (!location) {
        ReportScriptError(ScriptCalledName(L) + ": no location for " + ScriptQuotedName(targetText));
        delete set;
        return;
    }
    const bool created = location->CreateResource(resourceName, 2) != nullptr;
    Ptr<HandleObjectInfo> record = objects->CreateHandleObjectInfo(address, set, desc);
    if (!record || !record->HasFlags(HandleObjectInfo::InCache)) {
        delete set;
        return;
    }
    if (created) HandleBase(record.get()).Save();
}

} // namespace

int luaSaveDownloadedDocumentAsPropertySet(lua_State* L) {
    lua_checkstack(L, 2);
    const String name = ScriptArgToString(L, 1);
    const String target = ScriptArgToString(L, 2);
    lua_settop(L, 0);
    if (NetworkCacheMgr* cache = NetworkCacheMgr::Get()) NetworkSaveAsPropertySet(L, *cache, name, target);
    return 0;
}

int luaUploadCachedObjectToServer(lua_State* L) {
    lua_checkstack(L, 2);
    const int n = lua_gettop(L);
    const HandleBase resource = ScriptArgToHandleBase(L, 1);
    const String name = ScriptArgToString(L, 2);
    const bool defer = n >= 3 && ScriptArgToBool(L, 3);
    String shown = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    if (!resource.GetHandleObjectInfo() || !resource.GetObject()) {
        NetworkScriptError(L, "the resource " + ScriptQuotedName(shown.empty() ? resource.GetObjectName().DisplayText()
                                                                               : shown) + " does not load");
        return 0;
    }
    if (NetworkCacheMgr* cache = NetworkCacheMgr::Get()) cache->UploadCachedObject(resource, name, defer);
    return 0;
}

int luaUploadPendingObjectsToServer(lua_State* L) {
    lua_settop(L, 0);
    if (NetworkCacheMgr* cache = NetworkCacheMgr::Get()) cache->UploadPending();
    return 0;
}
