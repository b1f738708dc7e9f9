#pragma once
// The script families of the movement tests that make a script state.
#include "movement/LuaPathAgent.h"
#include "movement/LuaPhysics.h"
#include "movement/LuaWalkAnimator.h"
#include "movement/LuaWalkBoxes.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"

namespace movementtest {

inline void AddMovementScriptFamilies() {
    AddScriptManagerFamilies();
    AddWalkAnimatorScriptFunctions();
    AddWalkBoxesScriptFunctions();
    AddPathAgentScriptFunctions();
    AddPhysicsScriptFunctions();
}
inline const ScriptFamilyAdder kMovementFamilyAdders[] = {&AddMovementScriptFamilies};

// Makes the next script state register the WalkBoxes, PathMovement and Physics families.
// The lists are built once per program, by its first state, from the table installed then:
// when another test file's table without a family built them first, it is added to them now.
inline void InstallMovementScriptFamilies() {
    SetScriptFamilyAdders(kMovementFamilyAdders, 1);
    const ScriptFunctionList* walkBoxes = GetScriptFunctionList(kFamilyWalkBoxes);
    if (walkBoxes && !walkBoxes->mpFirst) AddWalkBoxesScriptFunctions();
    const ScriptFunctionList* paths = GetScriptFunctionList(kFamilyPathMovement);
    if (paths && !paths->mpFirst) AddPathAgentScriptFunctions();
    const ScriptFunctionList* physics = GetScriptFunctionList(kFamilyPhysics);
    if (physics && !physics->mpFirst) AddPhysicsScriptFunctions();
}

} // namespace movementtest
