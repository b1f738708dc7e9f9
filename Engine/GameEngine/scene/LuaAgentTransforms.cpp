#include "scene/LuaAgentTransforms.h"

#include <cmath>
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/SceneScriptServices.h"
#include "scene/ScriptAgentCalls.h"
#include "scene/AgentAnimationHooks.h"
#include "scene/SkeletonInstance.h"
#include "script/ScriptEngineHost.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

const Vector3 kForward(0.0f, 0.0f, 1.0f);
const Vector3 kRight(-1.0f, 0.0f, 0.0f);

SkeletonInstance* SkeletonOf(Agent& agent) {
    return agent.mpNode ? agent.mpNode->GetObjData<SkeletonInstance>(Symbol(), false) : nullptr;
}

// A joint of the agent's skeleton: its name must be one of the skeleton resource's joints
// and the instance must hold the joint.
Node* FindJoint(Agent& agent, Symbol name) {
    SkeletonInstance* instance = SkeletonOf(agent);
    Skeleton* skeleton = instance ? instance->mhSkeleton.GetObject() : nullptr;
    const auto find = GetAgentAnimationHooks().findSklNodeData;
    if (!skeleton || skeleton->FindEntryIndex(name) < 0 || !find) return nullptr;
    SklNodeData* joint = find(*instance, name);
    return joint ? &joint->mNode : nullptr;
}

// Any node the instance names (joints and the nodes animation adds).
Node* FindInstanceNode(Agent& agent, Symbol name) {
    SkeletonInstance* instance = SkeletonOf(agent);
    Node* (*find)(SkeletonInstance*, Symbol) = GetAgentHooks().skeletonFindNode;
    return instance && find ? find(instance, name) : nullptr;
}

// The optional node name argument: absent, no string or empty means the root.
struct NodeName {
    String text;
    bool given = false;
};
NodeName ReadNodeName(lua_State* L, int n, int index) {
    NodeName name;
    if (ScriptArgPassed(n, index) && ScriptArgToName(L, index, name.text)) name.given = !name.text.empty();
    return name;
}

// The root, or the named joint (byInstance: any node the instance names); null with one
// report when the name finds none. Null without report for an agent without root.
Node* PickNode(const char* function, Agent& agent, const NodeName& name, bool byInstance = false) {
    if (!agent.mpNode) return nullptr;
    if (!name.given) return agent.mpNode;
    const Symbol symbol(name.text);
    if (Node* node = byInstance ? FindInstanceNode(agent, symbol) : FindJoint(agent, symbol)) return node;
    ReportScriptError(String(function) + ": \"" + agent.mName + "\" has no node \"" + name.text + "\"");
    return nullptr;
}

// ---- positions and rotations of a node

int luaAgentSetPos(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Node* node = ScriptAgentNode(agent);
    Vector3 pos;
    // A missing agent leaves the vector unread; no position (reported) moves nothing.
    const bool given = node && ScriptArgToPosition(L, 2, pos);
    lua_settop(L, 0);
    if (given) {
        node->mLocalXform.mTrans = pos;
        node->InvalidateWorldTransform();
    }
    return 0;
}

int luaAgentGetPos(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const NodeName name = ReadNodeName(L, n, 2);
    lua_settop(L, 0);
    Node* node = agent ? PickNode("AgentGetPos", *agent, name) : nullptr;
    return node ? ScriptPushVector3(L, node->mLocalXform.mTrans) : ScriptReturnNil(L);
}

int luaAgentGetWorldPos(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const NodeName name = ReadNodeName(L, n, 2);
    lua_settop(L, 0);
    Node* node = agent ? PickNode("AgentGetWorldPos", *agent, name, true) : nullptr;
    return node ? ScriptPushVector3(L, node->GetWorldTransform().mTrans) : ScriptReturnNil(L);
}

int luaAgentGetRot(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const NodeName name = ReadNodeName(L, n, 2);
    lua_settop(L, 0);
    if (!ScriptAgentNode(agent)) return ScriptReturnNil(L);
    Vector3 euler;
    if (Node* node = PickNode("AgentGetRot", *agent, name)) {
        node->mLocalXform.mRot.GetEuler(euler.x, euler.y, euler.z);
        euler = euler * kScriptRadiansToDegrees;
    }
    return ScriptPushVector3(L, euler);
}

