#include "app/LuaCursor.h"

#include <cmath>
#include <iterator>
#include <string>

extern "C" {
#include <lua.h>
}

#include "app/Cursor.h"
#include "app/CursorAgentHit.h"
#include "app/GameWindow.h"
#include "core/Color.h"
#include "core/Vector.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneScriptServices.h"
#include "scene/ScriptAgentCalls.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// Ties go to the even neighbour (the default rounding mode): 1.5 reads 2, 2.5 reads 2.
int32_t ArgToCursorIndex(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER) return 0;
    int32_t value = 0;
    ScriptNumberToInt(std::nearbyint(ScriptArgToFloat(L, index)), value);
    return value;
}

// The cursor of the index argument; a "ScriptError" report when there is none.
Cursor* ArgToCursorOrReport(lua_State* L, int index) {
    Cursor* cursor = Cursor::GetByIndex(ArgToCursorIndex(L, index));
    if (!cursor) ReportScriptArgument(L, index, "no cursor " + std::to_string(ArgToCursorIndex(L, index)));
    return cursor;
}

float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

Vector3 WorldPosition(Node* node) { return node ? node->GetWorldTransform().mTrans : Vector3(); }

// The world position of the camera's agent node; false without agent or node.
bool CameraOrigin(Camera* camera, Vector3& out) {
    if (!camera || !camera->mpAgent || !camera->mpAgent->mpNode) return false;
    out = WorldPosition(camera->mpAgent->mpNode);
    return true;
}

Camera* ActiveCameraOf(Scene* scene) { return scene ? scene->GetActiveCamera() : nullptr; }

// The scene of the optional argument of CursorGet3DOrigin and CursorGet3DDirection.
Scene* ArgToSceneOrFirstVisible(lua_State* L) {
    return lua_gettop(L) == 1 ? ScriptArgToScene(L, 1) : GetFirstVisibleScene();
}

// True when ArgToSceneOrFirstVisible read a value, which its reader reported if it gave
// no scene.
bool OptionalSceneGiven(lua_State* L) { return lua_gettop(L) == 1 && !lua_isnil(L, 1); }

// "<function>: no scene with a camera", unless a scene argument gave no scene (reported).
void ReportNoCameraScene(Scene* scene, bool argumentRead, const char* function) {
    if (scene || !argumentRead) ReportScriptError(String(function) + ": no scene with a camera");
}

// --- Confinement and count.

int luaCursorConfine(lua_State* L) {
    GameWindow* window = GameWindow::Get();
    const int n = lua_gettop(L);
    if (!window) {
        lua_settop(L, 0);
        return 0;
    }
    if (n == 0) {
        window->ClipCursorToRenderArea(true);
    } else if (n == 1) {
        if (lua_type(L, 1) == LUA_TBOOLEAN) window->ClipCursorToRenderArea(lua_toboolean(L, 1) != 0);
    } else if (n == 2) {
        if (lua_istable(L, 1) && lua_istable(L, 2)) {
            Vector2 a, b;
            ScriptArgToVector2(L, 1, a);
            ScriptArgToVector2(L, 2, b);
            // Client pixels, which the window's clip takes (not screen pixels).
            const IntSize client = GameWindow::GetClientSize();
            const double w = client.width, h = client.height;
            int32_t left = 0, top = 0, right = 0, bottom = 0;
            // A corner beyond the int range (1e30 is a float) confines nothing.
            if (ScriptNumberToInt(a.x * w, left) && ScriptNumberToInt(a.y * h, top) &&
                ScriptNumberToInt(b.x * w, right) && ScriptNumberToInt(b.y * h, bottom))
                window->ClipCursorToRect(left, top, right, bottom);
            else
                ReportScriptError("CursorConfine: a corner lies beyond the pixel range");
        }
    } else {
        ReportScriptError(String::Format("%s: %d arguments; it takes none, a flag, or two vectors; nothing is confined",
                                         ScriptCalledName(L).c_str(), n));
    }
    lua_settop(L, 0);
    return 0;
}

int luaCursorEnableMultiple(lua_State* L) {
    const bool multiple = ScriptArgToBool(L, 1);
    const int32_t count = lua_gettop(L) >= 2 ? ScriptArgToInt(L, 2) : 1;
    lua_settop(L, 0);
    Cursor::SetMultipleMode(multiple);
    if (count > Cursor::kMaxCursors)
        ReportScriptError(String::Format("CursorEnableMultiple: %d cursors asked, at most %d are made", count,
                                         Cursor::kMaxCursors));
    while (Cursor::GetCount() < count)
        if (!Cursor::Create()) break;
    return 0;
}

// --- Look.

int luaCursorReset(lua_State* L) {
    Cursor* cursor = ArgToCursorOrReport(L, 1);
    lua_settop(L, 0);
    if (cursor) cursor->ApplyProperties();
    return 0;
}

int luaCursorSet(lua_State* L) {
    const Handle<PropertySet> props = ScriptArgToHandle<PropertySet>(L, 1);
    if (!props.GetObject()) {
        lua_settop(L, 0);
        return 0;
    }
    Cursor* cursor = ArgToCursorOrReport(L, 2);
    lua_settop(L, 0);
    if (cursor) cursor->SetProperties(props);
    return 0;
}

