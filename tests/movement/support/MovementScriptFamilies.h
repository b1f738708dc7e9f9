#pragma once
// The script families of the movement test program. The family lists are built once, by
// the first script state of the program, so every movement test that makes a state
// installs this same table in its SetUp (a header of a lower layer's tests may have
// installed its own at start-up).
#include "movement/LuaWalkAnimator.h"
#include "movement/LuaWalkBoxes.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"

namespace movementtest {

inline void AddMovementScriptFamilies() {
    AddScriptManagerFamilies();
    AddWalkAnimatorScriptFunctions();
    AddWalkBoxesScriptFunctions();
}
inline const ScriptFamilyAdder kMovementFamilyAdders[] = {&AddMovementScriptFamilies};

inline void InstallMovementScriptFamilies() { SetScriptFamilyAdders(kMovementFamilyAdders, 1); }

} // namespace movementtest
