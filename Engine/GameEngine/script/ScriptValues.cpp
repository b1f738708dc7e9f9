#include "script/ScriptValues.h"

#include <cerrno>
#include <cmath>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <lua.h>
}

#include "meta/ContainerInterface.h"
#include "meta/Meta.h"
#include "meta/MetaClass.h"
#include "meta/ValueTypes.h"
#include "resource/PropertySet.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"

namespace {

constexpr const char* kDlgIdPrefix = "dlg_id: ";

using Key = ScriptManager::Key;

int Absolute(lua_State* L, int index) { return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1; }

// A table with a metatable is read under protection, so a raising __index reads nil
// (after a report) instead of unwinding through the script function.
double GetFieldNumber(lua_State* L, int table, Key key) {
    ScriptManager::PushKey(L, key);
    if (lua_getmetatable(L, table)) {
        lua_pop(L, 1);
        String error;
        if (!ScriptManager::IndexProtected(L, table, error)) ReportScriptError(error);
    } else {
        lua_rawget(L, table);
    }
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
}

float GetField(lua_State* L, int table, Key key) { return ScriptNumberToFloat(GetFieldNumber(L, table, key)); }

void SetField(lua_State* L, int table, Key key, float value) {
    ScriptManager::PushKey(L, key);
    lua_pushnumber(L, lua_Number(value));
    lua_settable(L, table);
}

template <size_t N> int PushTable(lua_State* L, const Key (&keys)[N], const float (&values)[N]) {
    lua_checkstack(L, 4);
    lua_createtable(L, 0, int(N));
    const int t = lua_gettop(L);
    for (size_t i = 0; i < N; ++i) SetField(L, t, keys[i], values[i]);
    return t;
}

// Reads the table at index into values; false (after a report) for a non-table.
template <size_t N> bool ReadTable(lua_State* L, int index, const Key (&keys)[N], float (&values)[N],
                                   const char* what) {
    index = Absolute(L, index);
    if (!lua_istable(L, index)) {
        ReportScriptArgument(L, index, String::Format("expected a %s table, got ", what) + ScriptDescribeArgument(L, index));
        return false;
    }
    lua_checkstack(L, 4);
    for (size_t i = 0; i < N; ++i) values[i] = GetField(L, index, keys[i]);
    return true;
}

// The text form through the type's FromString; true when it stored a value.
template <class T> bool ReadText(lua_State* L, int index, T& out) {
    if (lua_type(L, index) != LUA_TSTRING) return false;
    String text = ScriptToString(L, index);
    T value = out;
    if (Meta::PerformOperation(&value, ::GetMetaClassDescription<T>(), nullptr, MetaOperation_FromString, &text) !=
        eMetaOp_Succeed)
        return false;
    out = value;
    return true;
}

} // namespace

float ScriptNumberToFloat(double number) {
    // NaN fails both tests; a double beyond float range would be undefined behaviour to convert.
    return number >= -double(FLT_MAX) && number <= double(FLT_MAX) ? float(number) : 0.0f;
}
float ScriptArgToFloat(lua_State* L, int index) { return ScriptNumberToFloat(lua_tonumber(L, index)); }
bool ScriptNumberToInt(double number, int32_t& out) {
    // NaN fails both tests.
    if (!(number > -2147483649.0 && number < 2147483648.0)) return false;
    out = int32_t(number);
    return true;
}
int32_t ScriptNumberToIntClamped(double number) {
    int32_t value = 0;
    if (!ScriptNumberToInt(number, value) && !std::isnan(number)) value = number > 0 ? INT32_MAX : INT32_MIN;
    return value;
}
int32_t ScriptArgToInt(lua_State* L, int index) {
    int32_t value = 0;
    ScriptNumberToInt(ScriptArgToFloat(L, index), value);
    return value;
}
int32_t ScriptArgToIntOrReport(lua_State* L, int index, const char* function, int32_t fallback) {
    int32_t value = fallback;
    ScriptArgToIntChecked(L, index, function, value);
    return value;
}
bool ScriptArgToIntChecked(lua_State* L, int index, const char* function, int32_t& out) {
    if (!lua_isnumber(L, index)) return false;
    const double number = lua_tonumber(L, index);
    // Checked on the double too: beyond float range the float reads 0, which would hide the fault.
    if (std::fabs(number) <= double(FLT_MAX) && ScriptNumberToInt(ScriptNumberToFloat(number), out)) return true;
    ReportScriptError(String::Format("%s: argument %d: %.17g is not a whole number in range", function,
                                     Absolute(L, index), number));
    return false;
}
bool ScriptArgToBool(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }
String ScriptArgToString(lua_State* L, int index) { return ScriptIsString(L, index) ? ScriptToString(L, index) : String(); }

