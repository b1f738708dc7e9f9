// The container family of script functions and the container metatables.
#include "script/LuaContainer.h"

#include <iterator>
#include <new>
#include <string_view>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "core/Color.h"
#include "meta/ContainerInterface.h"
#include "core/EngineHeap.h"
#include "core/Vector.h"
#include "meta/ContainerMeta.h"
#include "meta/Meta.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/HandleObjectInfo.h"
#include "resource/PropertySet.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

constexpr int kNone = -1;
constexpr const char* kIteratorMetaTable = "ContainerIteratorMetaTable";

String TypeName(MetaClassDescription* d) { return d ? d->GetTypeName() : String("nothing"); }

// A container argument and what keeps a resource record's object loaded during the call.
struct ContainerArg {
    Ptr<ScriptObject> mpProxy;
    HandleBase mhRecord;
    ContainerInterface* mpContainer = nullptr;
};

// The container behind a proxy: a container proxy's object, or a resource record's object
// (loaded on demand) when it is a container. A record whose class is not the container
// interface itself is reported unless quiet.
// A refusal, named by the script function that met it.
void ReportContainer(lua_State* L, const String& what) { ReportScriptError(ScriptCalledName(L) + ": " + what); }

ContainerInterface* FromProxy(lua_State* L, ScriptObject* proxy, HandleBase& hold, bool quiet) {
    if (!proxy || proxy->GetKind() != ScriptObject::kKindObject || !proxy->GetObject()) return nullptr;
    MetaClassDescription* ci = ::GetMetaClassDescription<ContainerInterface>();
    if (proxy->GetDescription() == ci) return static_cast<ContainerInterface*>(proxy->GetObject());
    if (proxy->GetDescription() != ::GetMetaClassDescription<HandleObjectInfo>()) return nullptr;
    hold.SetObjectInfo(static_cast<HandleObjectInfo*>(proxy->GetObject()));
    MetaClassDescription* cls = hold.GetObjectClass();
    if (cls != ci && !quiet)
        ReportContainer(L, String::Format("container argument is a resource of type %s", TypeName(cls).c_str()));
    void* object = hold.GetObject();
    return object && cls ? ContainerMeta::AsContainer(object, cls) : nullptr;
}

void ReadContainer(lua_State* L, int index, ContainerArg& out) {
    out.mpProxy = ScriptArgToObject(L, index, false);
    out.mpContainer = FromProxy(L, out.mpProxy.get(), out.mhRecord, false);
}

// A Lua number truncated toward zero; outside for NaN and numbers beyond 32 bits.
int32_t ToInt32(lua_State* L, int index, int32_t outside) {
    int32_t value = outside;
    ScriptNumberToInt(lua_tonumber(L, index), value);
    return value;
}

// -1 out of range, rather than a wrapped position that would address a real element.
int32_t ToPosition(lua_State* L, int index) { return ToInt32(L, index, -1); }

String ToText(lua_State* L, int index) {
    size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    return s ? String(std::string_view(s, n)) : String();
}

// The position of the first key equal to text, -1 when none. String keys compare byte for
// byte, Symbol keys with the text's Symbol, other keys through their text form (never by
// reading their bytes as a String).
int32_t FindKey(ContainerInterface* c, const String& text) {
    MetaClassDescription* kd = c->GetKeyDescription();
    const bool isString = kd == ::GetMetaClassDescription<String>();
    const bool isSymbol = kd == ::GetMetaClassDescription<Symbol>();
    const Symbol symbol = isSymbol ? Symbol(text) : Symbol();
    ContainerInterface::Iterator it = c->CreateIterator();
    for (int32_t i = 0; !c->IteratorAtEnd(it); ++i, c->IteratorAdvance(it)) {
        const void* key = c->GetKeyAtIterator(it);
        if (!key) continue;
        if (isString ? *static_cast<const String*>(key) == text
                     : isSymbol ? *static_cast<const Symbol*>(key) == symbol : c->GetElementNameAtIterator(it) == text)
            return i;
    }
    return -1;
}

