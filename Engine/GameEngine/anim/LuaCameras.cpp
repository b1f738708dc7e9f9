#include "anim/LuaCameras.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

extern "C" {
#include <lua.h>
}

#include "anim/AnimOrChore.h"
#include "anim/NavCam.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneScriptServices.h"
#include "scene/ScriptAgentCalls.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

Camera* CameraOf(Agent* agent) {
    return agent && agent->mpNode ? agent->mpNode->GetObjData<Camera>(Symbol(), false) : nullptr;
}

NavCam* NavCamOf(Agent* agent) {
    return agent && agent->mpNode ? agent->mpNode->GetObjData<NavCam>(Symbol(), false) : nullptr;
}

void ReportNoCamera(const char* function, Agent* agent) {
    ReportScriptError(String(std::string(function) + ": agent '" + agent->mName + "' has no camera"));
}

// The agent's camera; a report when the agent has none.
Camera* RequireCamera(const char* function, Agent* agent) {
    Camera* camera = CameraOf(agent);
    if (!camera) ReportNoCamera(function, agent);
    return camera;
}

// Writes a navigation-camera key into the agent's set, made when missing; the callbacks
// run unless the stored value is equal. The agent need not have a navigation camera.
template <class T> void WriteNavKey(Agent* agent, Symbol key, const T& value) {
    if (PropertySet* props = agent->mhAgentProps.GetObject()) props->SetKeyValue(key, value, true);
}

// CameraActivate, CameraPush and CameraPop: the scene's base layer directly (the camera's
// "Camera Push" key and mbPushed are left alone).
template <void (Scene::*Op)(Camera*)> int SceneCameraOp(lua_State* L, const char* function) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    if (!agent) return 0;
    Camera* camera = RequireCamera(function, agent.get());
    if (camera && agent->mpScene) (agent->mpScene->*Op)(camera);
    return 0;
}

int luaCameraActivate(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    if (!agent) return 0;
    Camera* camera = RequireCamera("CameraActivate", agent.get());
    if (!camera) return 0;
    if (agent->mpScene) agent->mpScene->SetCamera(camera);
    // At least one frame is not drawn; a second activation in the frame adds none.
    CameraHostRaiseRenderDelay(1);
    return 0;
}

int luaCameraPush(lua_State* L) { return SceneCameraOp<&Scene::PushCamera>(L, "CameraPush"); }
int luaCameraPop(lua_State* L) { return SceneCameraOp<&Scene::PopCamera>(L, "CameraPop"); }

int luaCameraGetFOV(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    Camera* camera = agent ? RequireCamera("CameraGetFOV", agent.get()) : nullptr;
    lua_pushnumber(L, NavCam::CameraFieldOfView(camera));
    return 1;
}

int luaCameraSetFOV(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const double value = lua_tonumber(L, 2);
    lua_settop(L, 0);
    if (!agent) return 0;
    Camera* camera = RequireCamera("CameraSetFOV", agent.get());
    if (!camera) return 0;
    // Tested as the float the key takes (a script's 0.1 is just below 0.1f), once the double
    // is known to fit one.
    if (!(std::fabs(value) < 1e6) || !Camera::IsFieldOfView(float(value))) {
        ReportScriptError(String::Format("CameraSetFOV: %.9g is no field of view (%g up to %g degrees)", value,
                                         double(Camera::kMinFieldOfView), double(Camera::kMaxFieldOfView)));
        return 0;
    }
    camera->SetHFOVKey(float(value));
    return 0;
}

int luaCameraGetScreenPosFromWorldPos(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Vector3 world;
    ScriptArgToVector3(L, 2, world);
    lua_settop(L, 0);
    Camera* camera = agent ? RequireCamera("CameraGetScreenPosFromWorldPos", agent.get()) : nullptr;
    if (!camera) {
        lua_pushnil(L);
        return 1;
    }
    return ScriptPushVector3(L, camera->WorldPosToScreenPos(world));
}

int luaCameraGetLogicalScreenPos(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Vector3 world;
    ScriptArgToVector3(L, 2, world);
    lua_settop(L, 0);
    Camera* camera = CameraOf(agent.get());
    return ScriptPushVector3(L, camera ? camera->WorldPosToScreenPos(world) : Vector3());
}

int luaCameraGetWorldPosFromLogicalScreenPos(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Vector2 screen;
    ScriptArgToVector2(L, 2, screen);
    const float depth = ScriptArgToFloat(L, 3);
    lua_settop(L, 0);
    Camera* camera = CameraOf(agent.get());
    if (!camera) return ScriptPushVector3(L, Vector3());
    // A depth before the near plane (or NaN, which fails the test) lands on it.
    const float d = depth >= camera->mNearClip ? depth : camera->mNearClip;
    return ScriptPushVector3(L, camera->ScreenPosToWorldPos(screen.x, screen.y, d));
}

