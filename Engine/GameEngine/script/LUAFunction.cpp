#include "script/LUAFunction.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "core/CallbackList.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptValues.h"

namespace {

std::vector<LUAFunction*>& LiveFunctions() {
    static std::vector<LUAFunction*> sLive;
    return sLive;
}
bool gReleasingAll = false;

} // namespace

LUAFunction::LUAFunction() { LiveFunctions().push_back(this); }

LUAFunction::LUAFunction(const String& name) : LUAFunction() { SetFunctionName(name); }

LUAFunction::LUAFunction(lua_State* L, int index) : LUAFunction() { SetFunctionFromStack(L, index); }

LUAFunction::~LUAFunction() {
    ReleaseFunction();
    auto& live = LiveFunctions();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

bool LUAFunction::Equals(const FunctionBase& other) const {
    const auto* o = dynamic_cast<const LUAFunction*>(&other);
    if (!o) return false;
    if (o->mReference == mReference) return true;
    lua_State* L = ScriptManager::GetState();
    if (!L || mReference == -1 || o->mReference == -1) return false;
    lua_rawgeti(L, LUA_GLOBALSINDEX, mReference);
    lua_rawgeti(L, LUA_GLOBALSINDEX, o->mReference);
    const bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same;
}

void LUAFunction::Call1(void* value, const MetaClassDescription* description) {
    lua_State* L = ScriptManager::GetState();
    if (mReference == -1 || !L) return;
    lua_checkstack(L, 3);
    const int index = lua_gettop(L) + 1;
    lua_rawgeti(L, LUA_GLOBALSINDEX, mReference);
    ScriptPushValue(L, value, const_cast<MetaClassDescription*>(description));
    ScriptCallAsThread(L, index);
}

void LUAFunction::SetFunctionFromStack(lua_State* L, int index) {
    ReleaseFunction();
    lua_State* main = ScriptManager::GetState();
    if (!main || !L) return;
    lua_pushvalue(L, index);
    if (L != main) ScriptMoveValues(L, main, 1);
    mReference = luaL_ref(main, LUA_GLOBALSINDEX);
}

void LUAFunction::SetFunctionName(const String& name) {
    ReleaseFunction();
    lua_State* L = ScriptManager::GetState();
    if (!L || name.empty()) return;
    lua_getfield(L, LUA_GLOBALSINDEX, name.c_str());
    mReference = luaL_ref(L, LUA_GLOBALSINDEX); // nil gives -1
}

void LUAFunction::ReleaseFunction() {
    if (mReference != -1) ScriptUnref(mReference);
    mReference = -1;
}

void LUAFunction::ReleaseAll() {
    gReleasingAll = true;
    for (LUAFunction* f : std::vector<LUAFunction*>(LiveFunctions())) f->ReleaseFunction();
    gReleasingAll = false;
}

bool LUAFunction::IsReleasingAll() { return gReleasingAll; }

bool CallbackList::AddScriptFunction(const String& name) { return Add(new LUAFunction(name)); }

bool CallbackList::AddScriptFunctionAt(int stackIndex) {
    return Add(new LUAFunction(ScriptManager::GetState(), stackIndex));
}
