#pragma once
// The walk-animator and look-at script functions: an agent's walk animator (previous
// position, idle and forward controllers, forward animation speed), the world position the
// agent looks at, and the global priority scheme. The walk animator and the skeleton
// instance are the ones attached to the agent's node (never made here). Main thread only.

// The agent property naming the look-at node, and the node used when it holds no String.
constexpr const char* kLookAtTargetNodeNameKey = "Look-at Target Node Name";
constexpr const char* kDefaultLookAtNodeName = "LookHere";

// Adds the functions to the Engine family (for the program's family table).
void AddWalkAnimatorScriptFunctions();
