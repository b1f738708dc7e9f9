#pragma once
// The adders of the script-function families that work on the program itself: the
// frame clocks, the display and pointer, and what the engine is and where it runs from.
// They join the program's table in ScriptFamilyTable.cpp.
void AddFrameTimeScriptFunctions();
void AddDisplayScriptFunctions();
void AddEngineIdentityScriptFunctions();
