#pragma once
// The results of a script expression on the main state, for tests of script functions.
#include <cmath>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "core/Quaternion.h"
#include "core/Vector.h"
#include "script/ScriptManager.h"

namespace test {

// Runs "return <expr>" and hands each result to take(L, index); false with the error
// message as the only text when it fails.
template <class Take> bool ForEachResult(const std::string& expr, std::string* error, Take take) {
    lua_State* L = ScriptManager::GetState();
    const int top = lua_gettop(L);
    if (luaL_loadstring(L, ("return " + expr).c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        if (error) *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_settop(L, top);
        return false;
    }
    for (int i = top + 1; i <= lua_gettop(L); ++i) take(L, i);
    lua_settop(L, top);
    return true;
}

// Each result through tostring; {"error: ..."} when the expression fails.
inline std::vector<std::string> ResultTexts(const std::string& expr) {
    std::vector<std::string> out;
    std::string error;
    const bool ok = ForEachResult(expr, &error, [&](lua_State* L, int i) {
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        out.emplace_back(lua_tostring(L, -1));
        lua_pop(L, 1);
    });
    if (!ok) return {"error: " + error};
    return out;
}

// Each result as a number; anything else gives NaN.
inline std::vector<double> ResultNumbers(const std::string& expr) {
    std::vector<double> out;
    ForEachResult(expr, nullptr, [&](lua_State* L, int i) {
        out.push_back(lua_type(L, i) == LUA_TNUMBER ? lua_tonumber(L, i) : NAN);
    });
    return out;
}

// The fields of the first result, a table; NaN for a missing field or a non-table.
inline std::vector<double> ResultFields(const std::string& expr, const char* const* keys, int n) {
    std::vector<double> out(size_t(n), NAN);
    bool first = true;
    ForEachResult(expr, nullptr, [&](lua_State* L, int i) {
        if (!first || !lua_istable(L, i)) return;
        first = false;
        for (int k = 0; k < n; ++k) {
            lua_getfield(L, i, keys[k]);
            if (lua_type(L, -1) == LUA_TNUMBER) out[size_t(k)] = lua_tonumber(L, -1);
            lua_pop(L, 1);
        }
    });
    return out;
}

inline Vector3 ResultVector(const std::string& expr) {
    static const char* const kKeys[] = {"x", "y", "z"};
    const std::vector<double> f = ResultFields(expr, kKeys, 3);
    return {float(f[0]), float(f[1]), float(f[2])};
}

inline Quaternion ResultQuaternion(const std::string& expr) {
    static const char* const kKeys[] = {"x", "y", "z", "w"};
    const std::vector<double> f = ResultFields(expr, kKeys, 4);
    return {float(f[0]), float(f[1]), float(f[2]), float(f[3])};
}

} // namespace test