int luaCursorSetOffset(lua_State* L) {
    const float x = ScriptArgToFloat(L, 1), y = ScriptArgToFloat(L, 2);
    Cursor* cursor = ArgToCursorOrReport(L, 3);
    lua_settop(L, 0);
    if (cursor) cursor->SetOffset(x, y);
    return 0;
}

int luaCursorSetSize(lua_State* L) {
    const float size = ScriptArgToFloat(L, 1);
    Cursor* cursor = ArgToCursorOrReport(L, 2);
    lua_settop(L, 0);
    if (cursor) cursor->SetSize(size);
    return 0;
}

int luaCursorSetColor(lua_State* L) {
    const Color color{ScriptArgToFloat(L, 1), ScriptArgToFloat(L, 2), ScriptArgToFloat(L, 3),
                      ScriptArgToFloat(L, 4)};
    Cursor* cursor = ArgToCursorOrReport(L, 5);
    lua_settop(L, 0);
    if (cursor) cursor->SetColor(color);
    return 0;
}

// The handle is kept as named, resolved or not.
int luaCursorSetTexture(lua_State* L) {
    const Handle<K3Texture> texture = ScriptArgToHandle<K3Texture>(L, 1);
    Cursor* cursor = ArgToCursorOrReport(L, 2);
    lua_settop(L, 0);
    if (cursor) cursor->SetTexture(texture);
    return 0;
}

int luaCursorGetTexture(lua_State* L) {
    Cursor* cursor = ArgToCursorOrReport(L, 1);
    lua_settop(L, 0);
    if (!cursor) {
        lua_pushnil(L);
        return 1;
    }
    Handle<K3Texture> texture = cursor->GetTexture();
    ScriptPushValue(L, &texture, GetMetaClassDescription<Handle<K3Texture>>());
    return 1;
}

// --- Position and state.

int luaCursorGetPos(lua_State* L) {
    Cursor* cursor = ArgToCursorOrReport(L, 1);
    lua_settop(L, 0);
    if (!cursor) {
        lua_pushnil(L);
        return 1;
    }
    const Vector2 p = Cursor::GetNormalisedPositionByIndex(cursor->GetIndex());
    ScriptPushVector3(L, Vector3(p.x, p.y, 0.0f));
    return 1;
}

int luaCursorGetDevicePos(lua_State* L) {
    Cursor* cursor = ArgToCursorOrReport(L, 1);
    lua_settop(L, 0);
    if (!cursor) {
        lua_pushnil(L);
        return 1;
    }
    const Vector2 p = cursor->GetRenderPosition();
    ScriptPushVector3(L, Vector3(p.x, p.y, 0.0f));
    return 1;
}

int luaCursorSetPos(lua_State* L) {
    Vector2 v;
    ScriptArgToVector2(L, 1, v);
    Cursor* cursor = ArgToCursorOrReport(L, 2);
    lua_settop(L, 0);
    if (!cursor) return 0;
    const Vector2 pixels = GameWindow::NormalizedToClientPixels({Clamp01(v.x), Clamp01(v.y)});
    cursor->SetPosition(static_cast<int32_t>(pixels.x), static_cast<int32_t>(pixels.y));
    return 0;
}

int luaCursorSetAtScreenCenter(lua_State* L) {
    Cursor* cursor = ArgToCursorOrReport(L, 1);
    lua_settop(L, 0);
    if (!cursor) return 0;
    GameWindow* window = GameWindow::Get();
    if (!window) {
        ReportScriptError("CursorSetAtScreenCenter: there is no game window");
        return 0;
    }
    const IntRect client = window->GetClientRect();
    cursor->SetPosition(static_cast<int32_t>(client.Width() / 2.0f), static_cast<int32_t>(client.Height() / 2.0f));
    return 0;
}

int luaCursorHide(lua_State* L) {
    const bool hide = ScriptArgToBool(L, 1);
    Cursor* cursor = ArgToCursorOrReport(L, 2);
    lua_settop(L, 0);
    if (cursor) cursor->SetVisible(!hide);
    return 0;
}

// No cursor: nil without a report.
int luaCursorHidden(lua_State* L) {
    Cursor* cursor = Cursor::GetByIndex(ArgToCursorIndex(L, 1));
    lua_settop(L, 0);
    if (cursor) lua_pushboolean(L, !cursor->IsVisible());
    else lua_pushnil(L);
    return 1;
}

int luaCursorEnable(lua_State* L) {
    const bool enable = ScriptArgToBool(L, 1);
    Cursor* cursor = ArgToCursorOrReport(L, 2);
    lua_settop(L, 0);
    if (cursor) cursor->SetEnabled(enable);
    return 0;
}

int luaCursorIsEnabled(lua_State* L) {
    Cursor* cursor = ArgToCursorOrReport(L, 1);
    lua_settop(L, 0);
    if (cursor) lua_pushboolean(L, cursor->IsEnabled());
    else lua_pushnil(L);
    return 1;
}

