#pragma once
// What opening and removing scenes asks of the program: the dialog and acting-palette
// resets of removing every scene, the cache frame counter, the running time and the
// open's event frame (through the script event recorder). Part of
// InstallEngineModuleHooks. Main thread only.

void InstallEngineSceneOpenHooks();
