#pragma once
// The rendering family of script functions: render a frame at once, switch rendering on
// and off or hold it back, the screen size and aspect ratio, the display modes, the render
// quality level, gamma, the after effects, a texture shown full screen, effect variants
// preloaded and the agent-selection after effect. The switches they change belong to the
// frame step (GameEngine), the render device, the after-effect state and the effects;
// functions for features this engine does not have read their arguments and return
// nothing. Main thread only.

// Adds the family's functions (for the program's family table).
void AddRenderingScriptFunctions();

