#include "movement/LuaWalkBoxes.h"

#include <cmath>
#include <iterator>
#include <limits>

extern "C" {
#include <lua.h>
}

#include "movement/WalkBoxGeometry.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneScriptServices.h"
#include "scene/Selectable.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptValues.h"

namespace {

// The walk boxes of the argument when they are loaded or load now; null otherwise.
WalkBoxes* WalkBoxesArg(lua_State* L, int index) { return ScriptArgToHandle<WalkBoxes>(L, index).GetObject(); }

WalkBoxes* WalkBoxesOfScene(Scene* scene) { return scene ? scene->mhWalkBoxes.GetObject() : nullptr; }

// An index argument truncated toward zero; false for anything else (NaN too, which the
// float reader would take as 0).
bool WalkBoxesIndexArg(lua_State* L, int index, int32_t& out) {
    return lua_type(L, index) == LUA_TNUMBER && ScriptNumberToInt(lua_tonumber(L, index), out);
}

int luaWalkBoxesGetClickPos(lua_State* L) {
    const int n = lua_gettop(L);
    WalkBoxes* boxes = nullptr;
    Scene* scene = nullptr;
    if (n == 1) {
        boxes = WalkBoxesArg(L, 1);
        scene = GetFirstVisibleScene();
    } else if (n == 2) {
        scene = ScriptArgToScene(L, 2);
        boxes = WalkBoxesOfScene(scene);
    } else {
        scene = GetFirstVisibleScene();
        boxes = WalkBoxesOfScene(scene);
    }
    lua_settop(L, 0);
    Camera* camera = boxes && scene ? scene->GetActiveCamera() : nullptr;
    Node* eye = camera && camera->mpAgent ? camera->mpAgent->mpNode : nullptr;
    float x = 0.0f, y = 0.0f;
    // Without a camera or a cursor there is no ray to cast.
    if (!eye || !CameraHostCursorRenderPosition(0, x, y)) return ScriptReturnNil(L);
    const Vector3 origin = eye->GetWorldTransform().mTrans;
    const Vector3 direction = CameraScreenPosToWorldDir(camera, Vector2(x, y));
    Vector3 out;
    WalkBoxRayCast(*boxes, origin, direction, 0.0f, out, false, -1.0f);
    ScriptPushVector3(L, out);
    return 1;
}

int luaWalkBoxesPosOnWalkBoxes(lua_State* L) {
    const int n = lua_gettop(L);
    Vector3 position;
    ScriptArgToVector3(L, 1, position);
    const float radius = ScriptArgToFloat(L, 2);
    WalkBoxes* boxes = n >= 3 ? WalkBoxesArg(L, 3) : WalkBoxesOfScene(GetFirstVisibleScene());
    const float height = n >= 4 ? ScriptArgToFloat(L, 4) : -1.0f;
    lua_settop(L, 0);
    Vector3 out;
    if (boxes) WalkBoxGetNearestPoint(*boxes, position, radius, out, false, height);
    ScriptPushVector3(L, out);
    return 1;
}

int luaWalkBoxesEnableAll(lua_State* L) {
    WalkBoxes* boxes = WalkBoxesArg(L, 1);
    lua_settop(L, 0);
    if (boxes) WalkBoxEnableAllTris(*boxes);
    return 0;
}

int luaWalkBoxesDisableTri(lua_State* L) {
    WalkBoxes* boxes = WalkBoxesArg(L, 1);
    int32_t index = -1;
    const bool haveIndex = WalkBoxesIndexArg(L, 2, index);
    const bool disable = lua_isnoneornil(L, 3) || lua_toboolean(L, 3);
    lua_settop(L, 0);
    if (!boxes || !haveIndex || index < 0 || index >= boxes->mTris.GetSize()) return 0;
    if (disable) boxes->mTris[index].mFlags.Set(WalkBoxes::Tri::eDisabled);
    else boxes->mTris[index].mFlags.Clear(WalkBoxes::Tri::eDisabled);
    return 0;
}

int luaWalkBoxesValidatePosition(lua_State* L) {
    WalkBoxes* boxes = WalkBoxesArg(L, 1);
    Vector3 position;
    ScriptArgToVector3(L, 2, position);
    lua_settop(L, 0);
    const int32_t tri = boxes ? WalkBoxFindTri(*boxes, position) : -1;
    lua_pushboolean(L, tri >= 0 && !boxes->mTris[tri].mFlags.Test(WalkBoxes::Tri::eDisabled));
    return 1;
}

int luaWalkBoxesSetVertexPos(lua_State* L) {
    WalkBoxes* boxes = WalkBoxesArg(L, 1);
    int32_t index = -1;
    const bool haveIndex = WalkBoxesIndexArg(L, 2, index);
    // A position that does not read (the reader reports it) leaves the vertex where it is.
    const float unread = std::numeric_limits<float>::quiet_NaN();
    Vector3 position(unread, unread, unread);
    ScriptArgToVector3(L, 3, position);
    lua_settop(L, 0);
    if (std::isnan(position.x) || std::isnan(position.y) || std::isnan(position.z)) return 0;
    // The derived data stays as it is until the walk boxes are loaded again.
    if (boxes && haveIndex && index >= 0 && index < boxes->mVerts.GetSize()) boxes->mVerts[index].mPos = position;
    return 0;
}

// Sets or clears the disabled bit of the triangles in the agent's selection box, widened
// by the margin argument at marginIndex (0: none).
int WalkBoxesAroundAgent(lua_State* L, bool enable, int marginIndex) {
    WalkBoxes* boxes = WalkBoxesArg(L, 1);
    Ptr<Agent> agent = ScriptArgToAgent(L, 2);
    Vector3 margin;
    if (marginIndex > 0 && !lua_isnoneornil(L, marginIndex)) {
        if (lua_type(L, marginIndex) == LUA_TNUMBER) {
            const float m = ScriptArgToFloat(L, marginIndex);
            margin = Vector3(m, m, m);
        } else {
            ScriptArgToVector3(L, marginIndex, margin);
        }
    }
    lua_settop(L, 0);
    Selectable* selectable = agent && agent->mpNode ? Selectable::Get(agent.get()) : nullptr;
    if (!boxes || !selectable) return 0;
    const BoundingBox& box = selectable->mBoundingBox;
    WalkBoxSetTrisInBoxEnabled(*boxes, box.mMin - margin, box.mMax + margin, agent->mpNode->GetWorldTransform(),
                               enable);
    return 0;
}

int luaWalkBoxesDisableAreaAroundAgent(lua_State* L) { return WalkBoxesAroundAgent(L, false, 3); }
int luaWalkBoxesEnableAreaAroundAgent(lua_State* L) { return WalkBoxesAroundAgent(L, true, 0); }

constexpr ScriptFunctionEntry kWalkBoxesFunctions[] = {
    {"WalkBoxesGetClickPos", &luaWalkBoxesGetClickPos},
    {"WalkBoxesPosOnWalkBoxes", &luaWalkBoxesPosOnWalkBoxes},
    {"WalkBoxesEnableAll", &luaWalkBoxesEnableAll},
    {"WalkBoxesDisableTri", &luaWalkBoxesDisableTri},
    {"WalkBoxesValidatePosition", &luaWalkBoxesValidatePosition},
    {"WalkBoxesSetVertexPos", &luaWalkBoxesSetVertexPos},
    {"WalkBoxesDisableAreaAroundAgent", &luaWalkBoxesDisableAreaAroundAgent},
    {"WalkBoxesEnableAreaAroundAgent", &luaWalkBoxesEnableAreaAroundAgent},
};

} // namespace

void AddWalkBoxesScriptFunctions() {
    AddScriptFunctions(kFamilyWalkBoxes, kWalkBoxesFunctions, std::size(kWalkBoxesFunctions));
}