int ScriptReturnNil(lua_State* L) {
    lua_pushnil(L);
    return 1;
}

int ScriptPushNumber(lua_State* L, float value) {
    lua_pushnumber(L, lua_Number(value));
    return lua_gettop(L);
}

int ScriptPushString(lua_State* L, const String& text) {
    lua_pushlstring(L, text.data(), text.size());
    return lua_gettop(L);
}

bool ScriptIsString(lua_State* L, int index) { return lua_isstring(L, index) != 0; }

String ScriptToString(lua_State* L, int index) {
    size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    return s ? String(std::string_view(s, n)) : String();
}

void ScriptMoveValues(lua_State* from, lua_State* to, int n) {
    if (!from || !to || from == to || n <= 0) return;
    lua_checkstack(to, n + 1);
    lua_xmove(from, to, n);
}

void ScriptPushProxyKey(lua_State* L) { ScriptManager::PushKey(L, ScriptManager::kKeyScriptObject); }

Ptr<ScriptObject> ScriptArgToObject(lua_State* L, int index, bool quiet) {
    if (!L || lua_isnoneornil(L, index)) return nullptr;
    index = Absolute(L, index);
    if (!lua_istable(L, index)) {
        ReportScriptArgument(L, index, "expected an object, got " + ScriptDescribeArgument(L, index));
        return nullptr;
    }
    ScriptPushProxyKey(L);
    lua_rawget(L, index);
    const int type = lua_type(L, -1);
    lua_pop(L, 1);
    if (type == LUA_TNIL) {
        if (!quiet) ReportScriptArgument(L, index, "expected an object, got a plain table");
        return nullptr;
    }
    ScriptObject* proxy = ScriptProxyObject(L, index);
    if (!proxy) ReportScriptArgument(L, index, "the table does not hold an engine object");
    return proxy;
}

bool ScriptIsObjectProxy(lua_State* L, int index) {
    if (!L || !ScriptManager::GetState() || !lua_istable(L, index)) return false;
    index = Absolute(L, index);
    ScriptPushProxyKey(L);
    lua_rawget(L, index);
    const bool isUserdata = lua_type(L, -1) == LUA_TUSERDATA;
    lua_pop(L, 1);
    return isUserdata;
}

Symbol ScriptArgToSymbol(lua_State* L, int index) {
    if (lua_isstring(L, index)) return Symbol(ScriptToString(L, index));
    if (lua_istable(L, index)) {
        ScriptObject* proxy = ScriptProxyObject(L, index);
        if (proxy && proxy->GetKind() == ScriptObject::kKindSymbol) return proxy->GetSymbol();
    }
    ReportScriptArgument(L, index, "expected a symbol, got " + ScriptDescribeArgument(L, index));
    return Symbol();
}

namespace {
// Blanks skipped, then digits up to the first other character (no sign: "-5" reads 0); no
// digits give 0, a value beyond 64 bits the largest.
uint64_t ParseDlgIdDigits(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v') ++text;
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const uint64_t digit = uint64_t(*text - '0');
        if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}
} // namespace

void ScriptArgToDlgIdOrName(lua_State* L, int index, uint64_t& id, Symbol& name) {
    name = Symbol();
    if (lua_isstring(L, index)) {
        String text = ScriptToString(L, index);
        if (text.StartsWith(kDlgIdPrefix)) {
            text.ReplaceAll(kDlgIdPrefix, "");
            id = ParseDlgIdDigits(text.c_str());
        } else {
            name = Symbol(text);
        }
        return;
    }
    if (lua_istable(L, index)) {
        ScriptObject* proxy = ScriptProxyObject(L, index);
        if (proxy && proxy->GetKind() == ScriptObject::kKindSymbol) name = proxy->GetSymbol();
    }
}

namespace {
constexpr Key kXY[] = {ScriptManager::kKeyX, ScriptManager::kKeyY};
constexpr Key kXYZ[] = {ScriptManager::kKeyX, ScriptManager::kKeyY, ScriptManager::kKeyZ};
constexpr Key kXYZW[] = {ScriptManager::kKeyX, ScriptManager::kKeyY, ScriptManager::kKeyZ, ScriptManager::kKeyW};
constexpr Key kRGBA[] = {ScriptManager::kKeyR, ScriptManager::kKeyG, ScriptManager::kKeyB, ScriptManager::kKeyA};
constexpr Key kPolar[] = {ScriptManager::kKeyR, ScriptManager::kKeyYaw, ScriptManager::kKeyPitch};
constexpr Key kRange[] = {ScriptManager::kKeyMin, ScriptManager::kKeyMax};
} // namespace