// The position the argument addresses: a string on a keyed container is a key (the empty
// string is a number when emptyIsNumber), anything else a number. -1 when not found.
int32_t ReadAddress(lua_State* L, int index, ContainerInterface* c, bool emptyIsNumber) {
    if (lua_type(L, index) == LUA_TSTRING && c->IsKeyed()) {
        const String text = ToText(L, index);
        if (!(emptyIsNumber && text.empty())) return FindKey(c, text);
    }
    return ToPosition(L, index);
}

// The element at pos, nil outside 0 .. size-1 or when the container has none there.
void PushElement(lua_State* L, ContainerInterface* c, int32_t pos) {
    void* e = c && pos >= 0 && pos < c->GetSize() ? c->GetElement(pos) : nullptr;
    ScriptPushValue(L, e, e ? c->GetElementDescription() : nullptr);
}

// The property set named by the argument is marked as changed at run time unless it is
// kept out of saved games.
void MarkPropertySet(lua_State* L, int index) {
    PropertySet* set = ScriptArgToHandle<PropertySet>(L, index).GetObject();
    if (set && !(set->mPropertyFlags & PropertySet::eNotInSavedGames))
        set->mPropertyFlags |= PropertySet::eChangedAtRuntime;
}

// An object of description d made on the engine heap and destroyed with this holder.
class TempObject {
public:
    TempObject() = default;
    TempObject(const TempObject&) = delete;
    TempObject& operator=(const TempObject&) = delete;
    ~TempObject() {
        if (mpObject) mpDesc->DeleteObject(mpObject);
    }
    // A default object; false when the type cannot make one.
    bool Make(MetaClassDescription* d) {
        mpDesc = d;
        mpObject = d ? d->NewObject() : nullptr;
        return mpObject != nullptr;
    }
    // A copy of src; false when the type cannot copy.
    bool Copy(MetaClassDescription* d, const void* src) {
        if (!d || !d->mLifecycle.mpCopyConstruct || !d->mLifecycle.mpDelete) return false;
        void* block = EngineHeap::Alloc(d->mClassSize ? d->mClassSize : 1, d->GetBlockAlignment(16));
        if (!block) return false;
        d->CopyConstructObject(block, src);
        mpDesc = d;
        mpObject = block;
        return true;
    }
    void* Get() const { return mpObject; }

private:
    MetaClassDescription* mpDesc = nullptr;
    void* mpObject = nullptr;
};

void Store(lua_State* L, ContainerInterface* c, bool hasPosition, int32_t pos, const void* key, const void* value,
           MetaClassDescription* d) {
    if (hasPosition) {
        if (pos < 0 || pos >= c->GetSize()) {
            ReportContainer(L, String::Format("container position %d is out of range (size %d)", pos, c->GetSize()));
            return;
        }
        // A keyed container addressed by position keeps the key it has there.
        if (!key && c->IsKeyed()) key = c->GetKey(pos);
        c->SetElement(pos, key, value, d);
    } else {
        c->AddElement(c->GetSize(), key, value, d);
    }
}

