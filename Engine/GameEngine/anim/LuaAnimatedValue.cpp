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
#include "script/ScriptInterrupt.h"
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

// The description fields of a script value's table, read under a protected call.
struct LuaAnimatedFields {
    int ref = LUA_NOREF;
    String name;
    String dataType;
    lua_Integer classNumber = 0;
    lua_Integer behaviour = 0;
};

int LuaAnimatedReadFields(lua_State* L) {
    auto* fields = static_cast<LuaAnimatedFields*>(lua_touserdata(L, 1));
    lua_rawgeti(L, LUA_GLOBALSINDEX, fields->ref);
    const int table = lua_gettop(L);
    lua_getfield(L, table, "name");
    if (lua_type(L, -1) == LUA_TSTRING) fields->name = ScriptToString(L, -1);
    lua_getfield(L, table, "data_type");
    if (lua_type(L, -1) == LUA_TSTRING) fields->dataType = ScriptToString(L, -1);
    lua_getfield(L, table, "type");
    fields->classNumber = lua_tointeger(L, -1);
    lua_getfield(L, table, "behaviour");
    fields->behaviour = lua_tointeger(L, -1);
    return 0;
}

// One evaluation: the table's ComputeValue(table, controller, time), its last result
// converted into out; run under a protected call, since the script may raise.
struct LuaAnimatedCall {
    int ref;
    PlaybackController* controller;
    float time;
    MetaClassDescription* type;
    void* out;
};

int LuaAnimatedCompute(lua_State* L) {
    auto* call = static_cast<LuaAnimatedCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_rawgeti(L, LUA_GLOBALSINDEX, call->ref);
    lua_getfield(L, 1, "ComputeValue");
    lua_pushvalue(L, 1);
    if (call->controller) ScriptPushValue(L, call->controller, ::GetMetaClassDescription<PlaybackController>());
    else lua_pushnil(L);
    lua_pushnumber(L, call->time);
    lua_call(L, 3, LUA_MULTRET);
    if (lua_gettop(L) > 1 && call->type) LuaAnimatedConvert(L, lua_gettop(L), call->type, call->out);
    return 0;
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
    lua_settop(main, mainTop);
    // A field's metamethod may raise, so the fields are read under a protected call.
    LuaAnimatedFields fields;
    fields.ref = mScriptRef;
    if (ScriptCallNative(main, &LuaAnimatedReadFields, &fields) != 0) {
        lua_settop(main, mainTop);
        luaL_unref(main, LUA_GLOBALSINDEX, mScriptRef);
        mScriptRef = LUA_NOREF;
        return false;
    }
    lua_settop(main, mainTop);

    mName = Symbol(fields.name);
    mpValueType = fields.dataType.empty() ? nullptr : MetaClassDescription::FindBySymbol(Symbol(fields.dataType));
    SetFlagsHighByte(uint32_t(fields.classNumber) & 0xFFu);
    if (fields.behaviour == 1) SetFlags(eValueRuntimeProperty);
    else if (fields.behaviour == 2) SetFlags(eValueTransientProperty);
    return true;
}

void LuaAnimatedValueBase::EvaluateScript(void* out, PlaybackController* controller, float time) {
    if (!out) return;
    const bool floatResult = mpValueType == ::GetMetaClassDescription<float>();
    // Only a float result has a preset: other types keep what out holds.
    if (floatResult) *static_cast<float*>(out) = kPreset;
    lua_State* main = ScriptManager::GetState();
    if (!main || mScriptRef < 0) return;
    const int top = lua_gettop(main);
    LuaAnimatedCall call{mScriptRef, controller, time, mpValueType, out};
    // A failed call's error text is dropped; only a result the call gave is converted.
    ScriptCallNative(main, &LuaAnimatedCompute, &call);
    lua_settop(main, top);
}

void LuaAnimatedValueBase::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, LuaAnimatedValueBase, AnimationValueInterfaceBase);
}