int luaCameraSetNavTarget(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Ptr<Agent> target = ScriptArgToAgent(L, 2);
    lua_settop(L, 0);
    if (agent && target) WriteNavKey(agent.get(), NavCamKey::kTargetAgent, target->mName);
    return 0;
}

// CameraSetNavTargetOffset and CameraSetNavHome: (agent, x, y, z).
int WriteNavVector(lua_State* L, Symbol key) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const Vector3 value(ScriptArgToFloat(L, 2), ScriptArgToFloat(L, 3), ScriptArgToFloat(L, 4));
    lua_settop(L, 0);
    if (agent) WriteNavKey(agent.get(), key, value);
    return 0;
}

int luaCameraSetNavTargetOffset(lua_State* L) { return WriteNavVector(L, NavCamKey::kTargetOffset); }
int luaCameraSetNavHome(lua_State* L) { return WriteNavVector(L, NavCamKey::kHomePosition); }

int luaCameraSetNavMode(lua_State* L) {
    ScriptBeginCall(L);
    // The modes a script may set, compared exactly; the scene and conversation modes are
    // left to the keys.
    static const struct {
        const char* name;
        int32_t mode;
    } kModes[] = {
        {"eNone", NavCam::eNone},
        {"eLookAt", NavCam::eLookAt},
        {"eOrbit", NavCam::eOrbit},
        {"eAnimation_Track", NavCam::eAnimation_Track},
        {"eAnimation_Time", NavCam::eAnimation_Time},
        {"eAnimation_Pos_ProceduralLookAt", NavCam::eAnimation_Pos_ProceduralLookAt},
    };
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const bool isString = lua_type(L, 2) == LUA_TSTRING;
    size_t length = 0;
    const char* text = isString ? lua_tolstring(L, 2, &length) : nullptr;
    const std::string name = text ? std::string(text, length) : std::string();
    const auto* found = std::find_if(std::begin(kModes), std::end(kModes), [&](const auto& m) { return name == m.name; });
    if (!isString) ReportScriptArgument(L, 2, "expected a camera mode name, got " + ScriptDescribeArgument(L, 2));
    else if (found == std::end(kModes)) ReportScriptArgument(L, 2, "no camera mode " + ScriptQuotedName(String(name)));
    lua_settop(L, 0);
    if (!agent || found == std::end(kModes)) return 0;
    if (PropertySet* props = agent->mhAgentProps.GetObject()) {
        const NavCam::EnumMode mode(found->mode);
        SetNavCamModeKey(*props, NavCamKey::kMode, &mode, true);
    }
    return 0;
}

int luaCameraSetNavResetOnActivate(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const bool flag = ScriptArgToBool(L, 2);
    lua_settop(L, 0);
    if (agent) WriteNavKey(agent.get(), NavCamKey::kResetOnActivate, flag);
    return 0;
}

int luaCameraSetNavChore(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Handle<AnimOrChore::Chore> chore = ScriptArgToHandle<AnimOrChore::Chore>(L, 2);
    lua_settop(L, 0);
    if (!agent) return 0;
    AnimOrChore value;
    value.SetChore(chore.GetHandleObjectInfo());
    WriteNavKey(agent.get(), NavCamKey::kAnimation, value);
    return 0;
}

int luaCameraSettle(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const bool now = ScriptArgPassed(n, 2) ? ScriptArgToBool(L, 2) : true;
    lua_settop(L, 0);
    if (NavCam* navCam = NavCamOf(agent.get())) navCam->Settle(now);
    return 0;
}

int luaCameraGetSettled(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    NavCam* navCam = NavCamOf(agent.get());
    lua_pushboolean(L, !(navCam && navCam->mbMoving));
    return 1;
}

const ScriptFunctionEntry kCameraFunctions[] = {
    {"CameraActivate", &luaCameraActivate},
    {"CameraPush", &luaCameraPush},
    {"CameraPop", &luaCameraPop},
    {"CameraGetFOV", &luaCameraGetFOV},
    {"CameraSetFOV", &luaCameraSetFOV},
    {"CameraGetScreenPosFromWorldPos", &luaCameraGetScreenPosFromWorldPos},
    {"CameraGetLogicalScreenPos", &luaCameraGetLogicalScreenPos},
    {"CameraGetWorldPosFromLogicalScreenPos", &luaCameraGetWorldPosFromLogicalScreenPos},
    {"CameraSetNavTarget", &luaCameraSetNavTarget},
    {"CameraSetNavTargetOffset", &luaCameraSetNavTargetOffset},
    {"CameraSetNavHome", &luaCameraSetNavHome},
    {"CameraSetNavMode", &luaCameraSetNavMode},
    {"CameraSetNavResetOnActivate", &luaCameraSetNavResetOnActivate},
    {"CameraSetNavChore", &luaCameraSetNavChore},
    {"CameraSettle", &luaCameraSettle},
    {"CameraGetSettled", &luaCameraGetSettled},
};

} // namespace

void AddCameraScriptFunctions() { AddScriptFunctions(kFamilyCameras, kCameraFunctions, std::size(kCameraFunctions)); }