void InsertElement(ContainerInterface* c, lua_State* L, int positionIndex, int valueIndex, int keyIndex) {
    const bool hasPosition = positionIndex != kNone;
    const int32_t pos = hasPosition ? ToPosition(L, positionIndex) : -1;

    // The key travels as text; a keyed container gets it as an object of its key type.
    String keyText;
    const void* key = nullptr;
    TempObject keyObject;
    if (keyIndex != kNone) {
        keyText = ToText(L, keyIndex);
        key = &keyText;
        MetaClassDescription* kd = c->IsKeyed() ? c->GetKeyDescription() : nullptr;
        if (kd && kd != ::GetMetaClassDescription<String>()) {
            if (!keyObject.Make(kd) || Meta::PerformOperation(keyObject.Get(), kd, nullptr, MetaOperation_FromString,
                                                              &keyText) != eMetaOp_Succeed) {
                ReportContainer(L, String::Format("container key \"%s\" is no %s", keyText.c_str(), TypeName(kd).c_str()));
                return;
            }
            key = keyObject.Get();
        }
    }

    if (lua_isnoneornil(L, valueIndex)) {
        Store(L, c, hasPosition, pos, key, nullptr, nullptr);
        return;
    }

    MetaClassDescription* type = c->GetElementDescription();
    String text;
    Vector3 vector;
    Color color;
    float f = 0.0f;
    int32_t i = 0;
    bool b = false;
    const void* value = nullptr;
    MetaClassDescription* d = type;
    Ptr<ScriptObject> proxy;
    if (type && type == ::GetMetaClassDescription<String>()) {
        text = ToText(L, valueIndex);
        value = &text;
    } else if (type && type == ::GetMetaClassDescription<Vector3>()) {
        ScriptArgToVector3(L, valueIndex, vector);
        value = &vector;
    } else if (type && type == ::GetMetaClassDescription<Color>()) {
        ScriptArgToColor(L, valueIndex, color);
        value = &color;
    } else if (type && type == ::GetMetaClassDescription<float>()) {
        f = ScriptNumberToFloat(lua_tonumber(L, valueIndex));
        value = &f;
    } else if (type && type == ::GetMetaClassDescription<int32_t>()) {
        i = ToInt32(L, valueIndex, 0);
        value = &i;
    } else if (type && type == ::GetMetaClassDescription<bool>()) {
        b = lua_toboolean(L, valueIndex) != 0;
        value = &b;
    } else {
        if (lua_istable(L, valueIndex)) proxy = ScriptArgToObject(L, valueIndex, true);
        d = proxy && proxy->GetKind() == ScriptObject::kKindObject ? proxy->GetDescription() : nullptr;
        value = d ? proxy->GetObject() : nullptr;
    }
    if (!d) {
        ReportContainer(L, String::Format("the value does not convert to %s", TypeName(type).c_str()));
        return;
    }

    if (d != type) {
        if (d != ::GetMetaClassDescription<HandleObjectInfo>() || !value || !type) {
            ReportContainer(L, String::Format("a %s value does not fit a container of %s", TypeName(d).c_str(),
                                              TypeName(type).c_str()));
            return;
        }
        HandleBase record(static_cast<HandleObjectInfo*>(const_cast<void*>(value)));
        if (type->mFlags & MetaFlag_HandleType) {
            Store(L, c, hasPosition, pos, key, &record, type);
        } else if (type == ::GetMetaClassDescription<PropertySet>() &&
                   record.GetObjectClass() == ::GetMetaClassDescription<PropertySet>() && record.GetObject()) {
            Store(L, c, hasPosition, pos, key, record.GetObject(), type);
        } else {
            ReportContainer(L, String::Format("a resource of %s does not fit a container of %s",
                                              TypeName(record.GetObjectClass()).c_str(), TypeName(type).c_str()));
        }
        return;
    }

    // An object may live inside this very container, which can move its elements while
    // it makes room: store a copy.
    TempObject copy;
    if (proxy && copy.Copy(d, value)) value = copy.Get();
    Store(L, c, hasPosition, pos, key, value, d);
}

// --- Iteration.

struct IteratorState {
    ContainerInterface::Iterator mIterator;
    uint32_t mChangeCount = 0; // a walk over a container whose shape changed stops
};

IteratorState** IteratorCell(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(IteratorState*)) return nullptr;
    if (!lua_getmetatable(L, index)) return nullptr;
    if (!ScriptPushMetaTable(L, kIteratorMetaTable)) {
        lua_pop(L, 1);
        return nullptr;
    }
    const bool ours = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return ours ? static_cast<IteratorState**>(lua_touserdata(L, index)) : nullptr;
}

int IteratorGc(lua_State* L) {
    lua_checkstack(L, 2);
    if (IteratorState** cell = IteratorCell(L, 1); cell && *cell) {
        IteratorState* state = *cell;
        *cell = nullptr;
        state->~IteratorState();
        EngineHeap::Free(state);
    }
    lua_settop(L, 0);
    return 0;
}

int IteratorStep(lua_State* L) {
    lua_settop(L, 0);
    lua_checkstack(L, 4);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, lua_upvalueindex(2));
    IteratorState** cell = IteratorCell(L, 2);
    IteratorState* state = cell ? *cell : nullptr;
    HandleBase hold;
    ContainerInterface* c = state ? FromProxy(L, ScriptProxyObject(L, 1), hold, true) : nullptr;
    lua_settop(L, 0);
    if (!c) return 0;
    // A removal may have freed the node the walk stands on: check before touching it.
    if (c->GetChangeCount() != state->mChangeCount) {
        // The loop calls this step unnamed: name the method that made it.
        ReportScriptError("iterator: the container changed while a loop walked it");
        return 0;
    }
    if (c->IteratorAtEnd(state->mIterator)) return 0;
    int n = 0;
    if (c->IsKeyed()) {
        void* key = c->GetKeyAtIterator(state->mIterator);
        ScriptPushValue(L, key, key ? c->GetKeyDescription() : nullptr);
        ++n;
    }
    void* element = c->GetElementAtIterator(state->mIterator);
    ScriptPushValue(L, element, element ? c->GetElementDescription() : nullptr);
    ++n;
    c->IteratorAdvance(state->mIterator);
    return n;
}

