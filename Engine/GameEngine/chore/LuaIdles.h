#pragma once
// The idle-slot script functions: IdleGetSlotDefaults (the slot defaults in the preferences
// or their parents, as a script value) and the IdleSetSlotDefaults… setters that change
// such a value in place. No function raises a script error; a bad argument is reported and
// changes nothing. Main thread only.

// Adds the functions to the idle family (for the program's family table).
void AddIdleScriptFunctions();
