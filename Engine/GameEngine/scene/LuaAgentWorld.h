#pragma once
// The Agents family's world placement functions: an agent's rotation and position in world
// space, whatever node its root hangs under. Angles cross in degrees (a table x, y, z),
// rotations as a quaternion table x, y, z, w. Without an agent the getters give nil and the
// setters do nothing, with no report of their own. Main thread only.

// Adds AgentGetWorldRot, AgentGetWorldRotQuat, AgentSetWorldRot, AgentSetWorldRotFromQuat
// and AgentSetWorldPos to the Agents family.
void AddAgentWorldScriptFunctions();
