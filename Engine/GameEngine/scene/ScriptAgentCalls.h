#pragma once
// The calling pattern of the Agent and Scene script functions, and the readers and pushers
// they share. Every function:
//   1. notes the argument count n (ScriptBeginCall; nil arguments count) and makes room
//      for two results;
//   2. reads every argument it uses, in order (an optional argument counts as passed when
//      n reaches its position, even when it is nil: ScriptArgPassed);
//   3. empties the stack (lua_settop(L, 0));
//   4. acts, pushes its results and answers how many it pushed.
// None raises a Lua error: bad input gives the function's stated result and, where stated,
// a "ScriptError" report (ReportScriptError) or a report without channel
// (ReportScriptFailure). See docs/scene-script-functions.md. Main thread only.
#include <cstdint>

#include "core/Ptr.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/Vector.h"
#include "scene/Agent.h"
#include "scene/Node.h"

struct lua_State;
class Agent;
class Scene;

// The agent's root node; null without agent or node.
inline Node* ScriptAgentNode(const Ptr<Agent>& agent) { return agent ? agent->mpNode : nullptr; }
// The T attached to the agent's root node under the empty name, never made here; null
// without one.
template <class T> T* ScriptAgentObject(const Ptr<Agent>& agent) {
    Node* node = ScriptAgentNode(agent);
    return node ? node->GetObjData<T>(Symbol(), false) : nullptr;
}

// Steps 1 and 2 of the pattern: answers n.
int ScriptBeginCall(lua_State* L);
inline bool ScriptArgPassed(int n, int index) { return n >= index; }

// A name: a string, or a number as its text; false (out untouched) for anything else.
bool ScriptArgToName(lua_State* L, int index, String& out);

// Degrees and radians as scripts give and take them (single-precision constants).
constexpr float kScriptDegreesToRadians = 0.017453292f;
constexpr float kScriptRadiansToDegrees = 57.295776f;
// An Euler vector in degrees as a quaternion (SetEuler on the angles in radians).
Quaternion ScriptEulerDegreesToQuaternion(const Vector3& degrees);
// A vector read only when the value is a table; otherwise fallback.
Vector3 ScriptArgToVectorIfTable(lua_State* L, int index, const Vector3& fallback);

// The agent's proxy, or nil for null. Answers 1.
int ScriptPushAgent(lua_State* L, Agent* agent);
// The proxy of the scene's resource record, or nil (null, or a scene held by no record).
// Answers 1.
int ScriptPushScene(lua_State* L, Scene* scene);
// A table 1..n of the agents' proxies.
template <class Agents> int ScriptPushAgentTable(lua_State* L, const Agents& agents);
void ScriptPushEmptyTable(lua_State* L);
void ScriptAppendAgent(lua_State* L, int tableIndex, int position, Agent* agent);

template <class Agents> int ScriptPushAgentTable(lua_State* L, const Agents& agents) {
    ScriptPushEmptyTable(L);
    int position = 0;
    for (Agent* agent : agents) ScriptAppendAgent(L, -1, ++position, agent);
    return 1;
}
