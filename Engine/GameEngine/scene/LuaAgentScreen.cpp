#include "scene/LuaAgentScreen.h"

#include <iterator>

extern "C" {
#include <lua.h>
}

#include "core/Geometry.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/Node.h"
#include "scene/SceneScriptServices.h"
#include "scene/ScriptAgentCalls.h"
#include "scene/Selectable.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptValues.h"

namespace {

// Depths below this count as "not given": the agent keeps its distance from the camera.
constexpr float kLeastGivenDepth = 0.001f;

// The camera attached to the agent's root node (none is made).
Camera* ActiveCameraOf(const Ptr<Agent>& agent) { return agent ? agent->GetActiveCamera() : nullptr; }

// The agent's distance along the camera's view axis.
float DepthFor(Camera& camera, const Ptr<Agent>& agent) {
    return camera.GetScreenFrame().InverseTransformPoint(agent->GetWorldPos()).z;
}

void PlaceAt(const Ptr<Agent>& agent, const Vector3& world) {
    if (agent->mpNode) agent->mpNode->SetWorldPos(world);
}

int PushVectorOrNil(lua_State* L, bool present, const Vector3& v) {
    if (present) ScriptPushVector3(L, v);
    else lua_pushnil(L);
    return 1;
}

// ---- screen positions of an agent

int luaAgentGetScreenPos(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    if (!agent) return PushVectorOrNil(L, false, Vector3());
    Camera* camera = ActiveCameraOf(agent);
    return PushVectorOrNil(L, true, camera ? camera->WorldPosToScreenPosIfWindow(agent->GetWorldPos()) : Vector3());
}

int luaAgentGetLogicalScreenPos(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    // A second argument, even nil, names the camera: nil or an agent without one gives none.
    const bool named = ScriptArgPassed(n, 2);
    Ptr<Agent> cameraAgent = named ? ScriptArgToAgent(L, 2) : Ptr<Agent>();
    lua_settop(L, 0);
    if (!agent) return PushVectorOrNil(L, false, Vector3());
    Camera* camera = named ? ScriptAgentObject<Camera>(cameraAgent) : ActiveCameraOf(agent);
    return PushVectorOrNil(L, true, camera ? camera->WorldPosToScreenPos(agent->GetWorldPos()) : Vector3());
}

int luaAgentGetSelectionScreenPos(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    if (!agent) return PushVectorOrNil(L, false, Vector3());
    Camera* camera = ActiveCameraOf(agent);
    if (!camera) return PushVectorOrNil(L, true, Vector3());
    Vector3 point = agent->GetWorldPos();
    if (Selectable* selectable = Selectable::Get(agent.get())) {
        // The box is agent-local and unscaled: turned by the node's world rotation only.
        const BoundingBox& box = selectable->mBoundingBox;
        const Vector3 centre = (box.mMin + box.mMax) * 0.5f;
        point = QuaternionRotateVector(centre, agent->GetWorldQuat()) + point;
    }
    return PushVectorOrNil(L, true, camera->WorldPosToScreenPosIfWindow(point));
}

// ---- placing an agent from a screen position

// Places agent at pos on camera's screen. A depth below kLeastGivenDepth keeps the agent's
// distance; the result is never nearer than the near clip. Without a camera nothing moves.
void PlaceFromScreen(const Ptr<Agent>& agent, Camera* camera, const Vector2& pos, float depth) {
    if (!agent || !camera) return;
    if (depth < kLeastGivenDepth) depth = DepthFor(*camera, agent);
    if (depth < camera->mNearClip) depth = camera->mNearClip;
    PlaceAt(agent, camera->ScreenPosToWorldPos(pos.x, pos.y, depth));
}

int luaAgentSetWorldPosFromScreenPos(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Vector2 pos;
    ScriptArgToVector2(L, 2, pos);
    const float depth = ScriptArgPassed(n, 3) ? ScriptArgToFloat(L, 3) : 0.0f;
    lua_settop(L, 0);
    PlaceFromScreen(agent, ActiveCameraOf(agent), pos, depth);
    return 0;
}

int luaAgentSetWorldPosFromLogicalScreenPos(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Vector2 pos;
    ScriptArgToVector2(L, 2, pos);
    const float depth = ScriptArgPassed(n, 3) ? ScriptArgToFloat(L, 3) : 0.0f;
    const bool named = ScriptArgPassed(n, 4);
    Ptr<Agent> cameraAgent = named ? ScriptArgToAgent(L, 4) : Ptr<Agent>();
    lua_settop(L, 0);
    PlaceFromScreen(agent, named ? ScriptAgentObject<Camera>(cameraAgent) : ActiveCameraOf(agent), pos, depth);
    return 0;
}

// The depth is used as given; without one, the near clip.
int luaAgentGetWorldPosFromScreenPos(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Vector2 pos;
    ScriptArgToVector2(L, 2, pos);
    const bool hasDepth = ScriptArgPassed(n, 3);
    const float depth = hasDepth ? ScriptArgToFloat(L, 3) : 0.0f;
    lua_settop(L, 0);
    Camera* camera = ActiveCameraOf(agent);
    if (!camera) return PushVectorOrNil(L, false, Vector3());
    return PushVectorOrNil(L, true, camera->ScreenPosToWorldPos(pos.x, pos.y, hasDepth ? depth : camera->mNearClip));
}

// ---- the cursor

// The world point under cursor 0 at the agent's depth for the active camera; false without
// agent, active camera or cursor. A cursor outside the render area counts at its nearest
// edge pixel (both bounds included).
bool AgentCursorToWorldPos(const Ptr<Agent>& agent, Vector3& out) {
    Camera* camera = ActiveCameraOf(agent);
    if (!camera) return false;
    float x = 0.0f, y = 0.0f;
    if (!CameraHostCursorRenderPosition(0, x, y)) return false;
    int32_t width = 0, height = 0;
    CameraHostRenderSize(width, height);
    const float px = ClampFloat(x, 0.0f, float(width)), py = ClampFloat(y, 0.0f, float(height));
    out = camera->ScreenPixelToWorldPos(int32_t(px), int32_t(py), DepthFor(*camera, agent));
    return true;
}

int luaAgentSetWorldPosFromCursorPos(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    Vector3 world;
    if (AgentCursorToWorldPos(agent, world)) PlaceAt(agent, world);
    return 0;
}

int luaAgentGetWorldPosFromCursorPos(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    Vector3 world;
    const bool found = AgentCursorToWorldPos(agent, world);
    return PushVectorOrNil(L, found, world);
}

constexpr ScriptFunctionEntry kAgentScreenFunctions[] = {
    {"AgentGetScreenPos", &luaAgentGetScreenPos},
    {"AgentGetLogicalScreenPos", &luaAgentGetLogicalScreenPos},
    {"AgentGetSelectionScreenPos", &luaAgentGetSelectionScreenPos},
    {"AgentSetWorldPosFromScreenPos", &luaAgentSetWorldPosFromScreenPos},
    {"AgentSetWorldPosFromLogicalScreenPos", &luaAgentSetWorldPosFromLogicalScreenPos},
    {"AgentGetWorldPosFromScreenPos", &luaAgentGetWorldPosFromScreenPos},
    {"AgentSetWorldPosFromCursorPos", &luaAgentSetWorldPosFromCursorPos},
    {"AgentGetWorldPosFromCursorPos", &luaAgentGetWorldPosFromCursorPos},
};

} // namespace

void AddAgentScreenScriptFunctions() {
    AddScriptFunctions(kFamilyAgents, kAgentScreenFunctions, std::size(kAgentScreenFunctions));
}
