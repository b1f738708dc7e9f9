#include "anim/LuaAnimatedValue.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "anim/PlaybackController.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Vector.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaClassDescription.h"
#include "meta/ValueTypes.h"
#include "script/ScriptManager.h"
#include "script/ScriptValues.h"

namespace {

// Writes the value at index of L into out as type; false when it cannot be converted.
bool LuaAnimatedConvert(lua_State* L, int index, MetaClassDescription* type, void* out) {
    if (type == ::GetMetaClassDescription<float>()) {
        if (lua_type(L, index) != LUA_TNUMBER) return false;
        *static_cast<float*>(out) = ScriptNumberToFloat(lua_tonumber(L, index));
    } else if (type == ::GetMetaClassDescription<int32_t>()) {
        if (lua_type(L, index) != LUA_TNUMBER) return false;
        *static_cast<int32_t*>(out) = ScriptNumberToIntClamped(lua_tonumber(L, index));
    } else if (type == ::GetMetaClassDescription<bool>()) {
        if (lua_type(L, index) != LUA_TBOOLEAN) return false;
        *static_cast<bool*>(out) = lua_toboolean(L, index) != 0;
    } else if (type == ::GetMetaClassDescription<String>()) {
        if (lua_type(L, index) != LUA_TSTRING) return false;
        *static_cast<String*>(out) = ScriptToString(L, index);
    } else if (type == ::GetMetaClassDescription<Symbol>()) {
        if (lua_isnoneornil(L, index)) return false;
        *static_cast<Symbol*>(out) = ScriptArgToSymbol(L, index);
    } else if (type == ::GetMetaClassDescription<Vector3>()) {
        if (!lua_istable(L, index)) return false;
        ScriptArgToVector3(L, index, *static_cast<Vector3*>(out));
    } else if (type == ::GetMetaClassDescription<Quaternion>()) {
        if (!lua_istable(L, index)) return false;
        ScriptArgToQuaternion(L, index, *static_cast<Quaternion*>(out));
    } else {
        return false;
    }
    return true;
}

} // namespace

bool LuaAnimatedValueBase::InitFromTable(lua_State* L, int index) {
    lua_State* main = ScriptManager::GetState();
    if (!L || !main || !lua_istable(L, index)) return false;
    const int mainTop = lua_gettop(main);
    lua_pushvalue(L, index);
    if (L != main) {
        if (!lua_checkstack(main, 2)) {
            lua_pop(L, 1);
            return false;
        }
        lua_xmove(L, main, 1);
    }
    mScriptRef = luaL_ref(main, LUA_GLOBALSINDEX);
    lua_rawgeti(main, LUA_GLOBALSINDEX, mScriptRef);
    const int table = lua_gettop(main);

    lua_getfield(main, table, "name");
    const String name = lua_type(main, -1) == LUA_TSTRING ? ScriptToString(main, -1) : String();
    lua_pop(main, 1);
    lua_getfield(main, table, "data_type");
    const String dataType = lua_type(main, -1) == LUA_TSTRING ? ScriptToString(main, -1) : String();
    lua_pop(main, 1);
    lua_getfield(main, table, "type");
    const lua_Integer classNumber = lua_tointeger(main, -1);
    lua_pop(main, 1);
    lua_getfield(main, table, "behaviour");
    const lua_Integer behaviour = lua_tointeger(main, -1);
    lua_pop(main, 1);

    mName = Symbol(name);
    mpValueType = dataType.empty() ? nullptr : MetaClassDescription::FindBySymbol(Symbol(dataType));
    SetFlagsHighByte(uint32_t(classNumber) & 0xFFu);
    if (behaviour == 1) SetFlags(eValueRuntimeProperty);
    else if (behaviour == 2) SetFlags(eValueTransientProperty);
    lua_settop(main, mainTop);
    return true;
}

void LuaAnimatedValueBase::EvaluateScript(void* out, PlaybackController* controller, float time) {
    if (!out) return;
    const bool floatResult = mpValueType == ::GetMetaClassDescription<float>();
    // Only a float result has a preset: other types keep what out holds.
    if (floatResult) *static_cast<float*>(out) = kPreset;
    lua_State* main = ScriptManager::GetState();
    if (!main || mScriptRef < 0 || !lua_checkstack(main, 5)) return;
    const int top = lua_gettop(main);
    lua_rawgeti(main, LUA_GLOBALSINDEX, mScriptRef);
    const int table = lua_gettop(main);
    lua_getfield(main, table, "ComputeValue");
    lua_pushvalue(main, table);
    if (controller) ScriptPushValue(main, controller, ::GetMetaClassDescription<PlaybackController>());
    else lua_pushnil(main);
    lua_pushnumber(main, time);
    const int failed = lua_pcall(main, 3, LUA_MULTRET, 0);
    // A failed call's error text is dropped; only a result the call gave is converted.
    if (!failed && lua_gettop(main) > table && mpValueType)
        LuaAnimatedConvert(main, lua_gettop(main), mpValueType, out);
    lua_settop(main, top);
}

void LuaAnimatedValueBase::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, LuaAnimatedValueBase, AnimationValueInterfaceBase);
}
