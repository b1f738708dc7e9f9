#include "scene/ScriptAgentCalls.h"

extern "C" {
#include <lua.h>
}

#include "resource/Handle.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptObject.h"
#include "script/ScriptValues.h"

int ScriptBeginCall(lua_State* L) {
    const int n = lua_gettop(L);
    lua_checkstack(L, 2);
    return n;
}

bool ScriptArgToName(lua_State* L, int index, String& out) {
    if (!lua_isstring(L, index)) return false;
    out = ScriptToString(L, index);
    return true;
}

Quaternion ScriptEulerDegreesToQuaternion(const Vector3& degrees) {
    Quaternion q;
    q.SetEuler(degrees.x * kScriptDegreesToRadians, degrees.y * kScriptDegreesToRadians,
               degrees.z * kScriptDegreesToRadians);
    return q;
}

Vector3 ScriptArgToVectorIfTable(lua_State* L, int index, const Vector3& fallback) {
    if (!lua_istable(L, index)) return fallback;
    Vector3 v;
    ScriptArgToVector3(L, index, v);
    return v;
}

int ScriptPushAgent(lua_State* L, Agent* agent) {
    Ptr<ScriptObject> proxy = agent ? agent->GetScriptObject() : Ptr<ScriptObject>();
    if (proxy) proxy->Push(L, false);
    else lua_pushnil(L);
    return 1;
}

int ScriptPushScene(lua_State* L, Scene* scene) {
    Handle<Scene> handle;
    if (scene) scene->GetHandle(handle);
    ScriptPushHandle(L, handle);
    return 1;
}

void ScriptPushEmptyTable(lua_State* L) { lua_newtable(L); }

void ScriptAppendAgent(lua_State* L, int tableIndex, int position, Agent* agent) {
    const int table = tableIndex < 0 ? lua_gettop(L) + tableIndex + 1 : tableIndex;
    lua_checkstack(L, 2);
    ScriptPushAgent(L, agent);
    lua_rawseti(L, table, position);
}