int luaAgentGetQuat(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const NodeName name = ReadNodeName(L, n, 2);
    lua_settop(L, 0);
    if (!ScriptAgentNode(agent)) return ScriptReturnNil(L);
    Node* node = PickNode("AgentGetQuat", *agent, name);
    return node ? ScriptPushQuaternion(L, node->mLocalXform.mRot) : 0;
}

void SetLocalRot(const char* function, const Ptr<Agent>& agent, const NodeName& name, const Quaternion& rot) {
    Node* node = agent ? PickNode(function, *agent, name) : nullptr;
    if (!node) return;
    node->mLocalXform.mRot = rot;
    node->InvalidateWorldTransform();
}

int luaAgentSetRot(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Vector3 degrees;
    ScriptArgToVector3(L, 2, degrees);
    const NodeName name = ReadNodeName(L, n, 3);
    lua_settop(L, 0);
    SetLocalRot("AgentSetRot", agent, name, ScriptEulerDegreesToQuaternion(degrees));
    return 0;
}

int luaAgentSetRotFromQuat(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Quaternion rot;
    ScriptArgToQuaternion(L, 2, rot);
    const NodeName name = ReadNodeName(L, n, 3);
    lua_settop(L, 0);
    SetLocalRot("AgentSetRotFromQuat", agent, name, rot); // stored as given, not normalised
    return 0;
}

// ---- turns

// local rotation := local rotation x turn, about the agent's own axes.
void TurnLocally(Node& node, const Quaternion& turn) {
    node.mLocalXform.mRot = node.mLocalXform.mRot * turn;
    node.InvalidateWorldTransform();
}

// The axis is not normalised first: a longer axis changes the angle once q is normalised.
void IncRot(Node* node, const Vector3& axis, float degrees) {
    if (!node) return;
    Quaternion turn;
    turn.SetAxisAngle(axis, degrees * kScriptDegreesToRadians);
    TurnLocally(*node, turn);
}

int luaAgentIncYRot(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const float degrees = ScriptArgToFloat(L, 2);
    lua_settop(L, 0);
    IncRot(ScriptAgentNode(agent), Vector3(0.0f, 1.0f, 0.0f), degrees);
    return 0;
}

int luaAgentIncRot(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Vector3 axis;
    ScriptArgToVector3(L, 2, axis);
    const float degrees = ScriptArgToFloat(L, 3);
    lua_settop(L, 0);
    IncRot(ScriptAgentNode(agent), axis, degrees);
    return 0;
}

int luaAgentFacePos(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Node* node = ScriptAgentNode(agent);
    Vector3 target;
    const bool given = node && ScriptArgToPosition(L, 2, target);
    lua_settop(L, 0);
    if (given) node->FaceWorldPos(target);
    return 0;
}

int luaAgentTurnTowards(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const float degreesPerSecond = ScriptArgToFloat(L, 2);
    Node* node = ScriptAgentNode(agent);
    Vector3 target;
    const bool given = node && ScriptArgToPosition(L, 3, target);
    lua_settop(L, 0);
    if (!given) {
        lua_pushboolean(L, 0);
        return 1;
    }
    const float step = degreesPerSecond * kScriptDegreesToRadians * GetScriptEngineHost().GetFrameTime();
    const Vector3 d = node->GetWorldTransform().InverseTransformPoint(target);
    float yaw = std::atan2(d.x, d.z);
    // A step of 0 never arrives: |yaw| >= 0 always holds.
    const bool facing = !(std::fabs(yaw) >= step);
    if (!facing) yaw = yaw > 0.0f ? step : yaw < 0.0f ? -step : 0.0f;
    Quaternion turn;
    turn.SetEuler(0.0f, yaw, 0.0f);
    TurnLocally(*node, turn);
    lua_pushboolean(L, facing);
    return 1;
}

// ---- directions and frames

int PushDirection(lua_State* L, const Vector3& axis) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    // Only a call of exactly two arguments reads the flag: (a, true, nil) stays local.
    const bool world = n == 2 && lua_toboolean(L, 2);
    lua_settop(L, 0);
    Node* node = ScriptAgentNode(agent);
    if (!node) return ScriptReturnNil(L);
    const Quaternion& rot = world ? node->GetWorldTransform().mRot : node->mLocalXform.mRot;
    return ScriptPushVector3(L, QuaternionRotateVector(axis, rot));
}

int luaAgentGetForwardVec(lua_State* L) { return PushDirection(L, kForward); }
int luaAgentGetRightVec(lua_State* L) { return PushDirection(L, kRight); }

enum class Conversion { LocalToWorld, WorldToLocal, RotateToWorld, RotateToLocal };

