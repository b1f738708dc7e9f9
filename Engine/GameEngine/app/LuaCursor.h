#pragma once
// The cursor family of script functions: the on-screen cursors' position, visibility,
// enabled state and look, the confinement of the system pointer, and the rays from the
// active camera through the cursor or a screen position. A cursor index argument is
// optional, rounded to the nearest integer (ties to even), 0 when absent or not a number.
// Scenes, cameras and selectable boxes are reached through SceneScriptServices, which
// answer "none" until the scene runtime fills them. Main thread only.

// Adds the family's functions (for the program's family table).
void AddCursorScriptFunctions();