void ScriptArgToVector2(lua_State* L, int index, Vector2& out) {
    float v[2];
    if (ReadTable(L, index, kXY, v, "Vector2")) out = Vector2(v[0], v[1]);
}

void ScriptArgToVector3(lua_State* L, int index, Vector3& out) {
    if (ReadText(L, index, out)) return;
    float v[3];
    if (ReadTable(L, index, kXYZ, v, "Vector3")) out = Vector3(v[0], v[1], v[2]);
}

bool ScriptArgToRawVector3(lua_State* L, int index, double (&out)[3]) {
    index = Absolute(L, index);
    if (!lua_istable(L, index)) return false;
    lua_checkstack(L, 4);
    for (size_t i = 0; i < 3; ++i) out[i] = GetFieldNumber(L, index, kXYZ[i]);
    return true;
}

namespace {
// The text form reads any text (a word as zeros): a position's text holds only numbers.
bool HoldsOnlyNumbers(const String& text) {
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') digit = true;
        else if (!std::strchr("+-.eE ,()\t", c)) return false;
    }
    return digit;
}
} // namespace

bool ScriptArgToPosition(lua_State* L, int index, Vector3& out) {
    index = Absolute(L, index);
    Vector3 text;
    if (lua_type(L, index) == LUA_TSTRING && HoldsOnlyNumbers(ScriptToString(L, index)) && ReadText(L, index, text) &&
        std::isfinite(text.x) && std::isfinite(text.y) && std::isfinite(text.z)) {
        out = text;
        return true;
    }
    double raw[3];
    if (!ScriptArgToRawVector3(L, index, raw)) {
        ReportScriptArgument(L, index, "expected a position, got " + ScriptDescribeArgument(L, index));
        return false;
    }
    for (double v : raw) {
        if (!(std::fabs(v) <= double(FLT_MAX))) {
            ReportScriptArgument(L, index, "a position needs finite numbers");
            return false;
        }
    }
    out = Vector3(float(raw[0]), float(raw[1]), float(raw[2]));
    return true;
}

void ScriptArgToQuaternion(lua_State* L, int index, Quaternion& out) {
    if (ReadText(L, index, out)) return;
    float v[4];
    if (ReadTable(L, index, kXYZW, v, "Quaternion")) {
        out.x = v[0];
        out.y = v[1];
        out.z = v[2];
        out.w = v[3];
    }
}

void ScriptArgToColor(lua_State* L, int index, Color& out) {
    float v[4];
    if (ReadTable(L, index, kRGBA, v, "Color")) {
        out.r = v[0];
        out.g = v[1];
        out.b = v[2];
        out.a = v[3];
    }
}

void ScriptArgToPolar(lua_State* L, int index, Polar& out) {
    float v[3];
    if (ReadTable(L, index, kPolar, v, "Polar")) out = Polar(v[0], v[1], v[2]);
}

void ScriptArgToRange(lua_State* L, int index, TRange<float>& out) {
    float v[2];
    if (ReadTable(L, index, kRange, v, "range")) out = TRange<float>(v[0], v[1]);
}

int ScriptPushVector2(lua_State* L, const Vector2& v) { return PushTable(L, kXY, {v.x, v.y}); }
int ScriptPushVector3(lua_State* L, const Vector3& v) { return PushTable(L, kXYZ, {v.x, v.y, v.z}); }
int ScriptPushQuaternion(lua_State* L, const Quaternion& q) { return PushTable(L, kXYZW, {q.x, q.y, q.z, q.w}); }
int ScriptPushColor(lua_State* L, const Color& c) { return PushTable(L, kRGBA, {c.r, c.g, c.b, c.a}); }
int ScriptPushPolar(lua_State* L, const Polar& p) { return PushTable(L, kPolar, {p.mR, p.mTheta, p.mPhi}); }
int ScriptPushRange(lua_State* L, const TRange<float>& r) { return PushTable(L, kRange, {r.min, r.max}); }

namespace {
const Symbol& LanguageResProxyName() {
    static const Symbol sName("LanguageResProxy");
    return sName;
}
} // namespace

