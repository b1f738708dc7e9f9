#pragma once
// The Agents family's local transform functions: an agent's position and rotation relative
// to its parent (of its root node or of a named joint of its skeleton), turns, facing,
// forward and right directions, conversions between the agent's frame and the world,
// angles and distances, the size of a pixel at the agent, and whether its skeleton has a
// joint. Angles cross in degrees. Without an agent the getters give nil (0 for distances,
// 0 and 0 for angles, 1.0 for the pixel scale, false for the queries) and the setters do
// nothing, with no report. A non-empty joint name that the skeleton lacks gives one
// "ScriptError" report. See docs/scene-agent-scripts.md. Main thread only.
// Joints are found through anim's findSklNodeData (scene/AgentAnimationHooks.h); unset,
// no joint is found.

// Adds AgentSetPos, AgentGetPos, AgentGetWorldPos, AgentGetRot, AgentGetQuat, AgentSetRot,
// AgentSetRotFromQuat, AgentIncYRot, AgentIncRot, AgentFacePos, AgentTurnTowards,
// AgentGetForwardVec, AgentGetRightVec, AgentLocalToWorld, AgentWorldToLocal,
// AgentRotateToWorld, AgentRotateToLocal, AgentGetAnglesTo, AgentDistanceToAgent,
// AgentGetPixelScale and AgentHasNode to the Agents family.
void AddAgentTransformScriptFunctions();
