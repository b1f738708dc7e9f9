#include "script/ScriptReport.h"

#include <unordered_map>

extern "C" {
#include <lua.h>
}

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptInterrupt.h"
#include "script/ScriptManager.h"
#include "script/ScriptValues.h"

namespace {

constexpr int kTracebackFrames = 8;
constexpr const char* kInterruptMessage = "interrupted";

// One closed line, whatever bytes the text holds.
void Report(const char* channel, const String& text) {
    if (ConsoleBase* console = GetEngineConsole()) console->WriteLine(0, channel, text);
}

void ReportError(const char* channel, const String& text) {
    if (ConsoleBase* console = GetEngineConsole()) console->WriteErrorLine(channel, text);
}

// The registered name of a script function, found by its C function. Several names may
// share one function: the name Lua called it by wins when it is one of them.
const char* RegisteredName(lua_CFunction function, const char* called) {
    static std::unordered_multimap<lua_CFunction, const char*> sNames;
    if (sNames.empty()) {
        for (int family = 0; family < kScriptFunctionFamilyCount; ++family) {
            const ScriptFunctionList* list = GetScriptFunctionList(family);
            for (const ScriptFunctionNode* n = list ? list->mpFirst : nullptr; n; n = n->mpNext)
                if (n->mpFunction && !n->mbStub) sNames.emplace(n->mpFunction, n->mpName);
        }
    }
    const auto [first, last] = sNames.equal_range(function);
    for (auto it = first; called && it != last; ++it)
        if (std::string_view(it->second) == called) return it->second;
    return first == last ? nullptr : first->second;
}

// The registry key under which GlobalNameOf hands the function to FindGlobalName.
char gSearchedFunction;

// Inside a protected call (lua_next may raise): the global whose value is the function.
int FindGlobalName(lua_State* L) {
    auto* name = static_cast<String*>(lua_touserdata(L, 1));
    lua_pushlightuserdata(L, &gSearchedFunction);
    lua_rawget(L, LUA_REGISTRYINDEX);
    const int function = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, function)) {
            *name = lua_tostring(L, -2);
            break;
        }
        lua_pop(L, 1);
    }
    return 0;
}

// The global name of the frame's function, as the frame itself cannot tell (a thread's or
// a callback's function is called from the engine): empty when no global holds it.
String GlobalNameOf(lua_State* L, lua_Debug& ar) {
    String name;
    lua_State* main = ScriptManager::GetState();
    if (!main || !lua_checkstack(L, 2) || !lua_checkstack(main, 4) || !lua_getinfo(L, "f", &ar)) return name;
    if (L != main) lua_xmove(L, main, 1);
    lua_pushlightuserdata(main, &gSearchedFunction);
    lua_insert(main, -2);
    lua_rawset(main, LUA_REGISTRYINDEX);
    if (ScriptCallNative(main, &FindGlobalName, &name) != 0) lua_pop(main, 1);
    lua_pushlightuserdata(main, &gSearchedFunction);
    lua_pushnil(main);
    lua_rawset(main, LUA_REGISTRYINDEX);
    return name;
}

String Frame(lua_State* L, lua_Debug& ar) {
    if (!lua_getinfo(L, "Snl", &ar)) return "?";
    if (ar.what && ar.what[0] == 'C') return ar.name ? String::Format("[C] in function '%s'", ar.name) : "[C]";
    String text = ar.currentline > 0 ? String::Format("%s:%d", ar.short_src, ar.currentline) : String(ar.short_src);
    if (ar.namewhat && *ar.namewhat) text += String::Format(" in function '%s'", ar.name);
    else if (ar.what && ar.what[0] == 'm') text += " in main chunk";
    else if (const String global = GlobalNameOf(L, ar); !global.empty()) text += " in function '" + global + "'";
    else text += String::Format(" in function <%s:%d>", ar.short_src, ar.linedefined);
    return text;
}

} // namespace

void ReportScriptError(const String& text) { ReportError(kScriptErrorChannel, text); }
void ReportScriptOutput(const String& text, bool error) {
    if (error) ReportError(kScriptOutputChannel, text);
    else Report(kScriptOutputChannel, text);
}
void ReportScriptFailure(const String& text) { ReportError(nullptr, text); }

void ReportScriptArgument(lua_State* L, int index, const String& what) {
    if (L && index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    ReportScriptError(String::Format("%s: argument %d: ", ScriptCalledName(L).c_str(), index) + what);
}

String ScriptDescribeArgument(lua_State* L, int index) {
    switch (lua_type(L, index)) {
    case LUA_TNONE:
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return "a boolean";
    case LUA_TNUMBER: return "a number";
    case LUA_TSTRING: return "a string";
    case LUA_TTABLE: return ScriptIsObjectProxy(L, index) ? "an engine object" : "a plain table";
    case LUA_TFUNCTION: return "a function";
    case LUA_TTHREAD: return "a coroutine";
    default: return "a userdata";
    }
}

String ScriptDescribeError(lua_State* L, int index) {
    if (!L) return "?";
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        size_t n = 0;
        const char* s = lua_tolstring(L, index, &n);
        return String(std::string_view(s, n));
    }
    String text = String::Format("an error object of type %s", lua_typename(L, type));
    if (type != LUA_TTABLE && type != LUA_TUSERDATA) return text;
    // The global tostring under protection: a raising __tostring must not unwind the report.
    lua_checkstack(L, 3);
    lua_pushliteral(L, "tostring");
    lua_rawget(L, LUA_GLOBALSINDEX);
    lua_pushvalue(L, index);
    if (ScriptCall(L, 1, 1) == 0 && lua_type(L, -1) == LUA_TSTRING) {
        size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        text += " (" + String(std::string_view(s, n)) + ")";
    }
    lua_pop(L, 1);
    return text;
}

String ScriptTraceback(lua_State* L, int level) {
    String text;
    lua_Debug ar;
    int shown = 0;
    for (; L && lua_getstack(L, level, &ar); ++level) {
        if (shown == kTracebackFrames) {
            text += "; ...";
            break;
        }
        text += (shown++ ? "; " : "") + Frame(L, ar);
    }
    return text;
}

bool IsScriptInterruptError(lua_State* L, int index) {
    if (!L || lua_type(L, index) != LUA_TSTRING) return false;
    size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    return std::string_view(s, n) == kInterruptMessage;
}

void ReportScriptRaise(lua_State* L, int errorIndex, lua_State* stack, int level) {
    if (IsScriptInterruptError(L, errorIndex)) return;
    String text = ScriptDescribeError(L, errorIndex);
    const String traceback = ScriptTraceback(stack, level);
    if (!traceback.empty()) text += " (traceback: " + traceback + ")";
    ReportScriptRaiseText(text);
}

void ReportScriptRaiseText(const String& text) {
    if (text != kInterruptMessage) ReportScriptError(text);
}

String ScriptCalledName(lua_State* L) {
    lua_Debug ar;
    if (!L || !lua_getstack(L, 0, &ar) || !lua_getinfo(L, "nf", &ar)) return "?";
    const lua_CFunction function = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    if (const char* name = function ? RegisteredName(function, ar.name) : nullptr) return name;
    return ar.name ? ar.name : "?";
}

String ScriptQuotedName(const String& name) {
    constexpr size_t kShown = 64;
    if (name.size() <= kShown) return "'" + name + "'";
    return "'" + String(std::string_view(name).substr(0, kShown)) + "...'";
}
