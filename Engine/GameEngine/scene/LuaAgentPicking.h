#pragma once
// The Agents family's picking and selection-box functions: which agent lies under a
// screen position (a fraction of the render area, or a window-client pixel made from it)
// or under cursor 0, whether an agent is hit there, and queries on an agent's selection
// box (its Selectable, never made here): collision, containment, occlusion, visibility,
// centre and corners, and its "Game Selectable" key.
//
// Screen positions reach Selectable's hit tests as they expect them: logical positions as
// given, pixels as window-client pixels (render pixel plus the render offset of the window
// hook, renderdevice/CameraHost.h; w * x + offset, truncated toward zero, for AgentAtScreenPos).
// A pixel far outside any window (or no number) is held at +-2^30, still off the area.
// Picking by pixel or cursor needs the window; nothing needs more than that. No function
// raises a Lua error. See docs/scene-agent-scripts.md. Main thread only.

// Adds AgentAtCursorPos, AgentAtScreenPos, AgentAtLogicalScreenPos,
// AgentsAtLogicalScreenPos, AgentIsUnderCursor, IsAgentAtLogicalScreenPos, AgentCollide,
// AgentContaining, AgentSelectionIsOccluded, AgentIsOnScreen, AgentGetSelectionCenter,
// AgentGetCorner and AgentSetSelectable to the Agents family.
void AddAgentPickingScriptFunctions();
