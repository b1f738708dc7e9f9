#include "script/ScriptHandleValues.h"

extern "C" {
#include <lua.h>
}

#include "meta/MetaClassDescription.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourceNameClass.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// The empty record stands for "no resource": scripts see it as an empty handle.
HandleBase HandleOn(HandleObjectInfo* record) {
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!record || (cache && record == cache->GetEmptyRecord())) return HandleBase();
    return HandleBase(record);
}

// The record a kind-1 proxy stands for; null for any other proxy.
HandleObjectInfo* ProxyRecord(const ScriptObject& proxy) {
    if (proxy.GetKind() != ScriptObject::kKindObject || !proxy.GetObject() ||
        proxy.GetDescription() != ::GetMetaClassDescription<HandleObjectInfo>())
        return nullptr;
    return static_cast<HandleObjectInfo*>(proxy.GetObject());
}

} // namespace

HandleBase HandleFromResourceAddress(const ResourceAddress& address, MetaClassDescription* desc) {
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!cache) return HandleBase();
    return HandleOn(cache->FindOrCreateHandleObjectInfo(address, desc).get());
}

HandleBase ScriptArgToHandleBase(lua_State* L, int index) {
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!L || !cache) return HandleBase();
    if (ScriptIsString(L, index))
        return HandleOn(cache->FindOrCreateByName(ScriptToString(L, index)).get());
    Ptr<ScriptObject> proxy = ScriptArgToObject(L, index);
    if (!proxy) return HandleBase();
    if (proxy->GetKind() == ScriptObject::kKindSymbol)
        return HandleOn(cache->FindRecord(ResourceAddress(proxy->GetSymbol())));
    return HandleOn(ProxyRecord(*proxy));
}

namespace {
void ReportOtherClass(lua_State* L, int index, const MetaClassDescription* asked, const String& name,
                      const MetaClassDescription* held) {
    ReportScriptArgument(L, index, "expected a " + asked->GetTypeName() + ", got " + ScriptQuotedName(name) + ", a " +
                                       held->GetTypeName());
}

// False, after the report, when the name's extension belongs to another class.
bool NameFits(lua_State* L, int index, const String& name, const MetaClassDescription* asked) {
    const MetaClassDescription* other = ContradictingClass(name, asked);
    if (!other) return true;
    ReportOtherClass(L, index, asked, name, other);
    return false;
}
} // namespace

HandleBase ScriptArgToHandleOfClass(lua_State* L, int index, MetaClassDescription* elementClass) {
    if (!L) return HandleBase();
    if (ScriptIsString(L, index)) {
        String name = ScriptToString(L, index);
        // An empty text names nothing (not a resource called ".<extension>").
        if (name.empty() || !NameFits(L, index, name, elementClass)) return HandleBase();
        if (name.GetExtension().empty() && elementClass && elementClass->GetExtension())
            name.SetExtension(elementClass->GetExtension());
        return HandleFromResourceAddress(ResourceAddress(name), elementClass);
    }
    Ptr<ScriptObject> proxy = ScriptArgToObject(L, index);
    if (!proxy) return HandleBase();
    if (proxy->GetKind() == ScriptObject::kKindSymbol) {
        if (!NameFits(L, index, proxy->GetSymbol().DisplayText(), elementClass)) return HandleBase();
        return HandleFromResourceAddress(ResourceAddress(proxy->GetSymbol()), elementClass);
    }
    HandleObjectInfo* record = ProxyRecord(*proxy);
    MetaClassDescription* type = record ? record->GetObjectDescription() : nullptr;
    if (type && elementClass && type != elementClass) {
        // A typed handle on another class's record never gives an object: the script
        // handed over the wrong resource, and is told so.
        ReportOtherClass(L, index, elementClass, record->GetObjectName().DisplayText(), type);
        return HandleBase();
    }
    return HandleOn(record);
}

Ptr<HandleObjectInfo> ScriptArgToHandleObjectInfo(lua_State* L, int index) {
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!L || !cache) return nullptr;
    if (ScriptIsString(L, index)) {
        const String name = ScriptToString(L, index);
        const ResourceAddress address(name);
        const String extension = name.GetExtension();
        MetaClassDescription* desc = extension.empty() ? nullptr : MetaClassDescription::FindByExtension(extension);
        // A record without a class could never load: none is made for such a name.
        HandleBase handle = desc ? HandleFromResourceAddress(address, desc)
                                 : HandleOn(cache->FindRecord(address));
        return handle.GetHandleObjectInfo();
    }
    Ptr<ScriptObject> proxy = ScriptArgToObject(L, index);
    return proxy ? ProxyRecord(*proxy) : nullptr;
}

Ptr<ScriptObject> ScriptObjectFromHandle(const HandleBase& handle) {
    HandleBase held = HandleOn(handle.GetHandleObjectInfo());
    if (held.IsEmpty()) return nullptr;
    return ScriptObject::FindOrCreate(held.GetHandleObjectInfo(),
                                      ::GetMetaClassDescription<HandleObjectInfo>());
}

int ScriptPushHandle(lua_State* L, const HandleBase& handle) {
    if (!L) return 0;
    Ptr<ScriptObject> proxy = ScriptObjectFromHandle(handle);
    if (!proxy) {
        lua_checkstack(L, 1);
        lua_pushnil(L);
        return lua_gettop(L);
    }
    return proxy->Push(L, false);
}

int ScriptPushRecordProxy(lua_State* L, const HandleBase& handle) {
    if (!L) return 0;
    Ptr<ScriptObject> proxy = ScriptObjectFromHandle(handle);
    if (!proxy) return 0;
    proxy->Push(L, false);
    return 1;
}

int ScriptPushPropertySetHandle(lua_State* L, const Handle<PropertySet>& handle) {
    if (!L) return 0;
    Handle<PropertySet> value(handle);
    ScriptPushValue(L, &value, ::GetMetaClassDescription<Handle<PropertySet>>());
    return lua_gettop(L);
}
