#pragma once
// The Rollovers family of script functions: the cursors' rolled-on and rolled-off callback
// names, forgetting the agents the cursors and the input mapper have rolled onto, and the
// agent's rollover text, text colours and mesh. Main thread only.

// Adds the family's functions (for the program's family table).
void AddRolloverScriptFunctions();
