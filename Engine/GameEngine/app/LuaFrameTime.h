#pragma once
// The frame counter and game clocks for scripts, the speed of game time (held between 0
// and 10; a negative or non-number scale stops it) and the play time of this run in the
// preferences. Main thread only.

// Adds the functions to the engine and engine-callback families (for the program's table).
void AddFrameTimeScriptFunctions();
