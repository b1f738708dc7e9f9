#pragma once
// The GameLogic script functions over the game-logic property set (scene/GameLogic.h):
// GameLogicSet (a property set argument becomes the parent; an empty one clears the set),
// GameLogicGet (the set's record proxy), GameLogicSetAgent (no agent: nothing),
// GameLogicClear and GameLogicSetChangedCallback (accepted, ignored). No function raises a
// Lua error. Main thread only.

// Adds the functions to the GameLogic family (for the program's family table).
void AddGameLogicScriptFunctions();