// --- Proxy methods.

int MethodSize(lua_State* L) {
    lua_checkstack(L, 2);
    if (!ScriptProxyObject(L, 1)) {
        lua_settop(L, 0);
        return 0;
    }
    ContainerArg c;
    ReadContainer(L, 1, c);
    lua_settop(L, 0);
    if (c.mpContainer) lua_pushnumber(L, lua_Number(c.mpContainer->GetSize()));
    else lua_pushnil(L);
    return 1;
}

int MethodInsert(lua_State* L) {
    lua_checkstack(L, 2);
    ContainerArg c;
    ReadContainer(L, 1, c);
    ContainerInterface* ci = c.mpContainer;
    if (!ci) {
        lua_settop(L, 0);
        lua_pushnil(L);
        return 1;
    }
    const int32_t before = ci->GetSize();
    const bool keyed = ci->IsKeyed();
    const String keyText = keyed ? ToText(L, 2) : String();
    if (keyed) InsertElement(ci, L, kNone, 3, 2);
    else InsertElement(ci, L, kNone, 2, kNone);
    lua_settop(L, 0);
    if (ci->GetSize() == before) lua_pushnil(L);
    else PushElement(L, ci, keyed ? FindKey(ci, keyText) : before); // a map sorts the new key in
    return 1;
}

int MethodIterator(lua_State* L) {
    lua_checkstack(L, 4);
    ContainerArg c;
    ReadContainer(L, 1, c);
    lua_settop(L, 1);
    auto** cell = static_cast<IteratorState**>(lua_newuserdata(L, sizeof(IteratorState*)));
    *cell = nullptr;
    if (ScriptPushMetaTable(L, kIteratorMetaTable)) lua_setmetatable(L, -2);
    if (void* block = EngineHeap::Alloc(sizeof(IteratorState), alignof(IteratorState))) {
        *cell = new (block) IteratorState();
        if (c.mpContainer) {
            c.mpContainer->ResetIterator((*cell)->mIterator);
            (*cell)->mChangeCount = c.mpContainer->GetChangeCount();
        }
    }
    // Without a container the function ends the loop at once (a generic for over nothing
    // would be a Lua error).
    lua_pushcclosure(L, &IteratorStep, 2);
    return 1;
}

// --- Metatable "ContainerMetaTable".

int ContainerIndex(lua_State* L) {
    lua_checkstack(L, 2);
    ContainerArg c;
    ReadContainer(L, 1, c);
    if (!c.mpContainer) {
        lua_settop(L, 0);
        return 0;
    }
    if (lua_type(L, 2) == LUA_TSTRING) {
        const String name = ToText(L, 2);
        lua_CFunction method = name == "size" ? &MethodSize
                               : name == "insert" ? &MethodInsert
                               : name == "iterator" ? &MethodIterator
                                                    : nullptr;
        if (method) {
            lua_settop(L, 0);
            lua_pushcfunction(L, method);
            return 1;
        }
    }
    const int32_t pos = ReadAddress(L, 2, c.mpContainer, true);
    lua_settop(L, 0);
    PushElement(L, c.mpContainer, pos);
    return 1;
}

int ContainerNewIndex(lua_State* L) {
    ReportScriptError("container elements cannot be assigned; use ContainerSetElement");
    lua_settop(L, 0);
    return 0;
}

// --- The family.

int luaContainerGetNumElements(lua_State* L) {
    lua_checkstack(L, 2);
    ContainerArg c;
    ReadContainer(L, 1, c);
    lua_settop(L, 0);
    lua_pushnumber(L, c.mpContainer ? lua_Number(c.mpContainer->GetSize()) : 0);
    return 1;
}

