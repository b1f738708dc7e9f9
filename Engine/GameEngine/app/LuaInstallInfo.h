#pragma once
// The install-information family of script functions: where and how the installer put
// the game. The records are values of the settings store (the registry's place), read
// directly whatever the platform object: the group is the game name the script gives
// (the empty name is the group "", the maker's own). Executables have no application
// paths here, so GetInstallPath answers nil. Main thread only.

// Adds the family's functions (for the program's family table).
void AddInstallInfoScriptFunctions();
