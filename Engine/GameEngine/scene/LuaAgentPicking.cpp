#include "scene/LuaAgentPicking.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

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
#include "script/ScriptPropertyValues.h"
#include "script/ScriptValues.h"

namespace {

const Symbol kGameSelectableKey("Game Selectable");
constexpr float kPixelLimit = 1073741824.0f; // 2^30

int PushBool(lua_State* L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

// A pixel coordinate held where the hit tests can still turn it into an int.
int32_t ToPixel(float value) {
    if (std::isnan(value)) return -int32_t(kPixelLimit);
    return ScriptNumberToIntClamped(std::clamp(value, -kPixelLimit, kPixelLimit));
}

// The window-client pixel of a position given as fractions of the render area.
void LogicalToClientPixel(Vector2 position, int32_t& px, int32_t& py) {
    int32_t width = 0, height = 0, ox = 0, oy = 0;
    CameraHostRenderSize(width, height);
    CameraHostRenderOffset(ox, oy);
    px = ToPixel(float(width) * position.x + float(ox));
    py = ToPixel(float(height) * position.y + float(oy));
}

Agent* AgentOf(Selectable* selectable) { return selectable ? selectable->mpAgent.get() : nullptr; }

Selectable* SelectableOf(const Ptr<Agent>& agent) { return Selectable::Get(agent.get()); }

// (position, [game-selectable only = true], [scene]): the shared arguments of the picks.
struct PickArgs {
    Vector2 position;
    bool gameSelectableOnly = true;
    Scene* scene = nullptr;
};

PickArgs ReadPickArgs(lua_State* L, int n) {
    PickArgs args;
    ScriptArgToVector2(L, 1, args.position);
    if (ScriptArgPassed(n, 2)) args.gameSelectableOnly = lua_toboolean(L, 2) != 0;
    if (ScriptArgPassed(n, 3)) args.scene = ScriptArgToScene(L, 3);
    return args;
}

// The window-client pixel of cursor n; false without that cursor.
bool CursorClientPixel(int32_t cursor, int32_t& px, int32_t& py) {
    float x = 0.0f, y = 0.0f;
    if (!CameraHostCursorRenderPosition(cursor, x, y)) return false;
    // The hit tests take client pixels and move them into the render area themselves.
    int32_t ox = 0, oy = 0;
    CameraHostRenderOffset(ox, oy);
    px = ToPixel(float(ToPixel(x)) + float(ox));
    py = ToPixel(float(ToPixel(y)) + float(oy));
    return true;
}

// Only while the window exists, as the window's own picking.
Agent* PickAtClientPixel(int32_t px, int32_t py, bool gameSelectableOnly, Scene* scene) {
    if (!CameraHostHasWindow()) return nullptr;
    return AgentOf(Selectable::FindAtScreenPos(px, py, gameSelectableOnly, scene));
}

// ---- picking

int luaAgentAtCursorPos(lua_State* L) {
    ScriptBeginCall(L);
    lua_settop(L, 0);
    int32_t px = 0, py = 0;
    Agent* agent = CursorClientPixel(0, px, py) ? PickAtClientPixel(px, py, true, nullptr) : nullptr;
    return ScriptPushAgent(L, agent);
}

int luaAgentAtScreenPos(lua_State* L) {
    const int n = ScriptBeginCall(L);
    const PickArgs args = ReadPickArgs(L, n);
    lua_settop(L, 0);
    int32_t px = 0, py = 0;
    LogicalToClientPixel(args.position, px, py);
    return ScriptPushAgent(L, PickAtClientPixel(px, py, args.gameSelectableOnly, args.scene));
}

int luaAgentAtLogicalScreenPos(lua_State* L) {
    const int n = ScriptBeginCall(L);
    const PickArgs args = ReadPickArgs(L, n);
    lua_settop(L, 0);
    Selectable* hit =
        Selectable::FindAtLogicalScreenPos(args.position.x, args.position.y, args.gameSelectableOnly, args.scene);
    return ScriptPushAgent(L, AgentOf(hit));
}

// Every hit, nearest first; nil for none.
int luaAgentsAtLogicalScreenPos(lua_State* L) {
    const int n = ScriptBeginCall(L);
    const PickArgs args = ReadPickArgs(L, n);
    lua_settop(L, 0);
    SelectionHitSet hits;
    Selectable::CollectAtLogicalScreenPos(hits, args.position.x, args.position.y, args.gameSelectableOnly,
                                          args.scene);
    if (hits.empty()) return ScriptReturnNil(L);
    std::vector<Agent*> agents;
    for (const SelectionHit& hit : hits) agents.push_back(hit.mpAgent.get());
    return ScriptPushAgentTable(L, agents);
}

int luaAgentIsUnderCursor(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    int32_t px = 0, py = 0;
    const bool hit = agent && CursorClientPixel(0, px, py) && Selectable::IsAgentHitAtScreenPos(agent.get(), px, py);
    return PushBool(L, hit);
}

int luaIsAgentAtLogicalScreenPos(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Vector2 position;
    ScriptArgToVector2(L, 2, position);
    lua_settop(L, 0);
    return PushBool(L, agent && Selectable::IsAgentHitAtLogicalScreenPos(agent.get(), position.x, position.y));
}

// ---- selection boxes

// (agent, other) with both boxes placed in the world by their agents' transforms; false
// unless both agents have a Selectable.
int CompareBoxes(lua_State* L, bool (*test)(const BoundingBox&, const Transform&, const BoundingBox&,
                                            const Transform&)) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Ptr<Agent> other = ScriptArgToAgent(L, 2);
    lua_settop(L, 0);
    Selectable* a = SelectableOf(agent);
    Selectable* b = SelectableOf(other);
    if (!a || !b) return PushBool(L, false);
    return PushBool(L, test(a->mBoundingBox, agent->GetWorldTransform(), b->mBoundingBox, other->GetWorldTransform()));
}

int luaAgentCollide(lua_State* L) { return CompareBoxes(L, &OrientedBoxesIntersect); }

int luaAgentContaining(lua_State* L) { return CompareBoxes(L, &OrientedBoxContainsBox); }

int luaAgentSelectionIsOccluded(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    return PushBool(L, SelectableOf(agent) && Selectable::IsSelectionOccluded(agent.get()));
}

int luaAgentIsOnScreen(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    Selectable* s = SelectableOf(agent);
    Camera* camera = s ? agent->GetActiveCamera() : nullptr;
    if (!camera) return PushBool(L, false);
    const Transform world = agent->GetWorldTransform();
    return PushBool(L, camera->IsBoxVisible(s->mBoundingBox, world.mRot, world.mTrans, Vector3(1.0f, 1.0f, 1.0f)));
}

// (agent, [world]): the world flag counts only with exactly two arguments.
int luaAgentGetSelectionCenter(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const bool world = n == 2 && lua_toboolean(L, 2);
    lua_settop(L, 0);
    Selectable* s = SelectableOf(agent);
    if (!s) return ScriptReturnNil(L);
    const Vector3 centre = s->mBoundingBox.Center();
    ScriptPushVector3(L, world ? agent->GetWorldTransform().TransformPoint(centre) : centre);
    return 1;
}

// Bits 0, 1 and 2 of the index pick the minimum of x, y and z; clear bits the maximum.
int luaAgentGetCorner(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const int32_t index = ScriptArgToInt(L, 2);
    lua_settop(L, 0);
    Vector3 corner;
    if (Selectable* s = SelectableOf(agent)) {
        const BoundingBox& box = s->mBoundingBox;
        corner.x = (index & 1) ? box.mMin.x : box.mMax.x;
        corner.y = (index & 2) ? box.mMin.y : box.mMax.y;
        corner.z = (index & 4) ? box.mMin.z : box.mMax.z;
    }
    ScriptPushVector3(L, corner);
    return 1;
}

// The value is converted from the stack, so it is stored before the stack is emptied; the
// key's callback makes the Selectable follow.
int luaAgentSetSelectable(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    if (agent) {
        Handle<PropertySet> props;
        ScriptArgToTypedValueFromHandle(agent->GetProperties(props), kGameSelectableKey, L, 2);
    }
    lua_settop(L, 0);
    return 0;
}

constexpr ScriptFunctionEntry kAgentPickingFunctions[] = {
    {"AgentAtCursorPos", &luaAgentAtCursorPos},
    {"AgentAtScreenPos", &luaAgentAtScreenPos},
    {"AgentAtLogicalScreenPos", &luaAgentAtLogicalScreenPos},
    {"AgentsAtLogicalScreenPos", &luaAgentsAtLogicalScreenPos},
    {"AgentIsUnderCursor", &luaAgentIsUnderCursor},
    {"IsAgentAtLogicalScreenPos", &luaIsAgentAtLogicalScreenPos},
    {"AgentCollide", &luaAgentCollide},
    {"AgentContaining", &luaAgentContaining},
    {"AgentSelectionIsOccluded", &luaAgentSelectionIsOccluded},
    {"AgentIsOnScreen", &luaAgentIsOnScreen},
    {"AgentGetSelectionCenter", &luaAgentGetSelectionCenter},
    {"AgentGetCorner", &luaAgentGetCorner},
    {"AgentSetSelectable", &luaAgentSetSelectable},
};

} // namespace

void AddAgentPickingScriptFunctions() {
    AddScriptFunctions(kFamilyAgents, kAgentPickingFunctions, std::size(kAgentPickingFunctions));
}
