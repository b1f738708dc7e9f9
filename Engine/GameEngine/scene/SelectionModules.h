#pragma once
// The selection modules of the scene folder: Selectable, Trigger, Rollover and PathTo.
// Main thread only.

// Fills their attach slots and module-file writers (AgentModules.h), the trigger step of
// removing every scene (SceneOpening.h) and the scene functions' list of game-selectable
// agents (LuaScenes.h) and the maths functions' agent selection box (script/ScriptAgentBox.h).
void InstallSelectionModules();
// Empties the same slots.
void UninstallSelectionModules();
