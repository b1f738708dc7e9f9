#pragma once
// The selection modules of the scene folder: Selectable, Trigger, Rollover and PathTo.
// Main thread only.

// Fills their attach slots and module-file writers (AgentModules.h).
void InstallSelectionModules();
// Empties the same slots and writers.
void UninstallSelectionModules();
