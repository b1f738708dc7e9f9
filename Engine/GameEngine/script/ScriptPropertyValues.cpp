#include "script/ScriptPropertyValues.h"

extern "C" {
#include <lua.h>
}

#include <string_view>

#include "meta/Meta.h"
#include "meta/MetaClassDescription.h"
#include "meta/ValueTypes.h"
#include "resource/PropertySet.h"
#include "resource/PropertyValue.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// Scripts name keys by text; the engine only has the Symbol.
String KeyText(Symbol key, const String* text) {
    return text ? "\"" + *text + "\"" : key.DisplayText();
}

String TypeName(MetaClassDescription* d) {
    return d ? d->GetTypeName() : String("no value");
}

// The class T of a "Handle<T>" description; null for the untyped HandleBase.
MetaClassDescription* HandleElementClass(MetaClassDescription* d) {
    std::string_view name(d->GetTypeName());
    constexpr std::string_view kPrefix = "Handle<";
    if (name.size() <= kPrefix.size() + 1 || name.substr(0, kPrefix.size()) != kPrefix ||
        name.back() != '>')
        return nullptr;
    return MetaClassDescription::FindBySymbol(
        Symbol(name.substr(kPrefix.size(), name.size() - kPrefix.size() - 1)));
}

// Reads a value table into a copy of the key's value; false when d has no table form.
bool ReadValueTable(lua_State* L, int index, MetaClassDescription* d, void* value) {
    if (d == ::GetMetaClassDescription<Vector3>())
        ScriptArgToVector3(L, index, *static_cast<Vector3*>(value));
    else if (d == ::GetMetaClassDescription<Vector2>())
        ScriptArgToVector2(L, index, *static_cast<Vector2*>(value));
    else if (d == ::GetMetaClassDescription<Quaternion>())
        ScriptArgToQuaternion(L, index, *static_cast<Quaternion*>(value));
    else if (d == ::GetMetaClassDescription<Color>())
        ScriptArgToColor(L, index, *static_cast<Color*>(value));
    else if (d == ::GetMetaClassDescription<Polar>())
        ScriptArgToPolar(L, index, *static_cast<Polar*>(value));
    else if (d == ::GetMetaClassDescription<TRange<float>>())
        ScriptArgToRange(L, index, *static_cast<TRange<float>*>(value));
    else
        return false;
    return true;
}

// A table written into a handle key: only a record's proxy or a Symbol proxy names a
// resource; anything else would clear the key behind the script's back.
bool ReadHandleTable(lua_State* L, int index, MetaClassDescription* d, void* value) {
    HandleBase read = ScriptArgToHandleOfClass(L, index, HandleElementClass(d));
    if (read.IsEmpty()) return false;
    auto* handle =
        static_cast<HandleBase*>(d->CastToBase(value, ::GetMetaClassDescription<HandleBase>()));
    if (!handle) return false;
    *handle = read;
    return true;
}

// The text of the proxied object (its ToString), for a String key given a proxy.
String ProxyText(lua_State* L, int index) {
    String text;
    Ptr<ScriptObject> proxy = ScriptArgToObject(L, index);
    if (proxy && proxy->GetKind() == ScriptObject::kKindObject && proxy->GetObject() &&
        proxy->GetDescription())
        Meta::PerformOperation(proxy->GetObject(), proxy->GetDescription(), nullptr,
                               MetaOperation_ToString, &text);
    return text;
}

bool StoreTable(PropertySet* set, Symbol key, lua_State* L, int index, MetaClassDescription* d,
                PropertyValue& value, const String& keyText) {
    if (d == ::GetMetaClassDescription<String>()) {
        String text = ProxyText(L, index);
        if (text.empty()) {
            ReportScriptError("property " + keyText + ": the object has no text to store");
            return false;
        }
        set->SetKeyValue(key, &text, d, true);
        return true;
    }
    if (d == ::GetMetaClassDescription<Symbol>()) {
        // A Symbol read back from a property goes back in as one.
        const Symbol symbol = ScriptArgToSymbol(L, index);
        if (symbol.IsEmpty()) return false;
        set->SetKeyValue(key, &symbol, d, true);
        return true;
    }
    if (ReadValueTable(L, index, d, value.GetData())) {
        set->SetKeyValue(key, value.GetData(), d, true);
        return true;
    }
    if (d && (d->mFlags & MetaFlag_HandleType)) {
        if (!ReadHandleTable(L, index, d, value.GetData())) {
            ReportScriptError("property " + keyText + ": expected a resource for a " +
                              d->GetTypeName());
            return false;
        }
        set->SetKeyValue(key, value.GetData(), d, true);
        return true;
    }
    ReportScriptError("property " + keyText + ": a table cannot be stored in a " + TypeName(d));
    return false;
}

