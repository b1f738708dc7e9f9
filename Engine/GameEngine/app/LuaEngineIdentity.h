#pragma once
// What the engine is and where it runs from, for scripts: the project name (cut to 55
// bytes), the executable, the safe-mode and command-line switches, and the preferences
// as a script object. Main thread only.

// Adds the functions to the engine family (for the program's family table).
void AddEngineIdentityScriptFunctions();
