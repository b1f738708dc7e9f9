#pragma once
// The walk-box script functions: the floor point under the mouse cursor, the nearest
// walkable position, whether a position is walkable, and switching triangles (single ones,
// all, or those around an agent) off and on, and moving a vertex. A walk-boxes argument is
// a resource name or handle; walk boxes that do not load, a missing agent or an index out
// of range make a call do nothing with its empty result. Wrong argument types are reported
// by the shared readers. See docs/walk-boxes.md. Main thread only.

// Adds the WalkBoxes family's functions (for the program's family table).
void AddWalkBoxesScriptFunctions();