template <Conversion kind> int luaConvert(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Vector3 v;
    ScriptArgToVector3(L, 2, v);
    lua_settop(L, 0);
    Node* node = ScriptAgentNode(agent);
    if (!node) return ScriptReturnNil(L);
    const Transform& world = node->GetWorldTransform();
    switch (kind) {
    case Conversion::LocalToWorld: v = world.TransformPoint(v); break;
    case Conversion::WorldToLocal: v = world.InverseTransformPoint(v); break;
    case Conversion::RotateToWorld: v = QuaternionRotateVector(v, world.mRot); break;
    case Conversion::RotateToLocal: v = QuaternionRotateVector(v, world.mRot.Conjugate()); break;
    }
    return ScriptPushVector3(L, v);
}

// ---- angles, distances and scale

int luaAgentGetAnglesTo(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Node* node = ScriptAgentNode(agent);
    Vector3 target, offset;
    const bool given = node && ScriptArgToPosition(L, 2, target) &&
                       (!ScriptArgPassed(n, 3) || ScriptArgToPosition(L, 3, offset));
    lua_settop(L, 0);
    float theta = 0.0f, phi = 0.0f;
    if (given) {
        const Vector3 d = node->GetWorldTransform().InverseTransformPoint(target - offset);
        const float lengthSquared = d.LengthSquared();
        const float r = lengthSquared < 1e-20f ? 1.0f : std::sqrt(lengthSquared);
        theta = std::atan2(d.x / r, d.z / r);
        phi = -std::asin(d.y / r);
    }
    ScriptPushNumber(L, theta * kScriptRadiansToDegrees);
    ScriptPushNumber(L, phi * kScriptRadiansToDegrees);
    return 2;
}

int luaAgentDistanceToAgent(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> a = ScriptArgToAgent(L, 1);
    Ptr<Agent> b = ScriptArgToAgent(L, 2);
    lua_settop(L, 0);
    const float distance = a && b ? std::sqrt(DistanceSquared(a->GetWorldPos(), b->GetWorldPos())) : 0.0f;
    return ScriptPushNumber(L, distance);
}

int luaAgentGetPixelScale(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    Camera* camera = agent ? agent->GetActiveCamera() : nullptr;
    return ScriptPushNumber(L, camera ? camera->GetViewScaleAt(agent->GetWorldPos()) : 1.0f);
}

int luaAgentHasNode(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    String name;
    ScriptArgToName(L, 2, name);
    lua_settop(L, 0);
    // A query: a missing joint is its answer, not a report.
    lua_pushboolean(L, agent && !name.empty() && FindJoint(*agent, Symbol(name)) != nullptr);
    return 1;
}

constexpr ScriptFunctionEntry kAgentTransformFunctions[] = {
    {"AgentSetPos", &luaAgentSetPos},
    {"AgentGetPos", &luaAgentGetPos},
    {"AgentGetWorldPos", &luaAgentGetWorldPos},
    {"AgentGetRot", &luaAgentGetRot},
    {"AgentGetQuat", &luaAgentGetQuat},
    {"AgentSetRot", &luaAgentSetRot},
    {"AgentSetRotFromQuat", &luaAgentSetRotFromQuat},
    {"AgentIncYRot", &luaAgentIncYRot},
    {"AgentIncRot", &luaAgentIncRot},
    {"AgentFacePos", &luaAgentFacePos},
    {"AgentTurnTowards", &luaAgentTurnTowards},
    {"AgentGetForwardVec", &luaAgentGetForwardVec},
    {"AgentGetRightVec", &luaAgentGetRightVec},
    {"AgentLocalToWorld", &luaConvert<Conversion::LocalToWorld>},
    {"AgentWorldToLocal", &luaConvert<Conversion::WorldToLocal>},
    {"AgentRotateToWorld", &luaConvert<Conversion::RotateToWorld>},
    {"AgentRotateToLocal", &luaConvert<Conversion::RotateToLocal>},
    {"AgentGetAnglesTo", &luaAgentGetAnglesTo},
    {"AgentDistanceToAgent", &luaAgentDistanceToAgent},
    {"AgentGetPixelScale", &luaAgentGetPixelScale},
    {"AgentHasNode", &luaAgentHasNode},
};

} // namespace

void AddAgentTransformScriptFunctions() {
    AddScriptFunctions(kFamilyAgents, kAgentTransformFunctions, std::size(kAgentTransformFunctions));
}