bool StoreNumber(PropertySet* set, Symbol key, lua_State* L, int index, MetaClassDescription* d,
                 const String& keyText) {
    if (d == ::GetMetaClassDescription<float>()) {
        const float f = ScriptArgToFloat(L, index);
        set->SetKeyValue(key, &f, d, true);
    } else if (d == ::GetMetaClassDescription<int32_t>()) {
        const int32_t i = ScriptArgToInt(L, index);
        set->SetKeyValue(key, &i, d, true);
    } else if (d == ::GetMetaClassDescription<String>()) {
        // Converted on a copy: lua_tolstring would turn the argument itself into a string.
        lua_checkstack(L, 1);
        lua_pushvalue(L, index);
        const String text = ScriptToString(L, -1);
        lua_pop(L, 1);
        set->SetKeyValue(key, &text, d, true);
    } else {
        ReportScriptError("property " + keyText + ": a number cannot be stored in a " +
                          TypeName(d));
        return false;
    }
    return true;
}

bool StoreText(PropertySet* set, Symbol key, lua_State* L, int index, MetaClassDescription* d,
               PropertyValue& value, const String& keyText) {
    String text = ScriptToString(L, index);
    // Parsed into a copy, so a text the type cannot read leaves the key as it was.
    if (!d || Meta::PerformOperation(value.GetData(), d, nullptr, MetaOperation_FromString,
                                     &text) != eMetaOp_Succeed) {
        ReportScriptError("property " + keyText + ": \"" + text + "\" cannot be read as a " +
                          TypeName(d));
        return false;
    }
    set->SetKeyValue(key, value.GetData(), d, true);
    return true;
}

bool StoreValue(PropertySet* set, Symbol key, lua_State* L, int index, const String* keyTextIn) {
    if (!set || !L) return false;
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    const String keyText = KeyText(key, keyTextIn);
    PropertySet::KeyInfo* info = set->GetKeyInfo(key, PropertySet::eKeyMode_WithParents);
    if (!info) {
        ReportScriptFailure("property " + keyText + " does not exist: nothing stored");
        return false;
    }
    constexpr uint32_t kKeepsChangeMark =
        PropertySet::eNotInSavedGames | PropertySet::eAgentMark | PropertySet::eRuntimeSet;
    if (!(set->mPropertyFlags & kKeepsChangeMark))
        set->mPropertyFlags |= PropertySet::eChangedAtRuntime;

    MetaClassDescription* d = info->mValue.GetDescription();
    switch (lua_type(L, index)) {
    case LUA_TNIL:
    case LUA_TNONE:
        return false;
    case LUA_TNUMBER:
        return StoreNumber(set, key, L, index, d, keyText);
    case LUA_TBOOLEAN: {
        const bool b = lua_toboolean(L, index) != 0;
        set->SetKeyValue(key, &b, ::GetMetaClassDescription<bool>(), true);
        return true;
    }
    case LUA_TSTRING:
    case LUA_TTABLE: {
        // A copy of the current value: the table and text forms fill it in.
        PropertyValue value;
        if (d && !value.SetValue(d, info->mValue.GetData())) return false;
        if (lua_type(L, index) == LUA_TSTRING)
            return StoreText(set, key, L, index, d, value, keyText);
        return StoreTable(set, key, L, index, d, value, keyText);
    }
    default:
        ReportScriptError(String("property ") + keyText + ": a " +
                          lua_typename(L, lua_type(L, index)) + " cannot be stored");
        return false;
    }
}

