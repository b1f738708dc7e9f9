#pragma once
// How the maths functions reach an agent's selection box, which lives in the scene layer.
// The scene's selection modules install the reader (InstallSelectionModules); until then no
// argument gives a box. Main thread only.
struct BoundingBox;
struct Transform;
struct lua_State;

// Reads the agent argument at index (as the Agent functions read it) and gives the box of
// its Selectable as stored (in the agent's frame) and the agent's world transform, which
// places it; false without agent or Selectable (none is made).
using ScriptAgentBoxReader = bool (*)(lua_State* L, int index, BoundingBox& box, Transform& world);

// Null removes the reader.
void SetScriptAgentBoxReader(ScriptAgentBoxReader reader);
// The installed reader's answer; false without one.
bool ScriptArgToAgentSelectionBox(lua_State* L, int index, BoundingBox& box, Transform& world);
