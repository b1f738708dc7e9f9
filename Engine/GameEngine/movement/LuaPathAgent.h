#pragma once
// The PathAgent script functions: walk agents along paths (and wait for them), stop them,
// read and set their speed, ask about the current path, and turn or place agents toward a
// point, another agent or the camera. A missing agent gives nil, false, 0 or the zero
// vector without a report; wrong argument types are reported by the shared readers. See
// docs/movement.md. Main thread only.

// Adds the PathMovement family's functions (for the program's family table).
void AddPathAgentScriptFunctions();