// --- Agents and rays.

// The game-selectable agent under the cursor as its script object; nil without a report.
int luaCursorGetAgent(lua_State* L) {
    Cursor* cursor = Cursor::GetByIndex(ArgToCursorIndex(L, 1));
    lua_settop(L, 0);
    Agent* agent = nullptr;
    if (cursor) {
        const IntSize render = GameWindow::GetRenderSize();
        const Vector2 at = cursor->GetRenderPosition();
        if (render.width > 0 && render.height > 0)
            agent = GameWindow::PickAgentAtLogical({at.x / render.width, at.y / render.height}, true);
    }
    // The agent's script object is made when no script has held the agent yet.
    return ScriptPushAgent(L, agent);
}

int luaCursorGet3DOrigin(lua_State* L) {
    Scene* scene = ArgToSceneOrFirstVisible(L);
    Vector3 origin;
    if (!CameraOrigin(ActiveCameraOf(scene), origin)) ReportNoCameraScene(scene, OptionalSceneGiven(L), "CursorGet3DOrigin");
    lua_settop(L, 0);
    ScriptPushVector3(L, origin);
    return 1;
}

int luaCursorGet3DDirection(lua_State* L) {
    Scene* scene = ArgToSceneOrFirstVisible(L);
    Camera* camera = ActiveCameraOf(scene);
    if (!camera) ReportNoCameraScene(scene, OptionalSceneGiven(L), "CursorGet3DDirection");
    lua_settop(L, 0);
    Vector3 direction;
    if (camera) direction = CameraScreenPosToWorldDir(camera, Cursor::GetRenderPositionByIndex(0));
    ScriptPushVector3(L, direction);
    return 1;
}

int luaScreenPosToWorldDir(lua_State* L) {
    const int n = lua_gettop(L);
    Vector2 pos;
    if (n >= 1) ScriptArgToVector2(L, 1, pos);
    Scene* scene = n >= 2 ? ScriptArgToScene(L, 2) : GetFirstVisibleScene();
    Camera* camera = ActiveCameraOf(scene);
    if (!camera) ReportNoCameraScene(scene, n >= 2 && !lua_isnoneornil(L, 2), "ScreenPosToWorldDir");
    lua_settop(L, 0);
    Vector3 direction;
    if (camera) {
        const IntSize render = GameWindow::GetRenderSize();
        const Vector2 pixel{std::trunc(Clamp01(pos.x) * render.width), std::trunc(Clamp01(pos.y) * render.height)};
        direction = CameraScreenPosToWorldDir(camera, pixel);
    }
    ScriptPushVector3(L, direction);
    return 1;
}

// The first point where the ray from the camera through cursor 0 meets the agent's
// game-selectable box; (0, 0, 0) for every failure, without a report.
int luaCursorGetPointOnAgent(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    Vector3 result;
    BoundingBox box;
    Vector3 start;
    if (agent && agent->mpNode && GetGameSelectableBox(agent.get(), box)) {
        Camera* camera = agent->GetActiveCamera();
        if (CameraOrigin(camera, start)) {
            const Vector3 dir = CameraScreenPosToWorldDir(camera, Cursor::GetRenderPositionByIndex(0));
            Vector3 hit;
            if (RayHitsAgentBox(start, start + dir * 10000.0f, agent->mpNode->GetWorldTransform(), box, hit))
                result = hit;
        }
    }
    ScriptPushVector3(L, result);
    return 1;
}

constexpr ScriptFunctionEntry kCursorFunctions[] = {
    {"CursorConfine", &luaCursorConfine},
    {"CursorEnableMultiple", &luaCursorEnableMultiple},
    {"CursorReset", &luaCursorReset},
    {"CursorSet", &luaCursorSet},
    {"CursorGetPos", &luaCursorGetPos},
    {"CursorGetDevicePos", &luaCursorGetDevicePos},
    {"CursorSetPos", &luaCursorSetPos},
    {"CursorSetAtScreenCenter", &luaCursorSetAtScreenCenter},
    {"CursorHide", &luaCursorHide},
    {"CursorHidden", &luaCursorHidden},
    {"CursorEnable", &luaCursorEnable},
    {"CursorIsEnabled", &luaCursorIsEnabled},
    {"CursorSetOffset", &luaCursorSetOffset},
    {"CursorSetSize", &luaCursorSetSize},
    {"CursorSetColor", &luaCursorSetColor},
    {"CursorSetTexture", &luaCursorSetTexture},
    {"CursorGetTexture", &luaCursorGetTexture},
    {"CursorGetAgent", &luaCursorGetAgent},
    {"CursorGet3DOrigin", &luaCursorGet3DOrigin},
    {"CursorGet3DDirection", &luaCursorGet3DDirection},
    {"ScreenPosToWorldDir", &luaScreenPosToWorldDir},
    {"CursorGetPointOnAgent", &luaCursorGetPointOnAgent},
};

} // namespace

void AddCursorScriptFunctions() { AddScriptFunctions(kFamilyCursor, kCursorFunctions, std::size(kCursorFunctions)); }