Ptr<ScriptObject> ScriptPushValue(lua_State* L, void* value, MetaClassDescription* d) {
    if (!L) return nullptr;
    lua_checkstack(L, 2);
    if (!value || !d) {
        lua_pushnil(L);
        return nullptr;
    }
    if (d == ::GetMetaClassDescription<int32_t>()) {
        lua_pushnumber(L, lua_Number(float(*static_cast<int32_t*>(value))));
    } else if (d == ::GetMetaClassDescription<float>()) {
        lua_pushnumber(L, lua_Number(*static_cast<float*>(value)));
    } else if (d == ::GetMetaClassDescription<bool>()) {
        lua_pushboolean(L, *static_cast<bool*>(value));
    } else if (d == ::GetMetaClassDescription<String>()) {
        ScriptPushString(L, *static_cast<String*>(value));
    } else if (d->GetNameSymbol() == LanguageResProxyName()) {
        // A line reference reaches scripts as its text. The type lives in text/, above
        // this layer: it is known by name.
        String text;
        Meta::PerformOperation(value, d, nullptr, MetaOperation_ToString, &text);
        ScriptPushString(L, text);
    } else if (d == ::GetMetaClassDescription<Vector3>()) {
        ScriptPushVector3(L, *static_cast<Vector3*>(value));
    } else if (d == ::GetMetaClassDescription<Vector2>()) {
        ScriptPushVector2(L, *static_cast<Vector2*>(value));
    } else if (d == ::GetMetaClassDescription<Color>()) {
        ScriptPushColor(L, *static_cast<Color*>(value));
    } else if (d == ::GetMetaClassDescription<Quaternion>()) {
        // A copy like the other value tables: a proxy would point into the value's
        // storage, which a property set frees when the key changes.
        ScriptPushQuaternion(L, *static_cast<Quaternion*>(value));
    } else if (d == ::GetMetaClassDescription<Polar>()) {
        ScriptPushPolar(L, *static_cast<Polar*>(value));
    } else if (d == ::GetMetaClassDescription<TRange<float>>()) {
        ScriptPushRange(L, *static_cast<TRange<float>*>(value));
    } else if (d == ::GetMetaClassDescription<PropertySet>()) {
        Ptr<ScriptObject> proxy = ScriptObjectFromHandle(static_cast<PropertySet*>(value)->GetOwnerHandle());
        if (!proxy) lua_pushnil(L);
        else proxy->Push(L, false);
        return proxy;
    } else if (d == ::GetMetaClassDescription<Symbol>()) {
        Ptr<ScriptObject> proxy = ScriptObject::Create(nullptr, nullptr);
        proxy->SetSymbol(*static_cast<Symbol*>(value));
        proxy->Push(L, true);
        proxy->ReleaseToGarbageCollector(L, true);
        return proxy;
    } else if (d->mFlags & MetaFlag_ContainerType) {
        MetaClassDescription* ci = ::GetMetaClassDescription<ContainerInterface>();
        void* container = d->CastToBase(value, ci);
        if (!container) container = value;
        Ptr<ScriptObject> proxy = ScriptObject::FindOrCreate(container, ci);
        proxy->Push(L, true);
        proxy->ReleaseToGarbageCollector(L, true);
        return proxy;
    } else if (d->mFlags & MetaFlag_StringLike) {
        String text;
        Meta::PerformOperation(value, d, nullptr, MetaOperation_ToString, &text);
        ScriptPushString(L, text);
    } else if (d->mFlags & MetaFlag_HandleType) {
        // Only a resource that is there (or loads now) reaches scripts.
        auto* handle = static_cast<HandleBase*>(d->CastToBase(value, ::GetMetaClassDescription<HandleBase>()));
        Ptr<ScriptObject> proxy = handle && handle->GetObject() ? ScriptObjectFromHandle(*handle) : nullptr;
        if (!proxy) lua_pushnil(L);
        else proxy->Push(L, false);
        return proxy;
    } else {
        Ptr<ScriptObject> proxy = ScriptObject::FindOrCreate(value, d);
        proxy->Push(L, false);
        return proxy;
    }
    return nullptr;
}

int ScriptPushSymbol(lua_State* L, Symbol symbol) {
    ScriptPushValue(L, &symbol, ::GetMetaClassDescription<Symbol>());
    return L ? lua_gettop(L) : 0;
}

void ScriptPushSymbolList(lua_State* L, const Set<Symbol>& symbols) {
    lua_createtable(L, int(symbols.size()), 0);
    int i = 0;
    for (const Symbol& symbol : symbols) {
        lua_checkstack(L, 2);
        ScriptPushSymbol(L, symbol);
        lua_rawseti(L, -2, ++i);
    }
}

int ScriptPushDlgId(lua_State* L, uint64_t id) {
    return ScriptPushString(L, String::Format("%s%llu", kDlgIdPrefix, static_cast<unsigned long long>(id)));
}

void ScriptPopTypedValue(lua_State* L, MetaClassDescription* description, void* out) {
    if (!L || !out || description != ::GetMetaClassDescription<float>()) return;
    *static_cast<float*>(out) = ScriptNumberToFloat(lua_tonumber(L, -1));
    lua_pop(L, 1);
}
