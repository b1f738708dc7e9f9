#pragma once
// Display coordinates and the pointer for scripts: conversions between the normalised
// viewport, screen and device spaces (nil without a window), the render size, a click made
// through the engine's own window message path, and the developer key chord. Main thread only.

// Adds the functions to the engine family (for the program's family table).
void AddDisplayScriptFunctions();
