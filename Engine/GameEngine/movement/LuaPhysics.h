#pragma once
// The physics script functions: start a timed move of an agent (to or through a target, by
// time or speed, or from a velocity and an acceleration), stop one or all moves, ask where
// a move has got to, and add the script functions called when a move ends. An agent
// argument that finds no agent makes every function do nothing (PhysicsGetMovingAgentPos
// gives (0, 0, 0)); wrong argument types are reported by the shared readers. See
// docs/movement.md. Main thread only.

// Adds the Physics family's functions (for the program's family table).
void AddPhysicsScriptFunctions();