int PushValue(lua_State* L, PropertySet* set, Symbol key, bool reportMissing,
              const String* keyText) {
    lua_checkstack(L, 2);
    PropertySet* owner = nullptr;
    PropertySet::KeyInfo* info =
        set ? set->GetKeyInfo(key, PropertySet::eKeyMode_WithParents, &owner) : nullptr;
    if (!info) {
        if (reportMissing)
            ReportScriptOutput("property " + KeyText(key, keyText) + " does not exist");
        lua_pushnil(L);
        return lua_gettop(L);
    }
    MetaClassDescription* d = info->mValue.GetDescription();
    Ptr<ScriptObject> proxy = ScriptPushValue(L, info->mValue.GetData(), d);
    if (proxy && d && (d->mFlags & MetaFlag_ContainerType) && owner) {
        // The proxy points into the set: keep the set loaded while scripts hold it.
        info->mFlags |= PropertySet::KeyInfo::eFlag_ScriptContainer;
        proxy->SetHandleLock(owner->GetOwnerHandle());
    }
    return lua_gettop(L);
}

// The proxy at argument 1 and its key at argument 2. False (no value) unless the proxy
// stands for a property set's record and the key is not the empty Symbol; then set is
// the record's set, loaded on demand (null when it cannot be loaded).
bool MetaTableTarget(lua_State* L, PropertySet*& set, Symbol& key, String& keyText) {
    set = nullptr;
    Ptr<ScriptObject> proxy = ScriptArgToObject(L, 1);
    if (!proxy || proxy->GetKind() != ScriptObject::kKindObject ||
        proxy->GetDescription() != ::GetMetaClassDescription<HandleObjectInfo>() ||
        !proxy->GetObject())
        return false;
    auto* record = static_cast<HandleObjectInfo*>(proxy->GetObject());
    // A script can move the metatable onto any proxy: the record's class decides.
    if (record->GetObjectDescription() != ::GetMetaClassDescription<PropertySet>()) return false;
    key = ScriptArgToSymbol(L, 2);
    if (key.IsEmpty()) return false;
    keyText = ScriptIsString(L, 2) ? ScriptArgToString(L, 2) : key.DisplayText();
    set = Handle<PropertySet>(record).GetObject();
    return true;
}

} // namespace

bool ScriptArgToTypedValue(PropertySet* set, Symbol key, lua_State* L, int index) {
    return StoreValue(set, key, L, index, nullptr);
}

bool ScriptArgToTypedValueFromHandle(const Handle<PropertySet>& handle, Symbol key, lua_State* L,
                                     int index) {
    return StoreValue(handle.GetObject(), key, L, index, nullptr);
}

int ScriptPushPropertyValue(lua_State* L, PropertySet* set, Symbol key, bool reportMissing) {
    return L ? PushValue(L, set, key, reportMissing, nullptr) : 0;
}

int ScriptPushPropertyValueFromHandle(lua_State* L, const Handle<PropertySet>& handle, Symbol key,
                                      bool reportMissing) {
    if (!L) return 0;
    PropertySet* set = handle.GetObject();
    if (!set) {
        lua_checkstack(L, 1);
        lua_pushnil(L);
        return lua_gettop(L);
    }
    return PushValue(L, set, key, reportMissing, nullptr);
}

int ScriptPropertySetIndex(lua_State* L) {
    lua_checkstack(L, 4);
    PropertySet* set = nullptr;
    Symbol key;
    String keyText;
    const bool answers = MetaTableTarget(L, set, key, keyText);
    lua_settop(L, 0);
    if (!answers) return 0;
    if (set)
        PushValue(L, set, key, true, &keyText);
    else
        lua_pushnil(L);
    return 1;
}

int ScriptPropertySetNewIndex(lua_State* L) {
    lua_checkstack(L, 4);
    PropertySet* set = nullptr;
    Symbol key;
    String keyText;
    if (MetaTableTarget(L, set, key, keyText)) {
        if (set)
            StoreValue(set, key, L, 3, &keyText);
        else
            ReportScriptError("property " + KeyText(key, &keyText) + ": the set cannot be loaded");
    }
    lua_settop(L, 0);
    return 0;
}
