#pragma once
// The style idle script functions: StyleIdleUsePersistentBehavior,
// StyleIdleSetPersistentBehavior, StyleIdleSetManualControl (the Style module's process-wide
// switches) and StyleGuideSetMoodGroupIdle (puts an idle into a group of a style guide's
// palette class). No function raises a Lua error; an argument of the wrong type reads as
// nothing (0, "", an empty handle) after one "ScriptError" report naming the function.
// Main thread only.

// Adds the functions to the idle family (for the program's family table).
void AddStyleIdleScriptFunctions();