int luaContainerGetElement(lua_State* L) {
    lua_checkstack(L, 2);
    ContainerArg c;
    ReadContainer(L, 1, c);
    const int32_t pos = c.mpContainer ? ReadAddress(L, 2, c.mpContainer, false) : -1;
    lua_settop(L, 0);
    PushElement(L, c.mpContainer, pos);
    return 1;
}

int luaContainerGetElementName(lua_State* L) {
    lua_checkstack(L, 2);
    ContainerArg c;
    ReadContainer(L, 1, c);
    const int32_t pos = ToPosition(L, 2);
    lua_settop(L, 0);
    ScriptPushString(L, c.mpContainer ? c.mpContainer->GetElementName(pos) : String());
    return 1;
}

int luaContainerClear(lua_State* L) {
    lua_checkstack(L, 2);
    ContainerArg c;
    ReadContainer(L, 1, c);
    lua_settop(L, 0);
    if (ContainerInterface* ci = c.mpContainer) {
        // Stops when a removal does not shrink the container, instead of spinning.
        for (int32_t n = ci->GetSize(); n > 0;) {
            ci->RemoveElement(0);
            const int32_t after = ci->GetSize();
            if (after >= n) break;
            n = after;
        }
    }
    return 0;
}

int luaContainerInsertElement(lua_State* L) {
    lua_checkstack(L, 2);
    const int args = lua_gettop(L);
    ContainerArg c;
    ReadContainer(L, 1, c);
    if (c.mpContainer) InsertElement(c.mpContainer, L, kNone, 2, args == 3 ? 3 : kNone);
    lua_settop(L, 0);
    return 0;
}

int luaContainerRemoveElement(lua_State* L) {
    lua_checkstack(L, 2);
    if (lua_gettop(L) == 3) MarkPropertySet(L, 3);
    ContainerArg c;
    ReadContainer(L, 1, c);
    if (ContainerInterface* ci = c.mpContainer) {
        const int32_t pos = ReadAddress(L, 2, ci, false);
        if (pos >= 0) ci->RemoveElement(pos);
    }
    lua_settop(L, 0);
    return 0;
}

int luaContainerSetElement(lua_State* L) {
    lua_checkstack(L, 2);
    if (lua_gettop(L) == 4) MarkPropertySet(L, 4);
    ContainerArg c;
    ReadContainer(L, 1, c);
    if (ContainerInterface* ci = c.mpContainer) {
        if (lua_type(L, 2) == LUA_TSTRING && ci->IsKeyed()) InsertElement(ci, L, kNone, 3, 2);
        else InsertElement(ci, L, 2, 3, kNone);
    }
    lua_settop(L, 0);
    return 0;
}

constexpr ScriptFunctionEntry kContainerFunctions[] = {
    {"ContainerGetNumElements", &luaContainerGetNumElements},
    {"ContainerGetElement", &luaContainerGetElement},
    {"ContainerGetElementName", &luaContainerGetElementName},
    {"ContainerClear", &luaContainerClear},
    {"ContainerInsertElement", &luaContainerInsertElement},
    {"ContainerRemoveElement", &luaContainerRemoveElement},
    {"ContainerSetElement", &luaContainerSetElement},
};

void SetMethod(lua_State* L, const char* name, lua_CFunction f) {
    lua_pushcfunction(L, f);
    lua_setfield(L, -2, name);
}

} // namespace

void InsertElementFromScript(lua_State* L, int containerIndex, int positionIndex, int valueIndex, int keyIndex) {
    if (!L) return;
    ContainerArg c;
    ReadContainer(L, containerIndex, c);
    if (c.mpContainer) InsertElement(c.mpContainer, L, positionIndex, valueIndex, keyIndex);
}

void FillContainerMetaTable(lua_State* L) {
    SetMethod(L, "__index", &ContainerIndex);
    SetMethod(L, "__newindex", &ContainerNewIndex);
}

void FillContainerIteratorMetaTable(lua_State* L) {
    SetMethod(L, "__gc", &IteratorGc);
    ProtectScriptMetaTable(L);
}

void AddContainerScriptFunctions() {
    AddScriptFunctions(kFamilyContainers, kContainerFunctions, std::size(kContainerFunctions));
}
