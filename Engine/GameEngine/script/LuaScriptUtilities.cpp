// Script functions over the script machinery itself and a few engine services scripts
// need as plain values: running further scripts, type names and object tests, symbols
// and 64-bit numbers as text, script enumerations, agent set-up callbacks, note
// categories, the text of a resource and the existence of a patch set.
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "core/Color.h"
#include "core/NoteCategory.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/ResourcePatchSet.h"
#include "script/ScriptEnum.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"
#include "stream/DataStream.h"

namespace {

int luaLoadScript(lua_State* L) {
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    ScriptManager::SetPendingScriptName(name, false);
    return 0;
}

int luaDoLoad(lua_State* L) {
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    ScriptManager::RunScript(name);
    return 0;
}

int luaDoString(lua_State* L) {
    const String source = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    const DCArray<String> results = ScriptExecuteString(source);
    // More results than the stack can take are dropped, never pushed past its end.
    int pushed = 0;
    for (int i = 0; i < results.GetSize() && lua_checkstack(L, 1); ++i, ++pushed) ScriptPushString(L, results[i]);
    return pushed;
}

int luaScriptManagerGetCurrentScriptName(lua_State* L) {
    lua_settop(L, 0);
    ScriptPushString(L, ScriptManager::GetCurrentScriptName());
    return 1;
}

int luaScriptManagerSetCurrentScriptName(lua_State* L) {
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    ScriptManager::SetCurrentScriptName(name);
    return 0;
}

String TypeNameOf(lua_State* L) {
    switch (lua_type(L, 1)) {
    case LUA_TNONE: ReportScriptError("TypeName: expected a value"); return String();
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return "boolean";
    case LUA_TLIGHTUSERDATA: return "lightuserdata";
    case LUA_TNUMBER: return "number";
    case LUA_TSTRING: return "string";
    case LUA_TFUNCTION: return "function";
    case LUA_TUSERDATA: return "userdata";
    case LUA_TTHREAD: return "thread";
    case LUA_TTABLE:
        if (!ScriptIsObjectProxy(L, 1)) return "table";
        if (Ptr<ScriptObject> object = ScriptArgToObject(L, 1)) return object->GetTypeName();
        return String();
    default: return String();
    }
}

int luaTypeName(lua_State* L) {
    const String name = TypeNameOf(L);
    lua_settop(L, 0);
    ScriptPushString(L, name);
    return 1;
}

int luaIsScriptObject(lua_State* L) {
    const bool is = ScriptIsObjectProxy(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, is);
    return 1;
}

int luaValidateK3Object(lua_State* L) {
    const bool live = ScriptArgToObject(L, 1) != nullptr;
    lua_settop(L, 0);
    lua_pushboolean(L, live);
    return 1;
}

// The text of a symbol is not kept, so there is nothing to give back.
int luaSymbolToString(lua_State* L) {
    ScriptArgToSymbol(L, 1);
    lua_settop(L, 0);
    lua_pushstring(L, "");
    return 1;
}

// A symbol given instead of a text passes through; anything else is reported and gives
// the empty symbol.
int luaStringToSymbol(lua_State* L) {
    const Symbol symbol = ScriptArgToSymbol(L, 1);
    lua_settop(L, 0);
    ScriptPushSymbol(L, symbol);
    return 1;
}

int luaHex64ToDec(lua_State* L) {
    const String text = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    // The usual unsigned rule: blanks, a sign, "0x", digits; overflow saturates.
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 16);
    ScriptPushString(L, String::Format("%llu", value));
    return 1;
}

int luaScriptEnumSetValues(lua_State* L) {
    const String name = ScriptArgToString(L, 1);
    std::vector<String> values;
    for (int i = 2, n = lua_gettop(L); i <= n; ++i) values.push_back(ScriptArgToString(L, i));
    lua_settop(L, 0);
    ScriptEnumSetValues(name, values.data(), values.size());
    return 0;
}

int luaEngineAddOnAgentSetupCallback(lua_State* L) {
    if (lua_gettop(L) == 0) lua_pushnil(L);
    AppendAgentSetupCallbackRef(luaL_ref(L, LUA_GLOBALSINDEX));
    lua_settop(L, 0);
    return 0;
}

String TextFileContents(const String& name) {
    const Symbol symbol(name);
    Ptr<ResourceConcreteLocation> location = FindResourceLocation(symbol);
    if (!location) return String();
    Ptr<DataStream> stream = location->OpenResource(symbol, 1, 0);
    if (!stream) return String();
    const int32_t n = static_cast<int32_t>(stream->GetSize());
    if (n <= 0) return String();
    std::string bytes(size_t(n), '\0');
    stream->ReadSome(0, bytes.data(), uint32_t(n));
    String text(std::string_view(bytes.c_str())); // up to the first zero byte
    text.TrimTrailingNewlines();
    return text;
}

int luaGetTextFileContents(lua_State* L) {
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    const String text = TextFileContents(name);
    ScriptPushString(L, text);
    return 1;
}

int luaGetSubProjectExists(lua_State* L) {
    const String path = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    const bool exists = ResourcePatchSet::Find(Symbol(path.GetParentDirectoryName())) != nullptr;
    lua_pushboolean(L, exists);
    return 1;
}

int luaNoteAddCategory(lua_State* L) {
    const String name = ScriptArgToString(L, 1);
    Color color(0.0f, 0.0f, 0.0f, 1.0f);
    if (!lua_isnoneornil(L, 2)) ScriptArgToColor(L, 2, color);
    lua_settop(L, 0);
    AddNoteCategory(name, color);
    return 0;
}

constexpr ScriptFunctionEntry kUtilityFunctions[] = {
    {"LoadScript", &luaLoadScript},
    {"DoLoad", &luaDoLoad},
    {"DoString", &luaDoString},
    {"ScriptManagerGetCurrentScriptName", &luaScriptManagerGetCurrentScriptName},
    {"ScriptManagerSetCurrentScriptName", &luaScriptManagerSetCurrentScriptName},
    {"TypeName", &luaTypeName},
    {"IsScriptObject", &luaIsScriptObject},
    {"ValidateK3Object", &luaValidateK3Object},
    {"SymbolToString", &luaSymbolToString},
    {"StringToSymbol", &luaStringToSymbol},
    {"Hex64ToDec", &luaHex64ToDec},
    {"ScriptEnumSetValues", &luaScriptEnumSetValues},
    {"GetTextFileContents", &luaGetTextFileContents},
    {"GetSubProjectExists", &luaGetSubProjectExists},
    {"NoteAddCategory", &luaNoteAddCategory},
};

constexpr ScriptFunctionEntry kUtilityCallbackFunctions[] = {
    {"EngineAddOnAgentSetupCallback", &luaEngineAddOnAgentSetupCallback},
};

} // namespace

void AddScriptUtilityScriptFunctions() {
    AddScriptFunctions(kFamilyEngine, kUtilityFunctions, std::size(kUtilityFunctions));
    AddScriptFunctions(kFamilyEngineCallbacks, kUtilityCallbackFunctions, std::size(kUtilityCallbackFunctions));
}
