#pragma once
// The platform family of script functions: the store platforms, questions about the
// machine, the user and the network, URLs and store pages, the platform's global
// key/value store, achievements, statistics, presence and sign-in, and the functions of
// other platforms kept as stubs with fixed answers. They ask the one Platform object;
// without one they answer false, "", nil or nothing. Main thread only.

// Adds the family's functions (for the program's family table).
void AddPlatformScriptFunctions();
