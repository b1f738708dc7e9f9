#pragma once
// The Agents family's screen and cursor functions: where an agent (or the centre of its
// selection box) lies on screen through its scene's active camera or a named camera agent's
// camera, and where in the world a screen position or cursor 0 lies, to read it or to move
// the agent there. They follow the calling pattern of ScriptAgentCalls.h and raise no Lua
// error. Without a camera the screen getters give (0, 0, 0), the world getters nil, and the
// setters move nothing (docs/scene-agent-scripts.md). Main thread only.

// Adds AgentGetScreenPos, AgentGetLogicalScreenPos, AgentGetSelectionScreenPos,
// AgentSetWorldPosFromScreenPos, AgentSetWorldPosFromLogicalScreenPos,
// AgentGetWorldPosFromScreenPos, AgentSetWorldPosFromCursorPos and
// AgentGetWorldPosFromCursorPos to the Agents family.
void AddAgentScreenScriptFunctions();
